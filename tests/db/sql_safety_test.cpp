// Hostile names and texts: the characters that end a quote, escape one,
// start a comment or end a statement, in every place the converter puts
// them (DBF field names, -r, -t, -g and -a names; the bytes of C, D and L
// fields), loaded by both routes (the SQL piped into the client; the schema
// piped and the delimited lines loaded with LOAD DATA LOCAL INFILE). After
// the load only the expected table stands beside a sentinel table `t` made
// before it, which the injected statements below try to drop, and every
// name and value reads back, by HEX(), as the bytes that were given. What
// the server itself refuses is pinned with its error. The quoting of plain
// quotes and backquotes in table, column and key names (names_test.cpp) and
// the escaping of every field type (attributes_test.cpp) are checked there;
// this file adds the field name and geometry column, the comment and
// statement characters, the client's own line handling and the connection's
// character set.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string_view>

#include "db_client.h"

namespace {

using db::rows;

enum class route { sql, lines };

const char* route_name(route r)
{
    return r == route::sql ? "Sql" : "Lines";
}

void PrintTo(route r, std::ostream* os)
{
    *os << route_name(r);
}

struct hostile_case {
    const char* name;
    // A name for -t, -r, -a and -g, and the text of a C field; its first
    // eight bytes are the text of a D field.
    std::string text;
    // The same characters as a DBF field name (at most 10 bytes, no NUL);
    // empty when no name can hold them.
    std::string field;
    char logical;  // the byte of an L field
};

void PrintTo(const hostile_case& c, std::ostream* os)
{
    *os << c.name;
}

using namespace std::string_literals;

const hostile_case HOSTILE_CASES[] = {
    // A backquote inside a name would end it early were it not doubled.
    {"BackquoteInside", "a`b", "a`b", '`'},
    // At both ends the doubled backquote stands next to the quoting one.
    {"BackquotesAtTheEnds", "`ab`", "`ab`", '`'},
    // Already doubled in the input: each must be doubled again.
    {"DoubledBackquotes", "``a````", "``a````", '`'},
    {"OnlyABackquote", "`", "`", '`'},
    // A quote ends a text; in a name it is an ordinary character.
    {"SingleQuotes", "'a''", "'a''", '\''},
    {"DoubleQuotes", "\"a\"\"", "\"a\"\"", '"'},
    // Backslashes at the start, at the end and doubled: a text's escape.
    {"Backslashes", "\\a\\\\", "\\a\\\\", '\\'},
    // Undoubled, the backslash would escape the quote after it.
    {"BackslashBeforeQuote", "a\\'b\\\"", "a\\'b\\\"", '\\'},
    // In a name the backslash is no escape; at the end it stands before the
    // closing backquote, where a client counting it as one would read on.
    {"BackslashBeforeBackquote", "a\\`b\\`", "a\\`b\\`", '`'},
    // The client cuts its input into statements at semicolons.
    {"Semicolons", ";a;", ";a;", ';'},
    // Comments, which would swallow the rest of a line or statement.
    {"DashComment", "-- a", "-- a", '-'},
    {"HashComment", "#a", "#a", '#'},
    {"BlockComment", "/* a */", "/* a */", '/'},
    // A comment the server runs as SQL.
    {"ExecutableComment", "/*!00000 a*/", "/*!0 a*/", '!'},
    // Whole statements after the quote of a name, of a text, and after a
    // backslash that would escape the doubled quote of a text. The values
    // fit the table of DbSafetyValues, so that each insert would succeed
    // and the DROP run.
    {"StatementAfterABackquote", "x`; DROP TABLE t; --", "`;DROP t--", '`'},
    {"StatementAfterAQuote", "x', 0x3230323430313031, 0x54); DROP TABLE t; --", "');DROP t#", '\''},
    {"StatementAfterABackslash", "x\\', 0x3230323430313031, 0x54); DROP TABLE t; --", "\\');DROP#", '\\'},
    // Backslash commands of the client: \G ends a statement, \c drops it,
    // \q quits.
    {"ClientCommands", "a\\G\\c\\q", "a\\G\\c\\q", '\\'},
    // Lines that the client would take as its own commands at the start of
    // a line outside quotes.
    {"ClientCommandLines", "a\ndelimiter //\nexit", "a\nexit", '\n'},
    // Tab and newline: LOAD DATA's field and line ends.
    {"TabAndNewlines", "\na\tb\n\nc", "\na\tb\n\nc", '\t'},
    {"CarriageReturn", "a\rb", "a\rb", '\r'},
    {"CarriageReturnBeforeNewline", "a\r\nb", "a\r\nb", '\r'},
    // A text ends at its first NUL (a name cannot hold one: a DBF name ends
    // there and a command line cannot carry it), so what follows never
    // reaches the output. A NUL logical is written as \0.
    {"Nul", "x\0', 0x3230323430313031, 0x54); DROP TABLE t; --"s, "", '\0'},
    // Bytes above 127: UTF-8 sequences (one ends in 0x97, a character of its
    // own in the server's latin1) and lone bytes that are no UTF-8.
    {"Utf8", "\xC3\xA9\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5", '\xE9'},
    {"LoneHighBytes", "caf\xE9\xFF", "caf\xE9\xFF", '\xFF'},
};

std::string backquoted(std::string_view name)
{
    std::string text = "`";
    for (const char c : name) {
        if (c == '`') text += '`';
        text += c;
    }
    return text + "`";
}

// The name between the backquotes that load_lines() puts around it.
std::string inside_backquotes(std::string_view name)
{
    const std::string quoted = backquoted(name);
    return quoted.substr(1, quoted.size() - 2);
}

void put_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A name given over the harness's latin1 connection as the server keeps it
// (UTF-8), in HEX. The server's latin1 is Windows-1252: most bytes from 0x80
// to 0x9F are other characters than U+0080 to U+009F.
std::string latin1_name_hex(std::string_view name)
{
    static constexpr char32_t CP1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string utf8;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        put_utf8(utf8, b >= 0x80 && b < 0xA0 ? CP1252[b - 0x80] : b);
    }
    return db::hex(utf8);
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class safety_test : public db::database_test {
protected:
    // The sentinel table: the injected statements try to drop it.
    void make_sentinel() { sql("CREATE TABLE t (k INT);\n"); }

    // Loads a conversion made with `args` and `base` into `table`: the whole
    // output piped into the client; or the schema (-G -n) piped and the
    // lines (-i -G) loaded by LOAD DATA, which must warn of nothing. The D
    // column `date_column`, when given, is made VARBINARY(8) between schema
    // and data, so that it keeps the bytes that reach it instead of refusing
    // them as a date: the quoting is what is tested, not the reading of
    // dates (DbSafetyRefused pins the DATE column's answer).
    void load_by(route by, std::vector<std::string> args, const std::string& base, const std::string& table,
                 const std::vector<std::string>& options = {}, const std::string& date_column = {})
    {
        const auto with = [&](std::initializer_list<std::string> front) {
            std::vector<std::string> all(front);
            all.insert(all.end(), args.begin(), args.end());
            all.push_back(base);
            return all;
        };
        if (by == route::sql) {
            if (date_column.empty()) {
                load(with({}), options);
                return;
            }
            load(with({"-n"}), options);
            sql("ALTER TABLE " + backquoted(table) + " MODIFY " + backquoted(date_column) +
                " VARBINARY(8) NOT NULL;\n", options);
            load(with({"-s"}), options);
            return;
        }
        load(with({"-G", "-n"}), options);
        if (!date_column.empty()) {
            sql("ALTER TABLE " + backquoted(table) + " MODIFY " + backquoted(date_column) +
                " VARBINARY(8) NOT NULL;\n", options);
        }
        const db::client_result loaded = load_lines(with({"-i", "-G"}), inside_backquotes(table), options);
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(loaded.out, "") << "warnings of LOAD DATA";
    }
};

// ---- names -----------------------------------------------------------------

using hostile_param = std::tuple<hostile_case, route>;

std::string hostile_param_name(const ::testing::TestParamInfo<hostile_param>& info)
{
    return std::string(std::get<0>(info.param).name) + route_name(std::get<1>(info.param));
}

class DbSafetyNames : public safety_test, public ::testing::WithParamInterface<hostile_param> {};

// Each place takes the hostile name in turn, the others keeping plain ones,
// in a set with a point shape (for the geometry column) and two C fields,
// the second one remapped.
TEST_P(DbSafetyNames, NameReadsBackInEachPlace)
{
    const auto& [c, by] = GetParam();
    const fixture::shp_layout shapes = fixture::shapes_of(1, {fixture::point_at(1.5, -2)});
    make_sentinel();

    for (const std::string_view place : {"-t", "field", "-r", "-a", "-g"}) {
        SCOPED_TRACE(place);
        std::string table = "parcels", key = "id", field = "F", label = "label";
        std::string geometry = by == route::sql ? "geo" : "geo_as_text";
        if (place == "-t") table = c.text;
        if (place == "field") field = c.field;
        if (place == "-r") label = c.text;
        if (place == "-a") key = c.text;
        if (place == "-g") geometry = c.text;

        fixture::dbf_layout attributes;
        attributes.fields = {{field, 'C', 8, 0}, {"R", 'C', 8, 0}};
        attributes.rows = {{"first", "second"}};
        const std::string base = scratch_.write_set("set", shapes, attributes).string();
        load_by(by, {"-t", table, "-a", key, "-g", geometry, "-r", "R=" + label}, base, table);

        EXPECT_EQ(sorted(table_names_hex()), sorted({db::hex("t"), latin1_name_hex(table)}));
        EXPECT_EQ(query("SELECT HEX(COLUMN_NAME) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                        "AND TABLE_NAME = " + db::sql_string(table) + " ORDER BY ORDINAL_POSITION"),
                  (rows{{latin1_name_hex(key)}, {latin1_name_hex(field)}, {latin1_name_hex(label)},
                        {latin1_name_hex(geometry)}}));
        const std::string shape = by == route::sql ? backquoted(geometry)
                                                   : "ST_GeomFromText(" + backquoted(geometry) + ")";
        EXPECT_EQ(query("SELECT " + backquoted(key) + ", " + backquoted(field) + ", " + backquoted(label) +
                        ", ST_AsText(" + shape + ") FROM " + backquoted(table)),
                  (rows{{"1", "first", "second", "POINT(1.5 -2)"}}));
        sql("DROP TABLE " + backquoted(table) + ";\n");
    }
}

// The hostile texts a name can hold. A carriage return before a line feed
// is left out: the client drops it from the CREATE TABLE, where a backquoted
// name has no escape for it (README, "Loading into MySQL and MariaDB").
std::vector<hostile_case> name_cases()
{
    std::vector<hostile_case> cases;
    for (const hostile_case& c : HOSTILE_CASES) {
        if (c.text.find('\0') == std::string::npos && c.text.find("\r\n") == std::string::npos) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DbSafetyNames,
                         ::testing::Combine(::testing::ValuesIn(name_cases()),
                                            ::testing::Values(route::sql, route::lines)),
                         hostile_param_name);

// ---- values ----------------------------------------------------------------

class DbSafetyValues : public safety_test, public ::testing::WithParamInterface<hostile_param> {};

// The hostile text in a C field and (its first eight bytes) a D field, the
// hostile byte in an L field; a plain record after it must come through
// whole, in its own row.
TEST_P(DbSafetyValues, ValuesReadBackAsStored)
{
    const auto& [c, by] = GetParam();
    fixture::dbf_layout attributes;
    attributes.fields = {{"TEXT", 'C', 64, 0}, {"WHEN", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};
    const std::string date = c.text.substr(0, 8);
    attributes.rows = {{c.text, date, std::string(1, c.logical)}, {"after", "20240101", "T"}};
    const std::string base = scratch_.write_set("set", std::nullopt, attributes).string();
    make_sentinel();

    load_by(by, {"-S", "-t", "parcels"}, base, "parcels", {}, "WHEN");

    EXPECT_EQ(sorted(table_names_hex()), sorted({db::hex("t"), db::hex("parcels")}));
    // Texts end at a NUL; the D field keeps its blank padding, the L field
    // is its byte.
    const std::string text = c.text.substr(0, c.text.find('\0'));
    const std::string stored_date = (date + std::string(8 - date.size(), ' ')).substr(0, date.find('\0'));
    EXPECT_EQ(query("SELECT id, HEX(`TEXT`), HEX(`WHEN`), HEX(FLAG) FROM parcels ORDER BY id"),
              (rows{{"1", db::hex(text), db::hex(stored_date), db::hex(std::string(1, c.logical))},
                    {"2", db::hex("after"), db::hex("20240101"), db::hex("T")}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DbSafetyValues,
                         ::testing::Combine(::testing::ValuesIn(HOSTILE_CASES),
                                            ::testing::Values(route::sql, route::lines)),
                         hostile_param_name);

// ---- character sets --------------------------------------------------------

// Names and texts loaded over a connection, into a database, of another
// character set than the harness's latin1.
struct charset_case {
    const char* name;
    std::string charset;
    route by;
    std::string table;        // -t
    std::string table_utf8;   // that name as the server keeps it
    std::string column;       // -r TEXT=column
    std::string column_utf8;
    std::string text;         // the C field TEXT, followed by a field NEXT holding "after"
};

void PrintTo(const charset_case& c, std::ostream* os)
{
    *os << c.name << route_name(c.by);
}

const charset_case CHARSET_CASES[] = {
    // Over UTF-8, multibyte characters in names and texts next to the
    // quoting characters. (Over GBK, Big5, SJIS, CP932 or GB18030 a byte
    // from 0x81 up hides a backslash or backquote after it inside one
    // character, and the doubling no longer escapes it: the output is not
    // for such connections; README, "Loading into MySQL and MariaDB".)
    {"Utf8", "utf8mb4", route::sql, "\xC3\xA9`;\xE6\x97\xA5", "\xC3\xA9`;\xE6\x97\xA5", "\xE6\x97\xA5'`",
     "\xE6\x97\xA5'`", "\xC3\xA9'\\`\t\xE6\x97\xA5"},
    {"Utf8", "utf8mb4", route::lines, "\xC3\xA9`;\xE6\x97\xA5", "\xC3\xA9`;\xE6\x97\xA5", "\xE6\x97\xA5'`",
     "\xE6\x97\xA5'`", "\xC3\xA9'\\`\t\xE6\x97\xA5"},
};

class DbSafetyCharsets : public safety_test, public ::testing::WithParamInterface<charset_case> {};

TEST_P(DbSafetyCharsets, NamesAndTextsReadBackUnchanged)
{
    const charset_case& c = GetParam();
    fixture::dbf_layout attributes;
    attributes.fields = {{"TEXT", 'C', 64, 0}, {"NEXT", 'C', 8, 0}};
    attributes.rows = {{c.text, "after"}};
    const std::string base = scratch_.write_set("set", std::nullopt, attributes).string();
    make_sentinel();
    sql("ALTER DATABASE CHARACTER SET " + c.charset + ";\n");

    load_by(c.by, {"-S", "-t", c.table, "-r", "TEXT=" + c.column}, base, c.table,
            {"--default-character-set=" + c.charset});

    EXPECT_EQ(sorted(table_names_hex()), sorted({db::hex("t"), db::hex(c.table_utf8)}));
    // Read back over UTF-8, where doubling a backquote always quotes it.
    EXPECT_EQ(query("SET NAMES utf8mb4;\nSELECT HEX(COLUMN_NAME) FROM INFORMATION_SCHEMA.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " + db::sql_string(c.table_utf8) +
                    " ORDER BY ORDINAL_POSITION"),
              (rows{{db::hex("id")}, {db::hex(c.column_utf8)}, {db::hex("NEXT")}}));
    EXPECT_EQ(query("SET NAMES utf8mb4;\nSELECT id, HEX(" + backquoted(c.column_utf8) + "), NEXT FROM " +
                    backquoted(c.table_utf8)),
              (rows{{"1", db::hex(c.text), "after"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DbSafetyCharsets, ::testing::ValuesIn(CHARSET_CASES),
                         [](const ::testing::TestParamInfo<charset_case>& info) {
                             return std::string(info.param.name) + route_name(info.param.by);
                         });

// ---- what the server refuses -----------------------------------------------

struct refusal_case {
    const char* name;
    std::vector<std::string> names = {};     // options naming things
    std::string field = "NAME";              // the DBF field's name
    std::string date = "20240101";           // the D field's text
    route by = route::sql;
    std::string charset = {};                // of the connection and database, when not latin1
    // The client's message, "{db}" standing for the test's database; empty
    // when the record loads (with `warnings`, by LOAD DATA, as `stored`).
    std::string error = {};
    std::string warnings = {};
    bool table_made = false;                 // whether `parcels` stands afterwards
    rows stored = {};
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string LONG_NAME(65, 'n');

const refusal_case REFUSAL_CASES[] = {
    // The server takes no column or table name that ends in a blank or
    // another space character, nor an empty one; the converter writes them.
    {.name = "ColumnNameEndingInABlank",
     .names = {"-r", "NAME=x "},
     .error = "ERROR 1166 (42000) at line 2: Incorrect column name 'x '\n"},
    {.name = "FieldNameEndingInABlank",
     .field = "NAME ",
     .error = "ERROR 1166 (42000) at line 2: Incorrect column name 'NAME '\n"},
    {.name = "KeyNameEndingInACarriageReturn",
     .names = {"-a", "k\r"},
     .error = "ERROR 1166 (42000) at line 2: Incorrect column name 'k\r'\n"},
    {.name = "TableNameEndingInABlank",
     .names = {"-t", "parcels "},
     .error = "ERROR 1103 (42000) at line 1: Incorrect table name 'parcels '\n"},
    {.name = "EmptyTableName", .names = {"-t", ""}, .error = "ERROR 1103 (42000) at line 1: Incorrect table name ''\n"},
    {.name = "EmptyColumnName",
     .names = {"-r", "NAME="},
     .error = "ERROR 1166 (42000) at line 2: Incorrect column name ''\n"},
    // Column names past 64 characters (a table's is pinned in refused_test).
    {.name = "KeyNameOver64Characters",
     .names = {"-a", LONG_NAME},
     .error = "ERROR 1059 (42000) at line 2: Identifier name '" + LONG_NAME + "' is too long\n"},
    {.name = "GeometryColumnOver64Characters",
     .names = {"-g", LONG_NAME},
     .error = "ERROR 1059 (42000) at line 2: Identifier name '" + LONG_NAME + "' is too long\n"},
    // Over UTF-8, a name must be UTF-8 and of characters below U+10000.
    {.name = "LoneHighByteInANameOverUtf8",
     .names = {"-t", "caf\xE9"},
     .charset = "utf8mb4",
     .error = "ERROR 1300 (HY000) at line 1: Invalid utf8mb4 character string: 'caf\\xE9'\n"},
    {.name = "FourByteCharacterInANameOverUtf8",
     .names = {"-r", "NAME=\xF0\x9F\x98\x80"},
     .charset = "utf8mb4",
     .error = "ERROR 1300 (HY000) at line 2: Invalid utf8mb4 character string: '\\xF0\\x9F\\x98\\x80'\n"},
    // A hostile D text reaches the DATE column whole, as its message shows,
    // and is refused there; LOAD DATA LOCAL stores a zero date instead.
    {.name = "HostileDateInsert",
     .date = "1'); --#",
     .error = "ERROR 1292 (22007) at line 11: Incorrect date value: '1'); --#' for column `{db}`.`parcels`.`WHEN` at "
              "row 1\n",
     .table_made = true},
    {.name = "HostileDateLoadData",
     .date = "1'); --#",
     .by = route::lines,
     .warnings = "Warning\t1265\tData truncated for column 'WHEN' at row 1\n",
     .table_made = true,
     .stored = {{"0000-00-00"}}},
};

class DbSafetyRefused : public safety_test, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(DbSafetyRefused, ServerAnswerIsPinned)
{
    const refusal_case& c = GetParam();
    const fixture::shp_layout shapes = fixture::shapes_of(1, {fixture::point_at(1, 2)});
    fixture::dbf_layout attributes;
    attributes.fields = {{c.field, 'C', 8, 0}, {"WHEN", 'D', 8, 0}};
    attributes.rows = {{"x", c.date}};
    const std::string base = scratch_.write_set("set", shapes, attributes).string();
    make_sentinel();
    std::vector<std::string> options;
    if (!c.charset.empty()) {
        sql("ALTER DATABASE CHARACTER SET " + c.charset + ";\n");
        options.push_back("--default-character-set=" + c.charset);
    }
    std::vector<std::string> args = {"-t", "parcels"};
    args.insert(args.end(), c.names.begin(), c.names.end());

    db::client_result answer;
    if (c.by == route::sql) {
        args.push_back(base);
        const fixture::command_result converted = convert(args);
        ASSERT_EQ(converted.status, 0) << converted.err;
        answer = db::run_client(database_, converted.out, options);
    } else {
        args.insert(args.begin(), "-G");
        args.push_back(base);
        std::vector<std::string> schema = args;
        schema.insert(schema.begin(), "-n");
        load(schema, options);
        args.insert(args.begin(), "-i");
        answer = load_lines(args, "parcels", options);
    }

    std::string error = c.error;
    if (const std::size_t at = error.find("{db}"); at != std::string::npos) error.replace(at, 4, database_);
    EXPECT_EQ(db::error_lines(answer.err), error);
    EXPECT_EQ(answer.out, c.warnings);
    EXPECT_EQ(answer.status != 0, !c.error.empty()) << answer.err;
    EXPECT_EQ(sorted(table_names_hex()),
              c.table_made ? sorted({db::hex("t"), db::hex("parcels")}) : std::vector<std::string>{db::hex("t")});
    if (!c.stored.empty()) {
        EXPECT_EQ(query("SELECT `WHEN` FROM parcels"), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DbSafetyRefused, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

}  // namespace

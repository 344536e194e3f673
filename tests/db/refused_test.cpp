// What the output holds by design and the server, in its default strict
// mode, refuses or changes. Each case pins the server's answer (the client's
// message, or the value stored), so that a change on either side is noticed
// and the README's account of what loads stays true.
#include <gtest/gtest.h>

#include <ostream>

#include "db_client.h"

namespace {

using db::rows;

enum class route { insert, load_data };

struct refusal_case {
    const char* name;
    std::vector<fixture::field> fields;
    std::vector<std::string> record;
    route by = route::insert;
    std::string charset = {};     // the database's and the client's, when not latin1
    std::string table = "t";      // -t
    // The client's message, "{db}" standing for the test's database; empty
    // when the record loads.
    std::string error = {};
    std::string warnings = {};    // those of LOAD DATA, one a line
    std::string select = {};      // what to read back when it loads
    rows stored = {};
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

const refusal_case REFUSAL_CASES[] = {
    // A blank date is written as its eight blanks: strict mode refuses the
    // INSERT, while LOAD DATA LOCAL, which cannot stop the file half-way,
    // stores a zero date with a warning.
    {.name = "BlankDateInsert",
     .fields = {{"WHEN", 'D', 8, 0}},
     .record = {"        "},
     .error = "ERROR 1292 (22007) at line 8: Incorrect date value: '        ' for column `{db}`.`t`.`WHEN` at row 1\n"},
    {.name = "BlankDateLoadData",
     .fields = {{"WHEN", 'D', 8, 0}},
     .record = {"        "},
     .by = route::load_data,
     .warnings = "Warning\t1265\tData truncated for column 'WHEN' at row 1\n",
     .select = "`WHEN`",
     .stored = {{"0000-00-00"}}},
    // A number is written with the field's decimals, so one stored wider
    // than its descriptor allows no longer fits DOUBLE(length,decimals).
    {.name = "NumberWiderThanItsDescriptor",
     .fields = {{"SHARE", 'N', 4, 2}},
     .record = {"1234"},
     .error = "ERROR 1264 (22003) at line 8: Out of range value for column 'SHARE' at row 1\n"},
    // A descriptor with more decimals than digits makes a column type the
    // server does not take: the table is never made.
    {.name = "MoreDecimalsThanDigits",
     .fields = {{"SHARE", 'N', 2, 3}},
     .record = {"1"},
     .error = "ERROR 1427 (42000) at line 2: For float(M,D), double(M,D) or decimal(M,D), M must be >= D "
              "(column 'SHARE')\n"},
    // Numbers pass through a double: an integer past 2^53 loses its last
    // digits on the way.
    {.name = "IntegerPastDoublePrecision",
     .fields = {{"BIG", 'N', 18, 0}},
     .record = {"123456789012345678"},
     .select = "BIG",
     .stored = {{"123456789012345680"}}},
    // Texts are written as the bytes stored: a client that declares UTF-8
    // has bytes that are not UTF-8 refused.
    {.name = "BytesThatAreNotUtf8",
     .fields = {{"NAME", 'C', 8, 0}},
     .record = {"caf\xE9"},
     .charset = "utf8mb4",
     .error = "ERROR 1366 (22007) at line 8: Incorrect string value: '\\xE9' for column `{db}`.`t`.`NAME` at row 1\n"},
    // The converter takes names of up to 205 characters; the server, 64.
    {.name = "TableNameOver64Characters",
     .fields = {{"NAME", 'C', 8, 0}},
     .record = {"x"},
     .table = std::string(65, 'n'),
     .error = "ERROR 1103 (42000) at line 1: Incorrect table name '" + std::string(65, 'n') + "'\n"},
};

class DbRefused : public db::database_test, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(DbRefused, ServerAnswerIsPinned)
{
    const refusal_case& c = GetParam();
    fixture::dbf_layout t;
    t.fields = c.fields;
    t.rows = {c.record};
    const std::string base = scratch_.write_set("set", std::nullopt, t).string();
    std::vector<std::string> options;
    if (!c.charset.empty()) {
        sql("ALTER DATABASE CHARACTER SET " + c.charset + ";\n");
        options.push_back("--default-character-set=" + c.charset);
    }

    db::client_result answer;
    if (c.by == route::insert) {
        const fixture::command_result converted = convert({"-S", "-t", c.table, base});
        ASSERT_EQ(converted.status, 0) << converted.err;
        answer = db::run_client(database_, converted.out, options);
    } else {
        load({"-S", "-n", "-t", c.table, base});
        answer = load_lines({"-S", "-i", "-G", base}, c.table, options);
    }

    std::string error = c.error;
    if (const std::size_t at = error.find("{db}"); at != std::string::npos) error.replace(at, 4, database_);
    EXPECT_EQ(db::error_lines(answer.err), error);
    EXPECT_EQ(answer.out, c.warnings);
    if (c.error.empty()) {
        EXPECT_EQ(answer.status, 0) << answer.err;
        EXPECT_EQ(query("SELECT " + c.select + " FROM `" + c.table + "`"), c.stored);
    } else {
        EXPECT_NE(answer.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DbRefused, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

}  // namespace

// Names that need quoting reach the server unchanged: a backquote inside a
// table, column or key name cannot end the identifier early, so no other
// table is made or dropped and every name reads back as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "db_client.h"

namespace {

using db::rows;

struct name_case {
    const char* name;
    std::string table;            // -t
    std::string label;            // -r NAME=label
    std::string key;              // -a
};

void PrintTo(const name_case& c, std::ostream* os)
{
    *os << c.name;
}

const name_case NAME_CASES[] = {
    {"BackquoteAndSpaces", "odd`table name", "la`bel", "k`ey"},
    {"BackquotesAtTheEnds", "`edge`", "`", "key`"},
    // Were the backquote not doubled, this would end the CREATE TABLE early
    // and drop the table `keep`.
    {"StatementInAName", "x`; DROP TABLE `keep`; #", "y` INT, `z", "id`, PRIMARY KEY (`k"},
    {"QuoteAndBackslash", "it's a \\ table", "\\'", "\"key\""},
};

std::string backquoted(const std::string& name)
{
    std::string text = "`";
    for (const char c : name) {
        if (c == '`') text += '`';
        text += c;
    }
    return text + "`";
}

class DbNames : public db::database_test, public ::testing::WithParamInterface<name_case> {};

TEST_P(DbNames, LoadAndReadBackUnchanged)
{
    const name_case& c = GetParam();
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 8, 0}};
    t.rows = {{"first"}, {"second"}};
    const std::filesystem::path base = scratch_.write_set("names", std::nullopt, t);
    sql("CREATE TABLE `keep` (k INT);\n");

    load({"-S", "-t", c.table, "-r", "NAME=" + c.label, "-a", c.key, base.string()});

    std::vector<std::string> tables = {db::hex("keep"), db::hex(c.table)};
    std::sort(tables.begin(), tables.end());
    std::vector<std::string> found = table_names_hex();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, tables);
    EXPECT_EQ(query("SELECT HEX(COLUMN_NAME) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = " + db::sql_string(c.table) + " ORDER BY ORDINAL_POSITION"),
              (rows{{db::hex(c.key)}, {db::hex(c.label)}}));
    EXPECT_EQ(query("SELECT " + backquoted(c.key) + ", " + backquoted(c.label) + " FROM " + backquoted(c.table) +
                    " ORDER BY 1"),
              (rows{{"1", "first"}, {"2", "second"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DbNames, ::testing::ValuesIn(NAME_CASES),
                         [](const ::testing::TestParamInfo<name_case>& info) { return info.param.name; });

}  // namespace

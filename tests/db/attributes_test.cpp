// Attribute tables loaded into the server, by INSERT statements and by LOAD
// DATA, and read back value by value against the bytes the fixture wrote.
#include <gtest/gtest.h>

#include "db_client.h"

namespace {

using db::rows;

// Every field type, and texts that the escaping must carry: quotes,
// backslashes (also before a quote and at the end), tab, newline, carriage
// return, bytes above 127, a lone \N and the word NULL (which LOAD DATA
// must not take for a null), a NUL logical, a full field.
fixture::dbf_layout awkward_table()
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 24, 0}, {"CODE", 'N', 9, 0},  {"BIG", 'N', 12, 0}, {"AREA", 'N', 10, 3},
                {"SHARE", 'F', 8, 2}, {"WHOLE", 'F', 12, 0}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    t.rows = {
        {"O'Brien", "0", "123456789012", "-12.345", "0.5", "123", "20240229", "T"},
        {"back\\slash \\' end\\", "-12345678", "-99999999999", "0.5", "-1234.56", "-7", "19000101", "F"},
        {"tab\there\nnew\rline", "999999999", "0", "123456.789", "0", "0", "99991231", "?"},
        {"caf\xE9 \xFF\x80\x01 ''", "7", "1", "-0.001", "12.346", "4.6", "20000101", std::string(1, '\0')},
        {"  leading, trailing   ", "42", "10", "1", "1", "1", "19991231", " "},
        {"exactly twenty-four char", "1", "2", "3", "4", "5", "20121212", "y"},
        {"\\N", "2", "3", "4", "5", "6", "20010911", "\\"},
        {"NULL", "3", "4", "5", "6", "7", "20020202", "'"},
    };
    return t;
}

enum class route { insert, load_data };

const char* route_name(route r)
{
    return r == route::insert ? "Insert" : "LoadData";
}

void PrintTo(route r, std::ostream* os)
{
    *os << route_name(r);
}

class DbAttributes : public db::database_test, public ::testing::WithParamInterface<route> {
protected:
    // Converts the set into table `t` by the route under test.
    void load_set(const std::string& base)
    {
        if (GetParam() == route::insert) {
            load({"-S", "-t", "t", base});
            return;
        }
        load({"-S", "-n", "-t", "t", base});
        const db::client_result loaded = load_lines({"-S", "-i", "-G", base}, "t");
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(loaded.out, "") << "warnings of LOAD DATA";
    }
};

TEST_P(DbAttributes, EveryValueReadsBackAsStored)
{
    const fixture::dbf_layout table = awkward_table();
    const std::filesystem::path base = scratch_.write_set("parcels", std::nullopt, table);
    load_set(base.string());

    EXPECT_EQ(value("SELECT COUNT(*) FROM t"), "8");
    EXPECT_EQ(query("SELECT " + db::select_values(table) + " FROM t ORDER BY id"), db::expected_values(table));
    // The keys were given by the server, in record order.
    EXPECT_EQ(query("SELECT id FROM t ORDER BY id"), (rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}}));
}

// The same values worked out by hand, so that a fault shared by the
// converter and the expectations above still shows.
TEST_P(DbAttributes, ValuesMatchHandWorkedReadings)
{
    const std::filesystem::path base = scratch_.write_set("parcels", std::nullopt, awkward_table());
    load_set(base.string());

    EXPECT_EQ(query("SELECT HEX(NAME), CODE, BIG, AREA, SHARE, WHOLE, `WHEN`, HEX(OK) FROM t WHERE id IN (2, 4, 5) "
                    "ORDER BY id"),
              (rows{
                  // back\slash \' end\   .
                  {"6261636B5C736C617368205C2720656E645C", "-12345678", "-99999999999", "0.500", "-1234.56", "-7",
                   "1900-01-01", "46"},
                  // café ÿ<0x80><0x01> ''  with the NUL logical.
                  {"636166E920FF8001202727", "7", "1", "-0.001", "12.35", "5", "2000-01-01", "00"},
                  // Leading blanks stay; a blank logical reads back empty.
                  {"20206C656164696E672C20747261696C696E67", "42", "10", "1.000", "1.00", "1", "1999-12-31", ""},
              }));
    // tab<TAB>here<LF>new<CR>line; then \N and NULL, which stay texts.
    EXPECT_EQ(query("SELECT HEX(NAME) FROM t WHERE id IN (3, 7, 8) ORDER BY id"),
              (rows{{"74616209686572650A6E65770D6C696E65"}, {"5C4E"}, {"4E554C4C"}}));
}

INSTANTIATE_TEST_SUITE_P(Routes, DbAttributes, ::testing::Values(route::insert, route::load_data),
                         [](const ::testing::TestParamInfo<route>& info) { return route_name(info.param); });

class DbSchema : public db::database_test {};

// Column types, nullability and keys as the server sees them, for every
// field type and the integer/BIGINT switch between 9 and 10 digits.
TEST_F(DbSchema, ColumnsFollowTheFieldDescriptors)
{
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 10, 0},  {"BORN", 'D', 8, 0},    {"SHARE", 'F', 8, 2},  {"WHOLE", 'F', 12, 0},
                    {"FLAG", 'L', 1, 0},   {"SMALL", 'N', 9, 0},   {"LARGE", 'N', 10, 0}, {"PRICE", 'N', 10, 2},
                    {"WIDE", 'L', 5, 0},   {"ONE", 'N', 1, 0}};
    const std::filesystem::path base = scratch_.write_set("things", std::nullopt, table);
    load({"-S", "-n", base.string()});

    EXPECT_EQ(query("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, EXTRA FROM INFORMATION_SCHEMA.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'things' ORDER BY ORDINAL_POSITION"),
              (rows{
                  {"id", "int(10) unsigned", "NO", "PRI", "auto_increment"},
                  {"NAME", "char(10)", "NO", "", ""},
                  {"BORN", "date", "NO", "", ""},
                  {"SHARE", "double(8,2)", "NO", "", ""},
                  {"WHOLE", "double(12,0)", "NO", "", ""},
                  {"FLAG", "char(1)", "NO", "", ""},
                  {"SMALL", "int(9)", "NO", "", ""},
                  {"LARGE", "bigint(10)", "NO", "", ""},
                  {"PRICE", "double(10,2)", "NO", "", ""},
                  {"WIDE", "char(1)", "NO", "", ""},
                  {"ONE", "int(1)", "NO", "", ""},
              }));
    EXPECT_EQ(value("SELECT COUNT(*) FROM things"), "0");
}

}  // namespace

// The --modern output loaded into the private server and read back: NULL
// where the file holds no value, numbers exactly as stored (20 digits,
// more digits than the declared decimals allow, exponents, negative zero),
// dates and logicals, UTF-8 texts; by multi-row INSERTs and by LOAD DATA;
// against hand-worked values and against GDAL's reading of the same file;
// several sets, and a run without schema, into one table; geometries with
// their SRID in a spatially indexed column.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "db_client.h"

namespace {

using db::rows;

// A 1252 table (its .cpg says so): every rule of values in one place.
fixture::dbf_layout edges_table()
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 12, 0}, {"SMALL", 'N', 9, 0},  {"MID", 'N', 18, 0},  {"HUGE", 'N', 20, 0},
                {"WIDE", 'N', 24, 15}, {"SHARE", 'N', 8, 3}, {"RATIO", 'F', 12, 4}, {"SEEN", 'D', 8, 0},
                {"OK", 'L', 1, 0}};
    t.rows = {
        // Values at the edges of their columns.
        {"caf\xE9 'q' \\", "999999999", "-99999999999999999", "99999999999999999999", "1234567890.125000000000",
         "12345678", "1.5E+300", "20240229", "T"},
        // Nothing stored: NULL everywhere.
        {"", "", "", "", "", "", "", "", "?"},
        // Blanks and asterisks, zero date, blank logical: NULL.
        {"   ", "*********", "**", "********************", "*", "********", "****", "00000000", " "},
        // Negative zero, small exponents, leading zeros, lower-case logicals.
        {"x", "-0", "0", "00000000000000000001", "-0.000000000000001", "-0.000", "-1.5e-3", "19000101", "f"},
        // Values the types cannot hold: NULL, each with a warning.
        {"bad", "12a", "1.2.3", "--1", "1e", "x", "e5", "20230231", "X"},
        {"y", "+7", "1", "1", ".5", "5.", "0.0001", "99991231", "y"},
    };
    return t;
}

// What the server holds, in the order of edges_table's fields, for each row.
const rows EDGE_VALUES = {
    {"636166C3A920277127205C", "999999999", "-99999999999999999", "99999999999999999999", "1234567890.125",
     "12345678", "1.5e300", "2024-02-29", "1"},
    {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
    {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
    // The server reads the literal -0.000 as a decimal, which has no negative zero.
    {"78", "0", "0", "1", "-0.000000000000001", "0", "-0.0015", "1900-01-01", "0"},
    {"626164", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
    {"79", "7", "1", "1", "0.5", "5", "0.0001", "9999-12-31", "1"},
};

const char* const EDGE_SELECT = "SELECT HEX(NAME), SMALL, MID, HUGE, WIDE, SHARE, RATIO, SEEN, OK FROM t ORDER BY id";

fixture::shp_layout points(std::size_t count)
{
    return fixture::points(count, [](std::size_t i) {
        return fixture::xy{0.1 * double(i) - 179.9, 1.0 / 3 + double(i)};
    });
}

// GDAL's reading of a table, by ogrinfo: for each feature, each field's
// text as GDAL prints it ("(null)" for no value; an unset field is left
// out, which _gdal_field reads as null too). Texts come in UTF-8.
std::vector<std::map<std::string, std::string>> gdal_reading(const std::filesystem::path& dbf)
{
    const fixture::command_result read = fixture::run_program(
        "/bin/sh", {"sh", "-c", "ogrinfo -q -al -geom=NO \"$0\"", dbf.string()}, dbf.parent_path());
    EXPECT_EQ(0, read.status) << read.err;
    std::vector<std::map<std::string, std::string>> features;
    std::istringstream lines(read.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
            continue;
        }
        const std::size_t open = line.find(" (");
        const std::size_t equals = line.find(") = ");
        if (features.empty() || line.rfind("  ", 0) != 0 || open == std::string::npos || equals == std::string::npos) {
            continue;
        }
        features.back()[line.substr(2, open - 2)] = line.substr(equals + 4);
    }
    return features;
}

std::string _gdal_field(const std::map<std::string, std::string>& feature, const std::string& name)
{
    const auto found = feature.find(name);
    return found == feature.end() || found->second == "(null)" ? "NULL" : found->second;
}

enum class route { insert, load_data };

class DbModernValues : public db::database_test, public ::testing::WithParamInterface<route> {
protected:
    // Converts the set (attributes only) into table `t` by the route under test.
    void load_edges(const std::string& base)
    {
        const std::vector<std::string> warned = {
            "Record 5, field SMALL: '12a' is not a valid number; written as NULL.\n",
            "Record 5, field SEEN: '20230231' is not a valid date; written as NULL.\n",
            "Record 5, field OK: 'X' is not a valid logical value; written as NULL.\n",
        };
        if (GetParam() == route::insert) {
            const fixture::command_result converted = convert({"--modern", "-S", "-t", "t", base});
            ASSERT_EQ(0, converted.status) << converted.err;
            for (const std::string& warning : warned) EXPECT_NE(std::string::npos, converted.err.find(warning));
            sql(converted.out);
            return;
        }
        const fixture::command_result schema = convert({"--modern", "-S", "-n", "-t", "t", base});
        ASSERT_EQ(0, schema.status) << schema.err;
        sql(schema.out);
        const fixture::command_result lines = convert({"--modern", "-S", "-i", "-G", base});
        ASSERT_EQ(0, lines.status) << lines.err;
        for (const std::string& warning : warned) EXPECT_NE(std::string::npos, lines.err.find(warning));
        const std::filesystem::path file = scratch_.write("lines.txt", fixture::text(lines.out));
        const db::client_result loaded =
            db::run_client(database_,
                           "LOAD DATA LOCAL INFILE " + db::sql_string(file.string()) +
                               " INTO TABLE t CHARACTER SET utf8mb4;\nSHOW WARNINGS;\n",
                           {"--local-infile=1", "--batch", "--raw", "--skip-column-names"});
        ASSERT_EQ(0, loaded.status) << loaded.err;
        EXPECT_EQ("", loaded.out) << "warnings of LOAD DATA";
    }
};

TEST_P(DbModernValues, EveryRuleReadsBackAsWorkedOut)
{
    const fixture::dbf_layout table = edges_table();
    const std::filesystem::path base = scratch_.write_set("edges", std::nullopt, table);
    scratch_.write("edges.cpg", fixture::text("1252\n"));
    load_edges(base.string());
    EXPECT_EQ(query(EDGE_SELECT), EDGE_VALUES);
    EXPECT_EQ(query("SELECT id FROM t ORDER BY id"), (rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}));
}

// GDAL, reading the same file, finds no value exactly where the server
// holds NULL (the invalid values aside, which GDAL reads as zero or as
// text), and the same texts, integers and dates.
TEST_P(DbModernValues, NullsAndValuesAgreeWithGdal)
{
    const fixture::dbf_layout table = edges_table();
    const std::filesystem::path base = scratch_.write_set("edges", std::nullopt, table);
    scratch_.write("edges.cpg", fixture::text("1252\n"));
    load_edges(base.string());
    const auto gdal = gdal_reading(scratch_.path() / "edges.dbf");
    const rows held = query("SELECT HEX(NAME), SMALL, MID, SEEN FROM t ORDER BY id");
    ASSERT_EQ(table.rows.size(), gdal.size());
    ASSERT_EQ(table.rows.size(), held.size());
    for (std::size_t r = 0; r < held.size(); ++r) {
        if (r == 4) continue;  // the invalid row
        SCOPED_TRACE("record " + std::to_string(r));
        const auto& g = gdal[r];
        const std::string name = _gdal_field(g, "NAME");
        EXPECT_EQ(name == "NULL" ? name : db::hex(name), held[r][0]);
        EXPECT_EQ(_gdal_field(g, "SMALL"), held[r][1]);
        EXPECT_EQ(_gdal_field(g, "MID"), held[r][2]);
        const std::string date = _gdal_field(g, "SEEN");
        EXPECT_EQ(date == "NULL" ? date : date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2),
                  held[r][3]);
        // GDAL reads these through a double: only whether a value is there is compared.
        for (const char* number : {"HUGE", "WIDE", "SHARE", "RATIO"}) {
            EXPECT_EQ(_gdal_field(g, number) == "NULL" ? "1" : "0",
                      value(std::string("SELECT `") + number + "` IS NULL FROM t WHERE id = " + std::to_string(r + 1)))
                << number;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, DbModernValues, ::testing::Values(route::insert, route::load_data),
                         [](const ::testing::TestParamInfo<route>& info) {
                             return info.param == route::insert ? "Insert" : "LoadData";
                         });

class DbModern : public db::database_test {
protected:
    // Converts, expects status 0, and runs the text.
    void load_modern(const std::vector<std::string>& args)
    {
        const fixture::command_result converted = convert(args);
        ASSERT_EQ(0, converted.status) << converted.err;
        sql(converted.out);
    }
};

// Types and nullability as the server sees them; the key alone NOT NULL.
TEST_F(DbModern, ColumnsAreTypedAndNullable)
{
    const std::filesystem::path base = scratch_.write_set("edges", points(6), edges_table());
    load_modern({"--modern", "-n", "-t", "t", base.string()});
    EXPECT_EQ(query("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't' ORDER BY ORDINAL_POSITION"),
              (rows{{"id", "int(10) unsigned", "NO"},
                    {"NAME", "varchar(12)", "YES"},
                    {"SMALL", "int(11)", "YES"},
                    {"MID", "bigint(20)", "YES"},
                    {"HUGE", "decimal(20,0)", "YES"},
                    {"WIDE", "double", "YES"},
                    {"SHARE", "double", "YES"},
                    {"RATIO", "double", "YES"},
                    {"SEEN", "date", "YES"},
                    {"OK", "tinyint(1)", "YES"},
                    {"geo", "geometry", "NO"}}));
    EXPECT_EQ(value("SELECT CONCAT(INDEX_TYPE, ' ', COLUMN_NAME) FROM INFORMATION_SCHEMA.STATISTICS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't' AND INDEX_NAME <> 'PRIMARY'"),
              "SPATIAL geo");
    EXPECT_EQ(value("SELECT TABLE_COLLATION FROM INFORMATION_SCHEMA.TABLES "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 't'").rfind("utf8mb4", 0),
              0u);
}

// Two sets of different fields in one run, then a third by a run without
// schema, all into one table; two rows per statement; the .prj's SRID.
TEST_F(DbModern, SetsAndRunsLoadIntoOneTable)
{
    fixture::dbf_layout names;
    names.fields = {{"NAME", 'C', 8, 0}};
    names.rows = {{"n0"}, {"n1"}, {"n2"}};
    const std::filesystem::path first = scratch_.write_set("edges", points(6), edges_table());
    scratch_.write("edges.cpg", fixture::text("1252\n"));
    scratch_.write("edges.prj", fixture::text(fixture::WGS84_PRJ));
    const std::filesystem::path second = scratch_.write_set("names", points(3), names);
    std::filesystem::create_directory(scratch_.path() / "shapes");
    fixture::shp_layout bare = points(2);
    const std::filesystem::path third = scratch_.write_set("shapes/bare", bare, std::nullopt);

    load_modern({"--modern", "--rows-per-insert=2", "-t", "t", first.string(), second.string()});
    load_modern({"--modern", "-s", "--srid=4326", "-t", "t", third.string()});

    EXPECT_EQ(query(EDGE_SELECT + std::string(" LIMIT 6")), EDGE_VALUES);
    EXPECT_EQ(query("SELECT id, NAME, SMALL FROM t WHERE id > 6 ORDER BY id"),
              (rows{{"7", "n0", "NULL"}, {"8", "n1", "NULL"}, {"9", "n2", "NULL"}, {"10", "NULL", "NULL"},
                    {"11", "NULL", "NULL"}}));
    EXPECT_EQ(query("SELECT DISTINCT ST_SRID(geo) FROM t"), (rows{{"4326"}}));
    // Exact coordinates: the shortest text of each double reads back as written.
    EXPECT_EQ(query("SELECT ST_AsText(geo) FROM t WHERE id IN (1, 2, 11) ORDER BY id"),
              (rows{{"POINT(-179.9 0.3333333333333333)"},
                    {"POINT(-179.8 1.3333333333333333)"},
                    {"POINT(-179.8 1.3333333333333333)"}}));
}

}  // namespace

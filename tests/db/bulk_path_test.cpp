// The server's bulk path with exact geometries: the table from --modern -n,
// the lines from --modern -i (hex WKB in the last column), loaded by LOAD
// DATA through a variable that the server decodes with ST_GeomFromWKB.
#include <gtest/gtest.h>

#include <sstream>

#include "db_client.h"

namespace {

class DbBulkPath : public db::database_test {};

TEST_F(DbBulkPath, LinesOfHexWkbLoadExactly)
{
    fixture::shp_layout shapes;
    shapes.shape_type = 5;
    fixture::shape square;
    square.type = 5;
    square.parts = {0, 5};
    // An outer ring and a hole, with coordinates no short decimal holds.
    square.points = {{0, 0}, {0, 10.1}, {10.3, 10.1}, {10.3, 0}, {0, 0},
                     {1.0 / 3, 1.0 / 7}, {2.0 / 3, 1.0 / 7}, {2.0 / 3, 3.0 / 7}, {1.0 / 3, 1.0 / 7}};
    fixture::shape nothing;
    nothing.type = 0;
    shapes.shapes = {square, nothing};
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 8, 0}};
    table.rows = {{"lot"}, {""}};
    scratch_.write_set("lots", shapes, table);

    const fixture::command_result schema = convert({"--modern", "--srid=4326", "-n", "-t", "t", "lots"});
    ASSERT_EQ(0, schema.status) << schema.err;
    sql(schema.out);
    const fixture::command_result lines = convert({"--modern", "--srid=4326", "-i", "lots"});
    ASSERT_EQ(0, lines.status) << lines.err;
    const std::filesystem::path file = scratch_.write("lots.txt", fixture::text(lines.out));
    const db::client_result loaded = db::run_client(
        database_,
        "LOAD DATA LOCAL INFILE " + db::sql_string(file.string()) +
            " INTO TABLE t CHARACTER SET utf8mb4 (id, NAME, @g) SET geo = ST_GeomFromWKB(UNHEX(@g), 4326);\n"
            "SHOW WARNINGS;\n",
        {"--local-infile=1", "--batch", "--raw", "--skip-column-names"});
    ASSERT_EQ(0, loaded.status) << loaded.err;
    EXPECT_EQ("", loaded.out);

    // What the server holds is, bit for bit, the WKB of the lines.
    db::rows expected;
    std::istringstream read(lines.out);
    std::string line;
    while (std::getline(read, line)) {
        const std::size_t tab = line.rfind('\t');
        expected.push_back({line.substr(tab + 1), "4326"});
    }
    ASSERT_EQ(2u, expected.size());
    EXPECT_EQ(expected, query("SELECT HEX(ST_AsWKB(geo)), ST_SRID(geo) FROM t ORDER BY id"));
    EXPECT_EQ((db::rows{{"lot"}, {"NULL"}}), query("SELECT NAME FROM t ORDER BY id"));
}

}  // namespace

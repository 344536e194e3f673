// Shapes loaded into the server and read back through its own geometry
// functions, against the coordinates the fixture wrote: by INSERT into a
// GEOMETRY column, as text with -G, and by LOAD DATA with -i -G.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "db_client.h"
#include "sample_set.h"

namespace {

using db::rows;
using fixture::point_at;
using fixture::shape_of;

struct shape_set {
    const char* name;
    fixture::shp_layout shapes;
};

const shape_set SHAPE_SETS[] = {
    // Coordinates with fractions, a projection's magnitudes, and values that
    // the six decimals round (2.5000006) or bring to zero (-0.0000004).
    {"Points",
     {1,
      {point_at(1.5, -2), point_at(0.1, 123456.125), point_at(-73.985656, 40.748433),
       point_at(2.5000006, -0.0000004), point_at(-123456789.5, 0.000001)}}},
    // A polyline of several parts is one LINESTRING through all its points.
    {"Polylines",
     {3,
      {shape_of(3, {0}, {{0, 0}, {1, 0}, {1, 1}}), shape_of(3, {0, 2}, {{0, 0}, {1, 0.25}, {5, 5}, {6, -7.125}}),
       shape_of(3, {0}, {{-180, -90}, {180, 90}})}}},
    // Every part is a ring of one POLYGON: holes in both orientations, and
    // two outer rings.
    {"Polygons",
     {5,
      {shape_of(5, {0}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
       shape_of(5, {0, 5},
                {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}, {22, 2}, {28, 2}, {28, 8}, {22, 8}, {22, 2}}),
       shape_of(5, {0, 5},
                {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}, {22, 2}, {22, 8}, {28, 8}, {28, 2}, {22, 2}}),
       shape_of(5, {0, 4}, {{40, 0}, {40, 4}, {44, 0}, {40, 0}, {50, 5}, {50, 9.5}, {54.25, 5}, {50, 5}})}}},
};

enum class route { geometry, text, load_data };

struct geometry_case {
    shape_set set;
    route by;
};

void PrintTo(const geometry_case& c, std::ostream* os)
{
    *os << c.set.name;
}

class DbGeometry : public db::database_test, public ::testing::WithParamInterface<geometry_case> {};

TEST_P(DbGeometry, EveryShapeReadsBackAtItsCoordinates)
{
    const geometry_case& c = GetParam();
    const std::vector<fixture::shape>& shapes = c.set.shapes.shapes;
    const std::string base =
        scratch_.write_set("shapes", c.set.shapes, fixture::numbered_rows(shapes.size())).string();

    std::string geometry = "geo";
    switch (c.by) {
    case route::geometry:
        load({"-t", "t", base});
        break;
    case route::text:
        load({"-G", "-t", "t", base});
        geometry = "ST_GeomFromText(geo_as_text)";
        break;
    case route::load_data: {
        load({"-G", "-n", "-t", "t", base});
        const db::client_result loaded = load_lines({"-i", "-G", base}, "t");
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(loaded.out, "") << "warnings of LOAD DATA";
        geometry = "ST_GeomFromText(geo_as_text)";
        break;
    }
    }

    rows expected;
    for (std::size_t i = 0; i < shapes.size(); ++i) expected.push_back({std::to_string(i + 1), db::expected_wkt(shapes[i])});
    EXPECT_EQ(query("SELECT NR, ST_AsText(" + geometry + ") FROM t ORDER BY id"), expected);
}

std::string route_name(route r)
{
    switch (r) {
    case route::geometry:
        return "Geometry";
    case route::text:
        return "Text";
    case route::load_data:
        return "LoadData";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DbGeometry,
    ::testing::Values(geometry_case{SHAPE_SETS[0], route::geometry}, geometry_case{SHAPE_SETS[1], route::geometry},
                      geometry_case{SHAPE_SETS[2], route::geometry}, geometry_case{SHAPE_SETS[0], route::text},
                      geometry_case{SHAPE_SETS[1], route::text}, geometry_case{SHAPE_SETS[2], route::text},
                      geometry_case{SHAPE_SETS[0], route::load_data}, geometry_case{SHAPE_SETS[1], route::load_data},
                      geometry_case{SHAPE_SETS[2], route::load_data}),
    [](const ::testing::TestParamInfo<geometry_case>& info) {
        return std::string(info.param.set.name) + route_name(info.param.by);
    });

class DbShapes : public db::database_test {};

// The same readings worked out by hand, through the server's accessors.
TEST_F(DbShapes, AccessorsGiveTheFixtureCoordinates)
{
    const std::string points =
        scratch_.write_set("points", SHAPE_SETS[0].shapes, fixture::numbered_rows(5)).string();
    const std::string lines =
        scratch_.write_set("polylines", SHAPE_SETS[1].shapes, fixture::numbered_rows(3)).string();
    load({points});
    load({lines});

    EXPECT_EQ(query("SELECT ST_X(geo), ST_Y(geo) FROM points ORDER BY id"),
              (rows{{"1.5", "-2"}, {"0.1", "123456.125"}, {"-73.985656", "40.748433"}, {"2.500001", "0"},
                    {"-123456789.5", "0.000001"}}));
    EXPECT_EQ(query("SELECT ST_NumPoints(geo), ST_X(ST_EndPoint(geo)), ST_Y(ST_EndPoint(geo)) FROM polylines ORDER BY id"),
              (rows{{"3", "1", "1"}, {"4", "6", "-7.125"}, {"2", "180", "90"}}));
}

// Columns of a set with shapes: the GEOMETRY column with its spatial
// index, or MEDIUMTEXT with -G; -g names it, -D leaves only key and shape.
TEST_F(DbShapes, GeometryColumnAsDeclared)
{
    const std::string base = scratch_.write_set("roads", SHAPE_SETS[1].shapes, fixture::numbered_rows(3)).string();
    load({"-t", "as_geometry", base});
    load({"-G", "-t", "as_text", base});
    load({"-D", "-g", "sh`ape", "-t", "named", base});

    const std::string columns = "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY FROM "
                                "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ";
    EXPECT_EQ(query(columns + "'as_geometry' ORDER BY ORDINAL_POSITION"),
              (rows{{"id", "int(10) unsigned", "NO", "PRI"}, {"NR", "int(4)", "NO", ""}, {"geo", "geometry", "NO", "MUL"}}));
    EXPECT_EQ(query(columns + "'as_text' ORDER BY ORDINAL_POSITION"),
              (rows{{"id", "int(10) unsigned", "NO", "PRI"},
                    {"NR", "int(4)", "NO", ""},
                    {"geo_as_text", "mediumtext", "NO", ""}}));
    EXPECT_EQ(query(columns + "'named' ORDER BY ORDINAL_POSITION"),
              (rows{{"id", "int(10) unsigned", "NO", "PRI"}, {"sh`ape", "geometry", "NO", "MUL"}}));
    EXPECT_EQ(query("SELECT INDEX_TYPE FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 'named' AND COLUMN_NAME = 'sh`ape'"),
              (rows{{"SPATIAL"}}));
    EXPECT_EQ(query("SELECT ST_AsText(`sh``ape`) FROM named ORDER BY id"),
              (rows{{"LINESTRING(0 0,1 0,1 1)"}, {"LINESTRING(0 0,1 0.25,5 5,6 -7.125)"}, {"LINESTRING(-180 -90,180 90)"}}));
    // The text form holds the converter's own Well-Known Text.
    EXPECT_EQ(value("SELECT geo_as_text FROM as_text WHERE id = 2"),
              "LINESTRING(0.000000 0.000000,  1.000000 0.250000,  5.000000 5.000000,  6.000000 -7.125000)");
}

// The bundled sample in examples/, loaded as a user would pipe it: every
// value and shape reads back as the code that made the files wrote it.
TEST_F(DbShapes, BundledSampleReadsBack)
{
    load({"-t", "sample", (std::filesystem::path(VARLO_EXAMPLES_DIR) / "sample").string()});

    const fixture::dbf_layout table = fixture::sample_table();
    const fixture::shp_layout shapes = fixture::sample_shapes();
    rows expected = db::expected_values(table);
    ASSERT_EQ(expected.size(), shapes.shapes.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i].push_back(db::expected_wkt(shapes.shapes[i]));
    EXPECT_EQ(query("SELECT " + db::select_values(table) + ", ST_AsText(geo) FROM sample ORDER BY id"), expected);
}

// Shapes the output holds as placeholders or as non-finite numbers: the
// server makes no geometry of them, so the NOT NULL column refuses the row;
// as text (-G) they load as written.
struct placeholder_case {
    const char* name;
    fixture::shape shape;
    std::string text;            // what the converter writes for it
    std::string announced = {};  // what it says about it on standard error
};

void PrintTo(const placeholder_case& c, std::ostream* os)
{
    *os << c.name;
}

const placeholder_case PLACEHOLDER_CASES[] = {
    {"NullShape", shape_of(0), "NULL(...)"},
    {"MultiPoint", shape_of(8, {}, {{1, 2}, {3, 4}}), "MULTIPOINT(...)"},
    {"PointWithZ", shape_of(11, {}, {{1, 2}}), "NULL(...)", "got type POINTZ but can't yet handle it\n"},
    {"Infinity", point_at(std::numeric_limits<double>::infinity(), 1), "POINT(INF 1.000000)"},
    {"NotANumber", point_at(2, std::numeric_limits<double>::quiet_NaN()), "POINT(2.000000 NAN)"},
    // A polygon whose ring the file left open.
    {"OpenRing", shape_of(5, {0}, {{0, 0}, {0, 1}, {1, 1}}),
     "POLYGON((0.000000 0.000000,  0.000000 1.000000,  1.000000 1.000000))"},
};

class DbPlaceholders : public db::database_test, public ::testing::WithParamInterface<placeholder_case> {};

TEST_P(DbPlaceholders, RefusedAsGeometryKeptAsText)
{
    const placeholder_case& c = GetParam();
    fixture::shp_layout spec;
    spec.shape_type = c.shape.type;
    spec.shapes = {point_at(1, 2), c.shape};
    const std::string base = scratch_.write_set("odd", spec, fixture::numbered_rows(2)).string();

    const fixture::command_result as_geometry = convert({"-t", "g", base});
    EXPECT_EQ(as_geometry.status, 0);
    EXPECT_EQ(as_geometry.err, c.announced);
    const db::client_result answer = db::run_client(database_, as_geometry.out, {"--force"});
    EXPECT_EQ(db::error_lines(answer.err), "ERROR 1048 (23000) at line 12: Column 'geo' cannot be null\n");
    EXPECT_EQ(query("SELECT NR, ST_AsText(geo) FROM g ORDER BY id"), (rows{{"1", "POINT(1 2)"}}));

    const fixture::command_result as_text = convert({"-G", "-t", "t", base});
    EXPECT_EQ(as_text.status, 0);
    EXPECT_EQ(as_text.err, c.announced);
    sql(as_text.out);
    EXPECT_EQ(query("SELECT NR, geo_as_text, ST_AsText(ST_GeomFromText(geo_as_text)) FROM t ORDER BY id"),
              (rows{{"1", "POINT(1.000000 2.000000)", "POINT(1 2)"}, {"2", c.text, "NULL"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DbPlaceholders, ::testing::ValuesIn(PLACEHOLDER_CASES),
                         [](const ::testing::TestParamInfo<placeholder_case>& info) { return info.param.name; });

}  // namespace

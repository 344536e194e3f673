// Every shape type under --modern, loaded into the private server and read
// back as the server stores it (its own WKB), against GDAL's reading of the
// same file: the same structure and every coordinate bit for bit, each
// geometry valid (by GDAL's test: the server has none), with the member
// count and area that GDAL finds. Then the
// shapes that GDAL reads otherwise (open rings, holes drawn the wrong way,
// parts too short, coordinates that are not numbers) against hand-worked
// text.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "db_client.h"
#include "gdal_reading.h"
#include "shape_families.h"

namespace {

using db::rows;
using fixture::joined;
using fixture::shape;
using fixture::shape_of;
using fixture::xy;

// The server at hand has no validity test of its own: GDAL's (through
// GEOS) judges the WKB that the server holds, one "1" or "0" a line.
constexpr const char* GDAL_VALID = R"(
import sys
from osgeo import ogr
for wkb in sys.argv[1:]:
    print(1 if ogr.CreateGeometryFromWkb(bytes.fromhex(wkb)).IsValid() else 0)
)";

std::vector<std::string> gdal_valid(const rows& stored)
{
    std::vector<std::string> args;
    for (const auto& row : stored) args.push_back(row.at(0));
    return fixture::gdal_script(GDAL_VALID, args);
}

// For each feature: the ISO WKB of GDAL's geometry in hex, two-dimensional,
// a multipatch's triangles and polygons as one MULTIPOLYGON in GDAL's
// order; the member count of a multi geometry ("NULL" for others); the
// area. A feature without geometry is the empty collection.
constexpr const char* GDAL_READING = R"(
import sys
from osgeo import gdal, ogr
gdal.UseExceptions()
gdal.PushErrorHandler('CPLQuietErrorHandler')
MULTI = (ogr.wkbMultiPoint, ogr.wkbMultiLineString, ogr.wkbMultiPolygon)
def polygons(g, out):
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbPolygon, ogr.wkbTriangle):
        p = ogr.Geometry(ogr.wkbPolygon)
        for i in range(g.GetGeometryCount()):
            p.AddGeometry(g.GetGeometryRef(i))
        out.append(p)
    else:
        for i in range(g.GetGeometryCount()):
            polygons(g.GetGeometryRef(i), out)
source = ogr.Open(sys.argv[1])
for feature in source.GetLayer():
    g = feature.GetGeometryRef()
    if g is None:
        print('010700000000000000', 0, 0.0)
        continue
    g = g.Clone()
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbTIN, ogr.wkbPolyhedralSurface, ogr.wkbGeometryCollection):
        found = []
        polygons(g, found)
        g = ogr.Geometry(ogr.wkbMultiPolygon)
        for p in found:
            g.AddGeometry(p)
    g.FlattenTo2D()
    count = g.GetGeometryCount() if ogr.GT_Flatten(g.GetGeometryType()) in MULTI else 'NULL'
    print(g.ExportToWkb(ogr.wkbNDR).hex().upper(), count, repr(g.GetArea()))
)";

struct gdal_feature {
    std::string wkb;
    std::string count;
    double area = 0;
};

std::vector<gdal_feature> gdal_reading(const std::filesystem::path& shp)
{
    std::vector<gdal_feature> features;
    for (const std::string& line : fixture::gdal_script(GDAL_READING, {shp.string()}, shp.parent_path())) {
        std::istringstream fields(line);
        gdal_feature& f = features.emplace_back();
        fields >> f.wkb >> f.count >> f.area;
    }
    return features;
}

fixture::dbf_layout numbered(std::size_t count)
{
    fixture::dbf_layout t;
    t.fields = {{"NR", 'N', 4, 0}};
    for (std::size_t i = 0; i < count; ++i) t.rows.push_back({std::to_string(i + 1)});
    return t;
}

class DbModernGeometry : public db::database_test, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(DbModernGeometry, ReadsBackAsGdalReadsTheFile)
{
    const fixture::shp_layout layout = fixture::shape_family(GetParam());
    const std::filesystem::path base = scratch_.write_set("s", layout, numbered(layout.shapes.size()));
    const std::vector<gdal_feature> gdal = gdal_reading(base.string() + ".shp");
    // Both forms of the geometry, binary and exact text, must give the
    // server the same shapes.
    for (const char* form : {"--modern", "--wkt"}) {
        SCOPED_TRACE(form);
        const fixture::command_result converted = convert({"--modern", form, "-t", "t", base.string()});
        ASSERT_EQ(0, converted.status) << converted.err;
        sql(converted.out);

        const rows stored = query("SELECT HEX(ST_AsWKB(geo)), ST_NumGeometries(geo), ST_Area(geo) FROM t ORDER BY id");
        const std::vector<std::string> valid = gdal_valid(stored);
        ASSERT_EQ(layout.shapes.size(), gdal.size());
        ASSERT_EQ(layout.shapes.size(), stored.size());
        ASSERT_EQ(layout.shapes.size(), valid.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(gdal[i].wkb, stored[i][0]);
            // The server stores these all the same: triangles of a strip or
            // fan share edges, which members of a multipolygon must not, and
            // a ring without area (a sliver, a cube's wall) bounds nothing.
            const bool invalid = GetParam() == 31 ? i == 0 || i == 2 || i == 4 : GetParam() % 10 == 5 && i == 5;
            EXPECT_EQ(invalid ? "0" : "1", valid[i]);
            EXPECT_EQ(gdal[i].count, stored[i][1]);
            // The server has no area for points and lines.
            const double area = stored[i][2] == "NULL" ? 0.0 : std::stod(stored[i][2]);
            EXPECT_NEAR(gdal[i].area, area, 1e-9 * std::max(1.0, gdal[i].area));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DbModernGeometry,
                         ::testing::Values(1, 11, 21, 8, 18, 28, 3, 13, 23, 5, 15, 25, 31),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// What GDAL reads otherwise: the server must hold the worked-out geometry,
// valid, and the run must say what it left out.
class DbModernShapes : public db::database_test {};

TEST_F(DbModernShapes, RingsAndPartsAsWorkedOut)
{
    struct worked {
        fixture::shape input;
        const char* text;  // ST_AsText
        const char* area;
        const char* warning;  // the converter's line for the record, or ""
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<worked> cases = {
        {shape_of(5, {0}, {{0, 0}, {0, 4}, {4, 4}}), "POLYGON((0 0,0 4,4 4,0 0))", "8", ""},
        // A hole drawn clockwise, and all rings counter-clockwise: by containment.
        {shape_of(5, {0, 5}, joined({{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}}})),
         "POLYGON((0 0,0 4,4 4,4 0,0 0),(1 1,1 2,2 2,2 1,1 1))", "15", ""},
        {shape_of(5, {0, 5, 10},
            joined({{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}},
                    {{9, 9}, {10, 9}, {10, 10}, {9, 9}}})),
         "MULTIPOLYGON(((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1)),((9 9,10 9,10 10,9 9)))", "15.5", ""},
        {shape_of(5, {0, 4}, {{0, 0}, {0, 4}, {4, 4}, {0, 0}, {7, 7}, {8, 8}}), "POLYGON((0 0,0 4,4 4,0 0))", "8",
         "SHP: Record 4: POLYGON part 1 holds 3 points once closed, a ring needs 4; part left out\n"},
        {shape_of(3, {0, 1}, {{5, 5}, {0, 0}, {1, 1}}), "LINESTRING(0 0,1 1)", "0",
         "SHP: Record 5: POLYLINE part 0 holds 1 point, a line needs 2; part left out\n"},
        {shape_of(5, {0}, {{0, 0}, {0, nan}, {4, 4}, {0, 0}}), "GEOMETRYCOLLECTION EMPTY", "0",
         "SHP: Record 6: POLYGON point 1 has a coordinate that is not finite (0 nan); read as an empty shape\n"},
    };
    fixture::shp_layout layout;
    layout.shape_type = 5;
    std::string warnings;
    for (const worked& c : cases) {
        layout.shapes.push_back(c.input);
        warnings += c.warning;
    }
    const std::filesystem::path base = scratch_.write_set("w", layout, numbered(cases.size()));
    const fixture::command_result converted = convert({"--modern", "-t", "t", base.string()});
    ASSERT_EQ(0, converted.status) << converted.err;
    EXPECT_NE(std::string::npos, converted.err.find(warnings)) << converted.err;
    sql(converted.out);
    const rows stored = query("SELECT HEX(ST_AsWKB(geo)), ST_AsText(geo), ST_Area(geo) FROM t ORDER BY id");
    const std::vector<std::string> valid = gdal_valid(stored);
    ASSERT_EQ(cases.size(), stored.size());
    ASSERT_EQ(cases.size(), valid.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ((std::vector<std::string>{cases[i].text, cases[i].area}),
                  (std::vector<std::string>{stored[i][1], stored[i][2]}));
        EXPECT_EQ("1", valid[i]);
    }
}

}  // namespace

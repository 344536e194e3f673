#include "wkb.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "all_shapes.h"
#include "command_runner.h"
#include "fixture_builder.h"
#include "owners.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

using fixture::shape;
using fixture::xy;

// Debian's interpreter, the one its GDAL bindings are built for.
constexpr const char* PYTHON = "/usr/bin/python3";

// GDAL's ISO WKB, little-endian and two-dimensional, in upper-case hex, one
// line each: for every feature of each .shp argument (a feature without
// geometry as the empty collection; a multipatch's triangles and polygons
// as one MULTIPOLYGON, as the reader stores them), and for every other
// argument read as Well-Known Text.
constexpr const char* GDAL_WKB = R"(
import sys
from osgeo import gdal, ogr
gdal.UseExceptions()
def polygons(g, out):
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbPolygon, ogr.wkbTriangle):
        out.AddGeometry(ogr.ForceToPolygon(g.Clone()))
    else:
        for i in range(g.GetGeometryCount()):
            polygons(g.GetGeometryRef(i), out)
def iso(g):
    if ogr.GT_Flatten(g.GetGeometryType()) in (ogr.wkbTIN, ogr.wkbPolyhedralSurface, ogr.wkbGeometryCollection):
        multi = ogr.Geometry(ogr.wkbMultiPolygon)
        polygons(g, multi)
        g = multi if multi.GetGeometryCount() else g
    g.FlattenTo2D()
    return g.ExportToIsoWkb(ogr.wkbNDR).hex().upper()
for arg in sys.argv[1:]:
    if not arg.endswith('.shp'):
        print(iso(ogr.CreateGeometryFromWkt(arg)))
        continue
    source = ogr.Open(arg)
    for feature in source.GetLayer():
        g = feature.GetGeometryRef()
        print(iso(g.Clone() if g else ogr.CreateGeometryFromWkt('GEOMETRYCOLLECTION EMPTY')))
)";

std::vector<std::string> gdal_wkb(const std::vector<std::string>& inputs)
{
    std::vector<std::string> argv = {"python3", "-c", GDAL_WKB};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    const fixture::command_result read = fixture::run_program(PYTHON, argv, ".");
    EXPECT_EQ(0, read.status) << read.err;
    std::vector<std::string> lines;
    std::istringstream text(read.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

shape of(std::int32_t type, std::vector<std::int32_t> parts, std::vector<xy> points,
         std::vector<std::int32_t> part_types = {})
{
    shape s;
    s.type = type;
    s.parts = std::move(parts);
    s.points = std::move(points);
    s.part_types = std::move(part_types);
    return s;
}

// Coordinates whose every bit shows: a grid moved by thirds and sevenths.
xy at(double x, double y)
{
    return {x + 1.0 / 3, y - 1.0 / 7};
}

// A clockwise square (an outer ring) or a counter-clockwise one (a hole).
std::vector<xy> outer(double x, double y, double side)
{
    return {at(x, y), at(x, y + side), at(x + side, y + side), at(x + side, y), at(x, y)};
}
std::vector<xy> hole(double x, double y, double side)
{
    return {at(x, y), at(x + side, y), at(x + side, y + side), at(x, y + side), at(x, y)};
}

std::vector<xy> joined(std::initializer_list<std::vector<xy>> pieces)
{
    std::vector<xy> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// The shapes of one type code, a NULL shape among them; Z and M values
// that the binary form must leave out.
fixture::shp_layout family(std::int32_t type)
{
    const std::int32_t plain = type == 31 ? 31 : type % 10;
    std::vector<shape> shapes;
    switch (plain) {
    case 1:
        shapes = {of(type, {}, {at(-179.9, 89.9)}), of(type, {}, {{0.1, -0.0}}),
                  of(type, {}, {{-123456789.123456789, 5e-324}})};
        break;
    case 8:
        shapes = {of(type, {}, {at(0, 0), at(1, 1), at(-73.9, 40.7)}), of(type, {}, {at(5, 5)})};
        break;
    case 3:  // one part, then several
        shapes = {of(type, {0}, {at(0, 0), at(1, 0), at(1, 1)}),
                  of(type, {0, 2, 5},
                     {at(0, 0), at(1, 0.25), at(5, 5), at(6, -7), at(8, 8), at(9, 9), at(9, 10)})};
        break;
    case 5:  // one ring; a ring with a hole listed first; two outer rings with a hole each
        shapes = {of(type, {0}, outer(0, 0, 10)), of(type, {0, 5}, joined({hole(2, 2, 1), outer(0, 0, 10)})),
                  of(type, {0, 5, 10, 15},
                     joined({outer(0, 0, 10), outer(20, 0, 10), hole(22, 2, 6), hole(2, 2, 6)}))};
        break;
    case 31:  // a strip, a ring with its hole, another ring; a fan
        shapes = {of(type, {0, 4, 9, 14},
                     joined({{at(30, 30), at(31, 30), at(30, 31), at(31, 31)},
                             outer(0, 0, 10),
                             hole(2, 2, 1),
                             outer(20, 20, 5)}),
                     {0, 2, 3, 2}),
                  of(type, {0}, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)}, {1})};
        break;
    }
    shapes.insert(shapes.begin() + 1, shape{});
    fixture::shp_layout layout;
    layout.shape_type = type;
    for (shape& s : shapes) {
        if (type != plain || type == 31) {
            for (const xy& p : s.points) {
                s.z.push_back(1000.5 + p.x);
                s.m.push_back(-p.y);
            }
        }
        layout.shapes.push_back(std::move(s));
    }
    return layout;
}

std::string hex(const geometry* g)
{
    std::string out;
    EXPECT_TRUE(wkb_write_hex(g, out));
    return out;
}

std::string hex_of_bytes(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        constexpr char DIGITS[] = "0123456789ABCDEF";
        out += DIGITS[static_cast<unsigned char>(c) >> 4];
        out += DIGITS[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

}  // namespace

// Every shape type read from a file as --modern reads it: the binary form
// equals GDAL's of the same file, and GDAL's of the exact text of the same
// geometry, so text and binary describe one geometry. The raw bytes are the
// hex digits' bytes, as long as wkb_size says.
TEST(WkbWrite, EqualsGdalReadingOfEveryShapeType)
{
    const fixture::scratch_dir dir;
    std::vector<std::string> files;
    std::vector<std::string> ours;
    std::vector<std::string> texts;
    for (const std::int32_t type : {1, 11, 21, 8, 18, 28, 3, 13, 23, 5, 15, 25, 31}) {
        const std::string base = "type" + std::to_string(type);
        files.push_back(dir.write_set(base, family(type), std::nullopt).string() + ".shp");
        for (const geometry_owner& g : fixture::read_all_shapes(files.back())) {
            SCOPED_TRACE(base + " record " + std::to_string(ours.size()));
            ours.push_back(hex(g.get()));
            std::string raw = "prefix";
            EXPECT_TRUE(wkb_write(g.get(), raw));
            EXPECT_EQ("prefix" + ours.back(), "prefix" + hex_of_bytes(raw.substr(6)));
            EXPECT_EQ(2 * wkb_size(g.get()), ours.back().size());
            texts.emplace_back();
            EXPECT_TRUE(wkt_write_exact(g.get(), texts.back()));
        }
    }
    std::vector<std::string> inputs = files;
    inputs.insert(inputs.end(), texts.begin(), texts.end());
    const std::vector<std::string> gdal = gdal_wkb(inputs);
    ASSERT_EQ(2 * ours.size(), gdal.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(gdal[i], ours[i]);
        EXPECT_EQ(gdal[ours.size() + i], ours[i]);
    }
}

// Geometries built in memory, worked out by hand: what the exact text
// writes as the empty collection is the empty collection here too.
TEST(WkbWrite, EmptyShapesAreTheEmptyCollectionAndNullWritesNothing)
{
    constexpr const char* EMPTY = "010700000000000000";
    for (const std::int32_t type :
         {GEOMETRY_NULL, GEOMETRY_LINESTRING, GEOMETRY_POLYGON, GEOMETRY_MULTIPOINT, GEOMETRY_MULTILINESTRING,
          GEOMETRY_MULTIPOLYGON, GEOMETRY_GEOMETRYCOLLECTION}) {
        const geometry_owner g(geometry_init(type));
        EXPECT_EQ(EMPTY, hex(g.get())) << type;
        EXPECT_EQ(9u, wkb_size(g.get()));
    }
    // A point body under a line's type code matches no type: empty too.
    geometry_owner mismatched(geometry_init(GEOMETRY_LINESTRING));
    mismatched->body = geometry_point{{1, 2}};
    EXPECT_EQ(EMPTY, hex(mismatched.get()));

    geometry_owner point(geometry_init(GEOMETRY_POINT));
    std::get<geometry_point>(point->body).point = {1, -2};
    std::string out = "x'";
    EXPECT_TRUE(wkb_write_hex(nullptr, out));
    EXPECT_EQ(0u, wkb_size(nullptr));
    EXPECT_TRUE(wkb_write_hex(point.get(), out));
    EXPECT_EQ("x'0101000000000000000000F03F00000000000000C0", out);
}

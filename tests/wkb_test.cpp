#include "wkb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "all_shapes.h"
#include "failing_allocator.h"
#include "fixture_builder.h"
#include "gdal_reading.h"
#include "message_capture.h"
#include "owners.h"
#include "shape_families.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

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

std::string hex(const geometry* g)
{
    std::string out;
    EXPECT_TRUE(wkb_write_hex(g, out));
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
    for (const std::int32_t type : fixture::FAMILY_TYPES) {
        const std::string base = "type" + std::to_string(type);
        files.push_back(dir.write_set(base, fixture::shape_family(type), std::nullopt).string() + ".shp");
        for (const geometry_owner& g : fixture::read_all_shapes(files.back())) {
            SCOPED_TRACE(base + " record " + std::to_string(ours.size()));
            ours.push_back(hex(g.get()));
            std::string raw = "prefix";
            EXPECT_TRUE(wkb_write(g.get(), raw));
            EXPECT_EQ("prefix" + ours.back(), "prefix" + fixture::hex(raw.substr(6)));
            EXPECT_EQ(2 * wkb_size(g.get()), ours.back().size());
            texts.emplace_back();
            EXPECT_TRUE(wkt_write_exact(g.get(), texts.back()));
        }
    }
    std::vector<std::string> inputs = files;
    inputs.insert(inputs.end(), texts.begin(), texts.end());
    const std::vector<std::string> gdal = fixture::gdal_script(GDAL_WKB, inputs);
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

TEST(WkbWrite, OutOfMemoryLeavesTheStringAsItWas)
{
    geometry_owner line(geometry_init(GEOMETRY_LINESTRING));
    std::get<geometry_linestring>(line->body).points.assign(100, point{1, 2});
    for (const auto write : {wkb_write_hex, wkb_write}) {
        std::string out = "kept";  // held in place: growing it allocates
        const fixture::message_capture messages(256);
        bool written = true;
        {
            const fixture::failing_allocation failure(1);
            written = write(line.get(), out);
            EXPECT_TRUE(failure.happened());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ("kept", out);
        EXPECT_EQ("WKB: Out of memory\n", messages.text());
        EXPECT_TRUE(varlo_out_of_memory_reported());
        varlo_out_of_memory_reset();
    }
}

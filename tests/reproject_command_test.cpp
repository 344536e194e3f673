// --to-srid: the coordinates the command writes are PROJ's own
// transformation of the stored doubles, checked against PROJ reached
// independently through GDAL's Python bindings (osr), for a projected set
// to longitude-latitude and a geographic set to a projected system; a point
// PROJ cannot transform empties its shape with a warning. Then the
// refusals, as golden cases.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"
#include "gdal_reading.h"
#include "golden_cases.h"

namespace {

using fixture::point_at;
using fixture::scratch_dir;
using fixture::shape;
using fixture::shp_layout;

// `prj EPSG` prints the OGC WKT of EPSG:N on one line; `transform SOURCE N x y...`
// prints each point transformed from SOURCE (EPSG:M or a WKT file) to
// EPSG:N, x then y in their shortest round-trip text, or "fail".
constexpr const char* OSR = R"(
import math, sys
from osgeo import osr
osr.UseExceptions()
def srs(text):
    s = osr.SpatialReference()
    if text.startswith('EPSG:'):
        s.ImportFromEPSG(int(text[5:]))
    else:
        s.ImportFromWkt(open(text).read())
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s
if sys.argv[1] == 'prj':
    print(srs('EPSG:' + sys.argv[2]).ExportToWkt())
    sys.exit(0)
ct = osr.CoordinateTransformation(srs(sys.argv[2]), srs('EPSG:' + sys.argv[3]))
xy = [float(v) for v in sys.argv[4:]]
for i in range(0, len(xy), 2):
    try:
        x, y, _ = ct.TransformPoint(xy[i], xy[i + 1])
    except RuntimeError:
        x = y = math.inf
    print(repr(x), repr(y)) if math.isfinite(x) and math.isfinite(y) else print('fail')
)";

std::vector<std::string> osr(const std::vector<std::string>& args)
{
    return fixture::gdal_script(OSR, args);
}

std::string shortest(double v)
{
    std::array<char, 32> text{};
    return std::string(text.data(), std::to_chars(text.data(), text.data() + text.size(), v).ptr);
}

// osr's transformation of each point: two doubles, or none for a failure.
std::vector<std::vector<double>> expected_points(const std::string& source, int target,
                                                 const std::vector<fixture::xy>& points)
{
    std::vector<std::string> args = {"transform", source, std::to_string(target)};
    for (const fixture::xy& p : points) {
        args.push_back(shortest(p.x));
        args.push_back(shortest(p.y));
    }
    std::vector<std::vector<double>> result;
    for (const std::string& line : osr(args)) {
        std::istringstream xy(line);
        std::string x, y;
        if (xy >> x >> y) {
            result.push_back({std::stod(x), std::stod(y)});
        } else {
            result.emplace_back();  // "fail"
        }
    }
    EXPECT_EQ(points.size(), result.size());
    return result;
}

// The text of each ST_GeomFromText call in the output, and what follows
// its closing quote up to the call's end.
struct written_shape {
    std::string wkt;
    std::string rest;
};

std::vector<written_shape> written_shapes(const std::string& out)
{
    std::vector<written_shape> shapes;
    const std::string call = "ST_GeomFromText('";
    for (std::size_t at = out.find(call); at != std::string::npos; at = out.find(call, at)) {
        at += call.size();
        const std::size_t quote = out.find('\'', at);
        const std::size_t end = out.find(')', quote);
        shapes.push_back({out.substr(at, quote - at), out.substr(quote + 1, end - quote - 1)});
        at = end;
    }
    return shapes;
}

// The numbers of a WKT text, in order, read as doubles.
std::vector<double> numbers(const std::string& wkt)
{
    std::vector<double> values;
    const char* p = wkt.data();
    const char* end = wkt.data() + wkt.size();
    while (p < end) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            double v = 0;
            const auto read = std::from_chars(p, end, v);
            EXPECT_EQ(std::errc(), read.ec) << wkt;
            values.push_back(v);
            p = read.ptr;
        } else {
            ++p;
        }
    }
    return values;
}

shape polyline(std::vector<fixture::xy> points, std::vector<std::int32_t> parts)
{
    shape s;
    s.type = 3;
    s.points = std::move(points);
    s.parts = std::move(parts);
    return s;
}

struct reprojection_case {
    const char* what;
    int prj_epsg;             // the .prj written by osr from this EPSG code; 0: none
    std::vector<std::string> source_args;  // --srid, when the set has no .prj
    std::string osr_source;   // the source as the reference reads it
    int target;
    std::vector<shape> shapes;  // one record each
    std::size_t failing = SIZE_MAX;  // the record PROJ cannot transform
};

TEST(Reproject, CoordinatesArePROJsTransformationOfTheStoredDoubles)
{
    const std::vector<reprojection_case> cases = {
        {"UTM zone 31N to longitude-latitude",
         32631,
         {},
         "mixed.prj",
         4326,
         {point_at(500000, 0), point_at(448251.795, 5411932.678), point_at(699999.9999999999, 4982950.4),
          polyline({{400000.5, 5000000.25},
                    {400100.125, 5000100.0625},
                    {1.0 / 3, 1e6 / 7},
                    {600000, 5100000},
                    {600001, 5100001}},
                   {0, 3})}},
        {"longitude-latitude to UTM zone 31N, from --srid",
         0,
         {"--srid=4326"},
         "EPSG:4326",
         32631,
         {point_at(2.3522219, 48.856614), point_at(3, 0), point_at(0.1, 91),
          polyline({{-1.5, 43.25}, {1.0 / 3, 44.0 / 3}, {8.999999999999998, -79.5}}, {0})},
         2},
    };
    for (const reprojection_case& c : cases) {
        SCOPED_TRACE(c.what);
        const scratch_dir dir;
        shp_layout layout;
        layout.shape_type = 3;
        layout.shapes = c.shapes;
        dir.write_set("mixed", layout, std::nullopt);
        if (c.prj_epsg != 0) dir.write("mixed.prj", fixture::text(osr({"prj", std::to_string(c.prj_epsg)}).at(0)));
        std::vector<std::string> args = {"--modern", "--wkt", "--no-progress", "-s",
                                         "--to-srid=" + std::to_string(c.target)};
        args.insert(args.end(), c.source_args.begin(), c.source_args.end());
        args.push_back("mixed");
        const fixture::command_result run = fixture::run_varlofeed(args, dir.path());
        ASSERT_EQ(0, run.status) << run.err;

        const std::vector<written_shape> written = written_shapes(run.out);
        ASSERT_EQ(c.shapes.size(), written.size()) << run.out;
        for (std::size_t i = 0; i < c.shapes.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(", " + std::to_string(c.target), written[i].rest.substr(0, 2 + std::to_string(c.target).size()));
            const auto expected = expected_points(c.osr_source == "mixed.prj" ? (dir.path() / "mixed.prj").string()
                                                                               : c.osr_source,
                                                  c.target, c.shapes[i].points);
            if (i == c.failing) {
                EXPECT_EQ("GEOMETRYCOLLECTION EMPTY", written[i].wkt);
                EXPECT_TRUE(expected.empty() || expected.front().empty()) << "osr transformed it";
                EXPECT_NE(std::string::npos, run.err.find("Warning: record " + std::to_string(i + 1) +
                                                          " of `mixed' cannot be transformed to EPSG:" +
                                                          std::to_string(c.target) + "; its shape is written empty.\n"))
                    << run.err;
                continue;
            }
            std::vector<double> flat;
            for (const auto& p : expected) flat.insert(flat.end(), p.begin(), p.end());
            // Exact: the same doubles, not merely close ones.
            EXPECT_EQ(flat, numbers(written[i].wkt)) << written[i].wkt;
        }
        if (c.failing == SIZE_MAX) {
            EXPECT_EQ(std::string::npos, run.err.find("Warning")) << run.err;
        }
    }
}

void utm_set_without_prj(const scratch_dir& dir)
{
    shp_layout layout;
    layout.shapes = {point_at(500000, 0)};
    dir.write_set("utm", layout, std::nullopt);
}

}  // namespace

std::vector<fixture::golden_case> reproject_golden_cases()
{
    return {
        {"reproject_refused_no_source_system", utm_set_without_prj, {"--modern", "--to-srid=4326", "utm"}},
        {"reproject_refused_without_modern", utm_set_without_prj, {"--to-srid=4326", "utm"}},
        {"reproject_refused_value", utm_set_without_prj, {"--modern", "--to-srid=0", "utm"}},
        {"reproject_refused_unknown_target", utm_set_without_prj,
         {"--modern", "--srid=32631", "--to-srid=999999", "utm"}},
    };
}

#include "wkt.h"

#include <gtest/gtest.h>

#include "owners.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace rirezeda;

namespace {


geometry_owner point_at(double x, double y) {
    geometry_owner g(geometry_init(GEOMETRY_POINT));
    std::get<geometry_point>(g->body).point = {x, y};
    return g;
}

geometry_owner line(std::vector<point> points) {
    geometry_owner g(geometry_init(GEOMETRY_LINESTRING));
    std::get<geometry_linestring>(g->body).points = std::move(points);
    return g;
}

geometry_owner polygon(std::vector<std::vector<point>> rings) {
    geometry_owner g(geometry_init(GEOMETRY_POLYGON));
    for (auto& points : rings) {
        linearring ring;
        ring.points = std::move(points);
        std::get<geometry_polygon>(g->body).linearrings.push_back(std::move(ring));
    }
    return g;
}

geometry_owner multipoint(std::vector<point> points) {
    geometry_owner g(geometry_init(GEOMETRY_MULTIPOINT));
    std::get<geometry_multipoint>(g->body).points = std::move(points);
    return g;
}

std::string wkt(const geometry_owner& g) {
    std::string out;
    EXPECT_TRUE(wkt_write(g.get(), out));
    return out;
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(WktWrite, WritesEachTypeWithItsSeparators) {
    struct row {
        geometry_owner g;
        const char* text;
    };
    const row rows[] = {
        {point_at(1.5, -2), "POINT(1.500000 -2.000000)"},
        // Points are separated by a comma and two spaces.
        {line({{0, 0}, {1, 0}, {1, 1}}), "LINESTRING(0.000000 0.000000,  1.000000 0.000000,  1.000000 1.000000)"},
        {line({{3, 4}}), "LINESTRING(3.000000 4.000000)"},
        {line({}), "LINESTRING()"},
        // Rings by a comma and one space.
        {polygon({{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}),
         "POLYGON((0.000000 0.000000,  4.000000 0.000000,  4.000000 4.000000,  0.000000 0.000000), "
         "(1.000000 1.000000,  2.000000 1.000000,  2.000000 2.000000,  1.000000 1.000000))"},
        {polygon({{{0, 0}, {1, 0}, {0, 1}, {0, 0}}}),
         "POLYGON((0.000000 0.000000,  1.000000 0.000000,  0.000000 1.000000,  0.000000 0.000000))"},
        {polygon({}), "POLYGON()"},
        {polygon({{}}), "POLYGON(())"},
        {polygon({{}, {{1, 2}}}), "POLYGON((), (1.000000 2.000000))"},
        // Types written without coordinates, whatever they hold.
        {geometry_owner(geometry_init(GEOMETRY_NULL)), "NULL(...)"},
        {multipoint({{1, 2}, {3, 4}}), "MULTIPOINT(...)"},
        {geometry_owner(geometry_init(GEOMETRY_MULTIPOLYGON)), "MULTIPOLYGON(...)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.text, wkt(r.g));
    }
}

TEST(WktWrite, CoordinatesHaveSixRoundedDecimals) {
    struct row {
        double x;
        double y;
        const char* text;
    };
    const row rows[] = {
        {0.0000004, -0.0000004, "POINT(0.000000 -0.000000)"},  // the sign survives rounding
        {2.5000006, 12.25, "POINT(2.500001 12.250000)"},
        {-0.0, 0.0000015, "POINT(-0.000000 0.000002)"},
        {0.0000005, 0.0000025, "POINT(0.000000 0.000003)"},  // both just below and above the tie in binary
        {0.0078125, 0.0234375, "POINT(0.007812 0.023438)"},  // exact ties go to even
        {-1234567.123456789, 1e15, "POINT(-1234567.123457 1000000000000000.000000)"},
        {INF, -INF, "POINT(INF -INF)"},
        {NaN, -NaN, "POINT(NAN -NAN)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.text, wkt(point_at(r.x, r.y)));
    }
}

TEST(WktWrite, AppendsAndWritesNothingForNoGeometry) {
    std::string out = "GEOMFROMTEXT('";
    EXPECT_TRUE(wkt_write(nullptr, out));
    EXPECT_EQ("GEOMFROMTEXT('", out);
    EXPECT_TRUE(wkt_write(point_at(1, 2).get(), out));
    EXPECT_TRUE(wkt_write(point_at(3, 4).get(), out));
    EXPECT_EQ("GEOMFROMTEXT('POINT(1.000000 2.000000)POINT(3.000000 4.000000)", out);
}

TEST(WktWrite, LongLinesMatchPointByPointText) {
    std::vector<point> points;
    std::string expected = "LINESTRING(";
    for (int i = 0; i < 5000; ++i) {
        const double x = i * 1.25 - 3000;
        const double y = -i / 7.0;
        points.push_back({x, y});
        std::string one;
        wkt_write(point_at(x, y).get(), one);
        expected += one.substr(6, one.size() - 7);  // strip "POINT(" and ")"
        expected += i + 1 < 5000 ? ",  " : ")";
    }
    EXPECT_EQ(expected, wkt(line(points)));
}

/*
 * Tests the basic geometry operations: the signed ring area, the orientation code taken from its
 * sign, the empty body `geometry_init` gives each type, and the text `geometry_dump` prints at
 * each level of detail. Small helpers build rings, polygons and line strings, which are held in
 * `geometry_owner` and read back through the body variant. Dump output is caught by capturing
 * standard output around `geometry_dump`, so any change to its widths, labels, plurals or messages
 * must be matched in these strings.
 */
#include "geometry.h"

#include <gtest/gtest.h>

#include "owners.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace rirezeda;

namespace {

using fixture::geometry_owner;

// Only the points are set; orientation and area keep whatever the default is, so dump tests set
// them by hand.
linearring ring_of(std::vector<point> points) {
    linearring ring;
    ring.points = std::move(points);
    return ring;
}

}  // namespace

TEST(GeometryLinearringArea, SignedByDirectionWithoutClosingEdge) {
    struct row {
        const char* what;
        std::vector<point> points;
        double area;
    };
    // Exact equality is fine here, as every expected area is exactly representable. For the open
    // square, the shoelace terms of its three consecutive pairs are -1, 2 and 2, and half of 3
    // gives 1.5.
    const row rows[] = {
        {"closed unit square, counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1.0},
        {"closed unit square, clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, -1.0},
        // The edge back from (1,2) to (1,1) is not added: 1.5, not 1.
        {"open square", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 1.5},
        {"closed square away from the origin", {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}, 1.0},
        {"one point", {{3, 4}}, 0.0},
        {"no point", {}, 0.0},
        {"back and forth on a line", {{0, 0}, {2, 2}, {0, 0}}, 0.0},
    };
    for (const row& r : rows) {
        const linearring ring = ring_of(r.points);
        EXPECT_EQ(r.area, geometry_linearring_area(&ring)) << r.what;
    }
}

TEST(GeometryOrientation, FromTheSignOfTheArea) {
    struct row {
        double area;
        std::int32_t code;
    };
    // Any negative area, however tiny, counts as clockwise. Zero of either sign, and NaN, give no
    // orientation.
    const row rows[] = {
        {-0.75, ORIENTATION_CLOCKWISE},
        {-1e-300, ORIENTATION_CLOCKWISE},
        {2.0, ORIENTATION_COUNTERCLOCKWISE},
        {0.0, ORIENTATION_NONE},
        {-0.0, ORIENTATION_NONE},
        {std::numeric_limits<double>::quiet_NaN(), ORIENTATION_NONE},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.code, geometry_orientation(r.area)) << r.area;
    }
}

TEST(GeometryInit, HoldsTheEmptyBodyOfItsType) {
    const geometry_owner point(geometry_init(GEOMETRY_POINT));
    const geometry_owner line(geometry_init(GEOMETRY_LINESTRING));
    const geometry_owner polygon(geometry_init(GEOMETRY_POLYGON));
    const geometry_owner multipoint(geometry_init(GEOMETRY_MULTIPOINT));
    const geometry_owner null(geometry_init(GEOMETRY_NULL));
    ASSERT_TRUE(point && line && polygon && multipoint && null);
    EXPECT_TRUE(std::holds_alternative<geometry_point>(point->body));
    EXPECT_TRUE(std::get<geometry_linestring>(line->body).points.empty());
    EXPECT_TRUE(std::get<geometry_polygon>(polygon->body).linearrings.empty());
    EXPECT_TRUE(std::get<geometry_multipoint>(multipoint->body).points.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(null->body));
    EXPECT_EQ(GEOMETRY_POLYGON, polygon->type);
    // Freeing a null geometry must return quietly.
    geometry_free(nullptr);
}

namespace {

// Uses gtest's internal capture, so `geometry_dump` must write to standard output and not to a
// stream it buffers elsewhere.
std::string dump(const geometry* g, std::int32_t level) {
    testing::internal::CaptureStdout();
    geometry_dump(g, level);
    return testing::internal::GetCapturedStdout();
}

geometry_owner polygon_of(std::vector<linearring> rings) {
    geometry_owner g(geometry_init(GEOMETRY_POLYGON));
    std::get<geometry_polygon>(g->body).linearrings = std::move(rings);
    return g;
}

geometry_owner line_of(std::vector<point> points) {
    geometry_owner g(geometry_init(GEOMETRY_LINESTRING));
    std::get<geometry_linestring>(g->body).points = std::move(points);
    return g;
}

}  // namespace

// The first character of each ring line comes from its orientation: + for clockwise, - for
// counter-clockwise, = for the ring left at its default, and * for the unlisted code 7. The
// printed area is the stored field, so the clockwise ring shows 0.75 as it was set, not a
// recomputed negative value.
TEST(GeometryDump, PolygonRingsWithLabelsAreaAndPointsByLevel) {
    linearring clockwise = ring_of({{0, 0}, {0, 1}, {1.5, 0}, {0, 0}});
    clockwise.orientation = ORIENTATION_CLOCKWISE;
    clockwise.area = 0.75;
    linearring counter = ring_of({{0, 0}});
    counter.orientation = ORIENTATION_COUNTERCLOCKWISE;
    linearring flat = ring_of({});
    linearring odd = ring_of({});
    odd.orientation = 7;
    const geometry_owner g = polygon_of({clockwise, counter, flat, odd});

    // Level 0 prints only the polygon line, level 2 adds a line per ring, and level 3 adds their
    // points.
    EXPECT_EQ("POLYGON:     4 linearrings\n", dump(g.get(), 0));
    EXPECT_EQ("POLYGON:     4 linearrings\n"
              "  +LINEARRING     0:     4 points,     0.750000 area\n"
              "  -LINEARRING     1:     1 point,     0.000000 area\n"
              "  =LINEARRING     2:     0 point,     0.000000 area\n"
              "  *LINEARRING     3:     0 point,     0.000000 area\n",
              dump(g.get(), 2));
    EXPECT_EQ("POLYGON:     4 linearrings\n"
              "  +LINEARRING     0:     4 points,     0.750000 area\n"
              "    POINT     0:     0.000000,     0.000000\n"
              "    POINT     1:     0.000000,     1.000000\n"
              "    POINT     2:     1.500000,     0.000000\n"
              "    POINT     3:     0.000000,     0.000000\n"
              "  -LINEARRING     1:     1 point,     0.000000 area\n"
              "    POINT     0:     0.000000,     0.000000\n"
              "  =LINEARRING     2:     0 point,     0.000000 area\n"
              "  *LINEARRING     3:     0 point,     0.000000 area\n",
              dump(g.get(), 3));
    EXPECT_EQ("POLYGON:     1 linearring\n", dump(polygon_of({flat}).get(), 0));
}

TEST(GeometryDump, LineStringsPointsAndOtherTypes) {
    // At level 1 a line string shows only its count; its points appear from level 2.
    EXPECT_EQ("LINESTRING:     1 point\n", dump(line_of({{1, 2}}).get(), 1));
    EXPECT_EQ("LINESTRING:     2 points\n", dump(line_of({{1, 2}, {3, 4}}).get(), 1));
    EXPECT_EQ("LINESTRING:     2 points\n"
              "  POINT     0:     1.000000,     2.000000\n"
              "  POINT     1:  -123.456789, 1234567.500000\n",
              dump(line_of({{1, 2}, {-123.456789, 1234567.5}}).get(), 2));

    geometry_owner point(geometry_init(GEOMETRY_POINT));
    std::get<geometry_point>(point->body).point = {-1.25, 1e6};
    // A point prints its coordinates even at level 0.
    EXPECT_EQ("POINT:    -1.250000, 1000000.000000\n", dump(point.get(), 0));

    // Types without a printed body name themselves, or say they are out of range.
    geometry_owner multipoint(geometry_init(GEOMETRY_MULTIPOINT));
    std::get<geometry_multipoint>(multipoint->body).points = {{1, 1}};
    // MULTIPOINT has a body but prints only its type name, even at level 3.
    EXPECT_EQ("UNKNOWN: Uknown object: Type 4: MULTIPOINT.\n", dump(multipoint.get(), 3));
    EXPECT_EQ("UNKNOWN: Uknown object: Type 0: NULL.\n",
              dump(geometry_owner(geometry_init(GEOMETRY_NULL)).get(), 3));
    EXPECT_EQ("UNKNOWN: Uknown object: Type 7: GEOMETRYCOLLECTION.\n",
              dump(geometry_owner(geometry_init(GEOMETRY_GEOMETRYCOLLECTION)).get(), 3));
    // `geometry_init` accepts codes out of range, and the dump reports them by number.
    EXPECT_EQ("UNKNOWN: Uknown object: Type 9: object type out of range.\n",
              dump(geometry_owner(geometry_init(9)).get(), 3));
    EXPECT_EQ("UNKNOWN: Uknown object: Type -1: object type out of range.\n",
              dump(geometry_owner(geometry_init(-1)).get(), 3));
}

// Members are indented two spaces under their parent and printed at the same level as it. So
// points show for line strings at level 2, and for a polygon's rings only at level 3.
TEST(GeometryDump, MultiTypesPrintEachMemberIndented) {
    geometry_owner lines(geometry_init(GEOMETRY_MULTILINESTRING));
    std::get<geometry_multilinestring>(lines->body).linestrings = {{{{1, 2}, {3, 4}}}, {{{5, 6}}}};
    EXPECT_EQ("MULTILINESTRING:     2 linestrings\n"
              "  LINESTRING:     2 points\n"
              "    POINT     0:     1.000000,     2.000000\n"
              "    POINT     1:     3.000000,     4.000000\n"
              "  LINESTRING:     1 point\n"
              "    POINT     0:     5.000000,     6.000000\n",
              dump(lines.get(), 2));

    linearring outer = ring_of({{0, 0}, {0, 1}, {1.5, 0}, {0, 0}});
    outer.orientation = ORIENTATION_CLOCKWISE;
    outer.area = 0.75;
    geometry_owner polygons(geometry_init(GEOMETRY_MULTIPOLYGON));
    geometry_multipolygon& body = std::get<geometry_multipolygon>(polygons->body);
    body.polygons.resize(2);
    body.polygons[0].linearrings = {outer};
    EXPECT_EQ("MULTIPOLYGON:     2 polygons\n"
              "  POLYGON:     1 linearring\n"
              "    +LINEARRING     0:     4 points,     0.750000 area\n"
              "      POINT     0:     0.000000,     0.000000\n"
              "      POINT     1:     0.000000,     1.000000\n"
              "      POINT     2:     1.500000,     0.000000\n"
              "      POINT     3:     0.000000,     0.000000\n"
              "  POLYGON:     0 linearring\n",
              dump(polygons.get(), 3));
    // An empty multipolygon still prints its count line.
    EXPECT_EQ("MULTIPOLYGON:     0 polygon\n", dump(geometry_owner(geometry_init(GEOMETRY_MULTIPOLYGON)).get(), 3));
}

TEST(GeometryDump, NoGeometryGoesToStandardError) {
    testing::internal::CaptureStderr();
    // A null geometry writes nothing to standard output and one line to standard error.
    EXPECT_EQ("", dump(nullptr, 3));
    EXPECT_EQ("No geometry specified!\n", testing::internal::GetCapturedStderr());
}

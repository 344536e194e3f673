#include "geometry_assembly.h"

#include <gtest/gtest.h>

#include "failing_allocator.h"
#include "message_capture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace rirezeda;

namespace {

// Squares closed by their first point, drawn clockwise (as outer rings are
// stored) or counter-clockwise (as holes are).
std::vector<point> clockwise(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

std::vector<point> counter(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

linearring measured(std::vector<point> points) {
    linearring ring;
    ring.points = std::move(points);
    geometry_ring_measure(ring);
    return ring;
}

// "0: 1 2 | 3" for outer 0 with holes 1 and 2, then outer 3 alone.
std::string describe(const std::vector<ring_group>& groups) {
    std::string text;
    for (const ring_group& group : groups) {
        if (!text.empty()) {
            text += " | ";
        }
        text += std::to_string(group.outer);
        if (!group.holes.empty()) {
            text += ":";
            for (std::size_t hole : group.holes) {
                text += ' ';
                text += std::to_string(hole);
            }
        }
    }
    return text;
}

// Rings without area: points back and forth along one line.
std::vector<point> flat(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y1}, {0.5 * (x0 + x1), 0.5 * (y0 + y1)}, {x0, y0}};
}

struct grouping_case {
    const char* name;
    std::vector<std::vector<point>> rings;
    const char* groups;  // as `describe` writes them
};

}  // namespace

TEST(GeometryGroupRings, OuterRingsTakeTheHolesTheyHold) {
    const std::vector<grouping_case> cases = {
        {"one outer ring", {clockwise(0, 0, 10, 10)}, "0"},
        {"outer ring and two holes",
         {clockwise(0, 0, 10, 10), counter(1, 1, 2, 2), counter(5, 5, 6, 6)},
         "0: 1 2"},
        // Holes listed after both outers, the second outer's hole first.
        {"two outer rings each with a hole",
         {clockwise(0, 0, 10, 10), clockwise(20, 0, 30, 10), counter(21, 1, 22, 2), counter(1, 1, 2, 2)},
         "0: 3 | 1: 2"},
        // An island in a lake in an island: the inner hole belongs to the
        // island, the smallest outer ring holding it.
        {"nested islands",
         {clockwise(0, 0, 10, 10), counter(1, 1, 9, 9), clockwise(2, 2, 8, 8), counter(3, 3, 4, 4)},
         "0: 1 | 2: 3"},
        {"island listed before the lake that holds it",
         {clockwise(2, 2, 8, 8), counter(1, 1, 9, 9), clockwise(0, 0, 10, 10)},
         "0 | 2: 1"},
        // A hole touching its outer ring at a vertex is still inside: the
        // test takes a vertex off the outer's boundary.
        {"hole touching the outer ring at a vertex",
         {clockwise(0, 0, 10, 10), {{0, 5}, {5, 4}, {5, 6}, {0, 5}}},
         "0: 1"},
        // Orientation not to be trusted: containment alone decides.
        {"hole given clockwise", {clockwise(0, 0, 10, 10), clockwise(1, 1, 2, 2)}, "0: 1"},
        {"all rings counter-clockwise",
         {counter(0, 0, 10, 10), counter(1, 1, 2, 2), counter(20, 20, 30, 30), counter(2, 2, 8, 8),
          counter(3, 3, 4, 4)},
         "0: 1 3 | 2 | 4"},
        {"hole inside no outer ring", {clockwise(0, 0, 10, 10), counter(20, 20, 30, 30)}, "0 | 1"},
        {"outer ring listed inside its hole, all counter-clockwise",
         {counter(1, 1, 2, 2), counter(0, 0, 10, 10)},
         "1: 0"},
        // Rings without area are placed by containment alone: a hole of the
        // smallest outer ring around them, else a polygon of their own. They
        // hold nothing and do not make a hole clockwise.
        {"ring without area beside an outer ring", {clockwise(0, 0, 10, 10), flat(20, 20, 22, 22)}, "0 | 1"},
        {"ring without area listed before the outer ring it lies beside",
         {flat(20, 20, 22, 22), clockwise(0, 0, 10, 10), clockwise(30, 0, 40, 10)},
         "0 | 1 | 2"},
        {"ring without area inside an outer ring", {flat(1, 1, 3, 3), clockwise(0, 0, 10, 10)}, "1: 0"},
        {"ring without area alone", {flat(1, 1, 3, 3)}, "0"},
        {"rings without area only", {flat(1, 1, 3, 3), flat(1, 1, 4, 4)}, "0 | 1"},
        // In a lake the ring lies inside the outer ring all the same.
        {"ring without area in a lake",
         {clockwise(0, 0, 10, 10), counter(1, 1, 9, 9), flat(2, 2, 3, 3)},
         "0: 1 2"},
        {"ring without area on an island in a lake",
         {flat(3, 3, 4, 4), clockwise(0, 0, 10, 10), counter(1, 1, 9, 9), clockwise(2, 2, 8, 8)},
         "1: 2 | 3: 0"},
        // On the outer ring's boundary, not inside it: a wall of a box.
        {"ring without area along an outer ring's edge",
         {clockwise(0, 0, 10, 10), {{0, 0}, {0, 5}, {0, 10}, {0, 0}}},
         "0 | 1"},
        {"ring without area beside a hole drawn clockwise",
         {clockwise(0, 0, 10, 10), clockwise(1, 1, 2, 2), flat(5, 5, 6, 6)},
         "0: 1 2"},
        {"ring without area with counter-clockwise rings only",
         {counter(0, 0, 10, 10), counter(1, 1, 2, 2), flat(5, 5, 6, 6)},
         "0: 1 2"},
        // Rings that cross are neither inside nor outside each other.
        {"crossing rings", {clockwise(0, 0, 10, 10), counter(5, 5, 15, 15)}, "0 | 1"},
        // A copy of a ring is not inside it; of equal rings around a hole,
        // the one given first takes it.
        {"the same ring twice", {clockwise(0, 0, 10, 10), clockwise(0, 0, 10, 10)}, "0 | 1"},
        {"hole inside two copies of a ring",
         {counter(1, 1, 2, 2), clockwise(0, 0, 10, 10), clockwise(0, 0, 10, 10)},
         "1: 0 | 2"},
        {"no rings", {}, ""},
    };
    for (const grouping_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<linearring> rings;
        for (const std::vector<point>& points : c.rings) {
            rings.push_back(measured(points));
        }
        std::vector<ring_group> groups = {ring_group{7, {8}}};  // replaced, not added to
        ASSERT_TRUE(geometry_group_rings(rings, groups));
        EXPECT_EQ(c.groups, describe(groups));
    }
}

TEST(GeometryAssemblePolygons, MovesEachOuterRingFirstThenItsHoles) {
    std::vector<linearring> rings = {measured(counter(21, 1, 22, 2)), measured(clockwise(0, 0, 10, 10)),
                                     measured(counter(1, 1, 2, 2)), measured(clockwise(20, 0, 30, 10))};
    std::vector<geometry_polygon> polygons;
    ASSERT_TRUE(geometry_assemble_polygons(rings, polygons));
    EXPECT_TRUE(rings.empty());
    ASSERT_EQ(2u, polygons.size());
    ASSERT_EQ(2u, polygons[0].linearrings.size());
    EXPECT_EQ(0.0, polygons[0].linearrings[0].points[0].x);
    EXPECT_EQ(ORIENTATION_CLOCKWISE, polygons[0].linearrings[0].orientation);
    EXPECT_EQ(1.0, polygons[0].linearrings[1].points[0].x);
    EXPECT_EQ(ORIENTATION_COUNTERCLOCKWISE, polygons[0].linearrings[1].orientation);
    ASSERT_EQ(2u, polygons[1].linearrings.size());
    EXPECT_EQ(20.0, polygons[1].linearrings[0].points[0].x);
    EXPECT_EQ(21.0, polygons[1].linearrings[1].points[0].x);
    EXPECT_EQ(1.0, polygons[1].linearrings[1].area);
}

// Each allocation of the grouping and the assembly made to fail in turn:
// false, with no message and no out-of-memory mark (the caller reports
// the failure once, naming the record); then the whole result.
TEST(GeometryAssemblePolygons, FailedAllocationIsReturnedWithoutAMessage) {
    std::vector<linearring> given;
    for (std::size_t k = 0; k < 40; ++k) {  // enough rings for a tree of two levels
        const double x = 10.0 * double(k);
        given.push_back(measured(clockwise(x, 0, x + 8, 8)));
        given.push_back(measured(counter(x + 1, 1, x + 2, 2)));
    }
    given.push_back(measured(flat(-5, -5, -1, -1)));  // a polygon of its own
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        std::vector<linearring> rings = given;
        std::vector<geometry_polygon> polygons;
        varlo_out_of_memory_reset();
        const fixture::message_capture messages;
        bool assembled = false;
        bool failed = false;
        {
            const fixture::failing_allocation failure(n);
            assembled = geometry_assemble_polygons(rings, polygons);
            failed = failure.happened();
        }
        EXPECT_EQ("", messages.text());
        EXPECT_FALSE(varlo_out_of_memory_reported());
        EXPECT_EQ(!failed, assembled);
        if (!failed) {
            EXPECT_EQ(41u, polygons.size());
            break;
        }
    }
}

TEST(GeometryRingLocate, InsideOutsideAndOnTheBoundary) {
    const std::vector<point> square = clockwise(0, 0, 4, 4);
    const std::vector<point> notch = {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}, {0, 0}};  // a V cut from the top
    struct located {
        const std::vector<point>* ring;
        point p;
        ring_location where;
    };
    const std::vector<located> cases = {
        {&square, {2, 2}, RING_INSIDE},
        {&square, {5, 2}, RING_OUTSIDE},
        {&square, {-1, 4}, RING_OUTSIDE},   // level with the top edge
        {&square, {4, 1}, RING_BOUNDARY},   // on an edge
        {&square, {0, 4}, RING_BOUNDARY},   // a vertex
        {&notch, {2, 3}, RING_OUTSIDE},     // in the notch
        {&notch, {1, 2}, RING_INSIDE},      // the ray runs through the notch's vertex
        {&notch, {-1, 2}, RING_OUTSIDE},    // the ray crosses twice and touches the vertex
        {&notch, {3, 3}, RING_BOUNDARY},
    };
    for (const located& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ' ' << c.p.y);
        EXPECT_EQ(c.where, geometry_ring_locate(*c.ring, c.p));
    }
}

TEST(GeometryRingWithin, BoxFirstThenAVertexOffTheBoundary) {
    const std::vector<point> outer = clockwise(0, 0, 10, 10);
    EXPECT_TRUE(geometry_ring_within(counter(1, 1, 2, 2), outer));
    EXPECT_FALSE(geometry_ring_within(outer, counter(1, 1, 2, 2)));
    EXPECT_FALSE(geometry_ring_within(outer, outer));
    // Every vertex on the outer's boundary, the edges across its inside.
    EXPECT_TRUE(geometry_ring_within(std::vector<point>{{0, 5}, {5, 10}, {10, 5}, {5, 0}, {0, 5}}, outer));
    // Inside the box of an L-shaped ring but in its missing corner.
    const std::vector<point> ell = {{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}};
    EXPECT_FALSE(geometry_ring_within(counter(6, 6, 7, 7), ell));
    EXPECT_TRUE(geometry_ring_within(counter(6, 1, 7, 2), ell));
}

TEST(GeometryRingIsOpen, LastPointAgainstTheFirst) {
    EXPECT_FALSE(geometry_ring_is_open(std::vector<point>{}));
    EXPECT_FALSE(geometry_ring_is_open(std::vector<point>{{1, 1}}));
    EXPECT_FALSE(geometry_ring_is_open(clockwise(0, 0, 1, 1)));
    EXPECT_TRUE(geometry_ring_is_open(std::vector<point>{{0, 0}, {0, 1}, {1, 1}}));
    EXPECT_FALSE(geometry_ring_is_open(std::vector<point>{{0.0, 0}, {1, 1}, {-0.0, 0}}));
}

// Enough rings for the grouping to look rings up by their boxes, laid out
// as a 12 by 12 grid and as a thin strip of 3,000 cells. In each cell an
// outer ring holds a hole and a ring without area (the holes listed first,
// in reverse, the rings without area last); a frame around all the cells
// holds them in its lake. Two rings without area lie outside every cell:
// one in the lake between the cells, a hole of the frame, one beside the
// frame, a polygon of its own. Every hole must find its
// own outer ring, by orientation and, with every ring with area drawn
// counter-clockwise, by containment alone.
TEST(GeometryGroupRings, ManyRingsFindTheirHoldersByTheirBoxes) {
    struct layout {
        std::size_t columns;
        std::size_t rows;
    };
    for (const layout shape : {layout{12, 12}, layout{3000, 1}}) {
        for (const bool oriented : {true, false}) {
            SCOPED_TRACE(testing::Message() << shape.columns << " by " << shape.rows
                                            << (oriented ? ", oriented" : ", all counter-clockwise"));
            const std::size_t cells = shape.columns * shape.rows;
            const auto corner = [&](std::size_t cell) {
                return point{10.0 * double(cell % shape.columns) + 1, 10.0 * double(cell / shape.columns) + 1};
            };
            std::vector<linearring> rings;
            // Rings 0 .. cells-1: the hole of cell cells-1-k; then the outer
            // rings; then the rings without area.
            for (std::size_t k = 0; k < cells; ++k) {
                const point at = corner(cells - 1 - k);
                rings.push_back(measured(counter(at.x + 2, at.y + 2, at.x + 6, at.y + 6)));
            }
            for (std::size_t cell = 0; cell < cells; ++cell) {
                const point at = corner(cell);
                rings.push_back(measured(oriented ? clockwise(at.x, at.y, at.x + 8, at.y + 8)
                                                  : counter(at.x, at.y, at.x + 8, at.y + 8)));
            }
            for (std::size_t cell = 0; cell < cells; ++cell) {
                const point at = corner(cell);
                rings.push_back(measured(flat(at.x + 6.5, at.y + 6.5, at.x + 7.5, at.y + 7.5)));
            }
            const double width = 10.0 * double(shape.columns);
            const double height = 10.0 * double(shape.rows);
            const std::size_t frame = rings.size();
            rings.push_back(measured(oriented ? clockwise(-20, -20, width + 20, height + 20)
                                              : counter(-20, -20, width + 20, height + 20)));
            rings.push_back(measured(counter(-10, -10, width + 10, height + 10)));
            rings.push_back(measured(flat(-5, -5, -2, -2)));
            rings.push_back(measured(flat(-30, -30, -25, -25)));

            std::vector<ring_group> groups;
            ASSERT_TRUE(geometry_group_rings(rings, groups));
            ASSERT_EQ(cells + 2, groups.size());
            for (std::size_t cell = 0; cell < cells; ++cell) {
                EXPECT_EQ(cells + cell, groups[cell].outer);
                EXPECT_EQ((std::vector<std::size_t>{cells - 1 - cell, 2 * cells + cell}), groups[cell].holes)
                    << cell;
            }
            EXPECT_EQ(frame, groups[cells].outer);
            EXPECT_EQ((std::vector<std::size_t>{frame + 1, frame + 2}), groups[cells].holes);
            EXPECT_EQ(frame + 3, groups[cells + 1].outer);
            EXPECT_TRUE(groups[cells + 1].holes.empty());
        }
    }
}

// A ring of many points asked about many times is looked up by bands of
// its edges: the grouping must agree with the plain walk over every edge
// (geometry_ring_within). A star of 512 points, and 400 small squares
// strewn over its box: each one inside is a hole, drawn counter-clockwise;
// each one outside an island of its own, drawn clockwise. Squares share
// heights with the star's vertices, so band edges are crossed.
TEST(GeometryGroupRings, LongRingsAgreeWithTheWalkOverEveryEdge) {
    constexpr std::size_t TIPS = 256;
    const double pi = std::acos(-1.0);
    std::vector<point> star;
    for (std::size_t k = 0; k <= 2 * TIPS; ++k) {
        const double angle = -pi * double(k % (2 * TIPS)) / double(TIPS);  // clockwise
        const double radius = k % 2 == 0 ? 100.0 : 60.0;
        star.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    std::vector<linearring> rings = {measured(star)};
    std::vector<std::size_t> holes;
    std::vector<std::size_t> islands;
    for (std::size_t k = 0; k < 400; ++k) {
        const double x = -100 + double((k * 37) % 200) + 0.25;
        const double y = star[k % star.size()].y;
        if (geometry_ring_within(counter(x, y, x + 0.5, y + 0.5), star)) {
            holes.push_back(rings.size());
            rings.push_back(measured(counter(x, y, x + 0.5, y + 0.5)));
        } else if (!geometry_ring_within(clockwise(x, y, x + 0.5, y + 0.5), star) &&
                   geometry_ring_locate(star, {x, y}) == RING_OUTSIDE) {
            islands.push_back(rings.size());
            rings.push_back(measured(clockwise(x, y, x + 0.5, y + 0.5)));
        }
    }
    ASSERT_GT(holes.size(), 50u);
    ASSERT_GT(islands.size(), 50u);
    std::vector<ring_group> groups;
    ASSERT_TRUE(geometry_group_rings(rings, groups));
    ASSERT_EQ(1 + islands.size(), groups.size());
    EXPECT_EQ(0u, groups[0].outer);
    EXPECT_EQ(holes, groups[0].holes);
    for (std::size_t k = 0; k < islands.size(); ++k) {
        EXPECT_EQ(islands[k], groups[k + 1].outer);
        EXPECT_TRUE(groups[k + 1].holes.empty());
    }
}

#include "shape_families.h"

#include <utility>

namespace fixture {

namespace {

// Coordinates whose shortest text has all 17 digits, where a rounded one
// would show: a grid moved by thirds and sevenths.
xy at(double x, double y)
{
    return {x + 1.0 / 3, y - 1.0 / 7};
}

// A clockwise rectangle (an outer ring) or a counter-clockwise one (a hole).
std::vector<xy> clockwise(double x0, double y0, double x1, double y1)
{
    return {at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0), at(x0, y0)};
}

std::vector<xy> counter(double x0, double y0, double x1, double y1)
{
    return {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at(x0, y0)};
}

// A ring without area from a to b: a wall of a box seen from above, or a
// sliver. Its terms of area cancel exactly.
std::vector<xy> flat(double x0, double y0, double x1, double y1)
{
    return {at(x0, y0), at(x1, y1), at(x1, y1), at(x0, y0), at(x0, y0)};
}

// Z and M values that the geometry must not carry; a ring's closing point
// gets the values of its first, as a real file has them.
shape measured(shape s)
{
    for (const xy& p : s.points) {
        s.z.push_back(1000.5 + p.x - p.y);
        s.m.push_back(-p.x);
    }
    return s;
}

}  // namespace

shp_layout shape_family(std::int32_t type)
{
    const std::int32_t plain = type == 31 ? 31 : type % 10;
    std::vector<shape> shapes;
    switch (plain) {
    case 1:
        shapes = {shape_of(type, {}, {at(-179.9, 89.9)}), shape_of(type, {}, {{0.1, -0.0}}),
                  shape_of(type, {}, {{123456789.123456789, 5e-324}})};
        break;
    case 8:
        shapes = {shape_of(type, {}, {at(0, 0), at(1, 1), at(-73.985656, 40.748433)}),
                  shape_of(type, {}, {at(5, 5)})};
        break;
    case 3:
        shapes = {shape_of(type, {0}, {at(0, 0), at(1, 0), at(1, 1)}),
                  shape_of(type, {0, 2, 5},
                           {at(0, 0), at(1, 0.25), at(5, 5), at(6, -7.125), at(8, 8), at(9, 9), at(9, 10)})};
        break;
    case 5:
        shapes = {
            shape_of(type, {0}, clockwise(0, 0, 10, 10)),
            // Outer ring with two holes, one listed before it.
            shape_of(type, {0, 5, 10},
                     joined({counter(2, 2, 3, 3), clockwise(0, 0, 10, 10), counter(5, 5, 8, 8)})),
            // Two outer rings, each with a hole.
            shape_of(type, {0, 5, 10, 15},
                     joined({clockwise(0, 0, 10, 10), clockwise(20, 0, 30, 10), counter(22, 2, 28, 8),
                             counter(2, 2, 8, 8)})),
            // An island in the lake of an island.
            shape_of(type, {0, 5, 10},
                     joined({clockwise(0, 0, 10, 10), counter(1, 1, 9, 9), clockwise(2, 2, 8, 8)})),
            // Slivers: one beside both outer rings, listed first, a polygon
            // of its own; one inside the second, its hole.
            shape_of(type, {0, 5, 10, 15},
                     joined({flat(40, 0, 42, 0), clockwise(0, 0, 10, 10), clockwise(20, 0, 30, 10),
                             flat(22, 5, 24, 5)})),
        };
        break;
    case 31: {
        shape strip_and_rings = shape_of(type, {0, 4, 9, 14},
                                         joined({{at(30, 30), at(31, 30), at(30, 31), at(31, 31)},
                                                 clockwise(0, 0, 10, 10),
                                                 counter(2, 2, 3, 3),
                                                 clockwise(20, 20, 25, 25)}));
        strip_and_rings.part_types = {0, 2, 3, 2};
        shape fan = shape_of(type, {0}, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
        fan.part_types = {1};
        shape first_ring = shape_of(type, {0, 5}, joined({clockwise(0, 0, 10, 10), counter(2, 2, 3, 3)}));
        first_ring.part_types = {4, 5};
        // A cube of six outer rings: the floor clockwise seen from above,
        // the top counter-clockwise, and four walls without area.
        shape cube = shape_of(type, {0, 5, 10, 15, 20, 25},
                              joined({clockwise(0, 0, 1, 1), counter(0, 0, 1, 1), flat(0, 0, 1, 0),
                                      flat(1, 0, 1, 1), flat(1, 1, 0, 1), flat(0, 1, 0, 0)}));
        cube.part_types = {2, 2, 2, 2, 2, 2};
        shapes = {strip_and_rings, fan, first_ring, cube};
        break;
    }
    }
    shapes.insert(shapes.begin() + 1, shape{});
    shp_layout layout;
    layout.shape_type = type;
    for (shape& s : shapes) layout.shapes.push_back(type == plain && type != 31 ? s : measured(s));
    return layout;
}

}  // namespace fixture

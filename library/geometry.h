// The in-memory shapes: geometry types and their names, points, line
// strings, multipoints, polygons made of linear rings with their signed
// area and orientation. A geometry owns its whole tree.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace rirezeda {

enum geometry_type : std::int32_t {
    GEOMETRY_NULL = 0,
    GEOMETRY_POINT = 1,
    GEOMETRY_LINESTRING = 2,
    GEOMETRY_POLYGON = 3,
    GEOMETRY_MULTIPOINT = 4,
    GEOMETRY_MULTILINESTRING = 5,
    GEOMETRY_MULTIPOLYGON = 6,
    GEOMETRY_GEOMETRYCOLLECTION = 7,
};

// Type names by code; also the Well-Known Text keywords.
extern const char GEOMETRY_TYPES[8][20];

enum orientation : std::int32_t {
    ORIENTATION_NONE = 0,              // area zero (or not a number)
    ORIENTATION_CLOCKWISE = 1,         // signed area negative
    ORIENTATION_COUNTERCLOCKWISE = 2,  // signed area positive
};

struct point {
    double x;
    double y;
};

struct linearring {
    std::vector<point> points;  // the closing point included, as stored
    std::int32_t orientation = ORIENTATION_NONE;
    double area = 0.0;          // magnitude of the signed area
};

struct geometry_point {
    rirezeda::point point{};
};

struct geometry_linestring {
    std::vector<rirezeda::point> points;
};

struct geometry_multipoint {
    std::vector<rirezeda::point> points;
};

struct geometry_polygon {
    std::vector<linearring> linearrings;  // from the reader's grouping: outer ring first, then its holes
};

struct geometry_multilinestring {
    std::vector<geometry_linestring> linestrings;
};

struct geometry_multipolygon {
    std::vector<geometry_polygon> polygons;
};

using geometry_body = std::variant<std::monostate, geometry_point, geometry_linestring,
                                   geometry_polygon, geometry_multipoint, geometry_multilinestring,
                                   geometry_multipolygon>;

struct geometry {
    std::int32_t type = GEOMETRY_NULL;
    geometry_body body;  // monostate for NULL and the types never built
    double mbr_minx = 0.0;  // bounding box as stored; filled for line
    double mbr_miny = 0.0;  // strings, polygons, multipoints and their multi forms only
    double mbr_maxx = 0.0;
    double mbr_maxy = 0.0;
};

// Returns a new geometry of `type` with an empty body, or null when memory
// runs out (no message). Released with geometry_free.
geometry* geometry_init(std::int32_t type);

// Releases the geometry and all it owns; nothing for null.
void geometry_free(geometry* g);

// Half the sum of x[i]*y[i+1] - x[i+1]*y[i] over consecutive stored points:
// positive counter-clockwise, negative clockwise, 0 below two points. No
// closing edge is added; a closed ring repeats its first point.
double geometry_linearring_area(const linearring* ring);

// Orientation code of a signed area.
std::int32_t geometry_orientation(double signed_area);

// Prints the geometry on standard output; `level` adds rings (1), points of
// line strings (2) and points of rings (3). A multi line string prints each
// member as a line string, a multipolygon each member as a polygon.
void geometry_dump(const geometry* g, std::int32_t level);

}  // namespace rirezeda

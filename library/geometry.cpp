/*
 * Builds empty geometries for a type code and prints geometries for inspection. geometry_init
 * pairs the code with the matching variant alternative. geometry_linearring_area and
 * geometry_orientation give a ring's signed area and its sign code. geometry_dump picks a branch
 * by type code and passes line strings and polygons, alone or as members of multi forms, to
 * helpers that print counts and, depending on level, the rings and points beneath. A multipoint, a
 * null geometry and a collection print through the unknown branch with their type name.
 */
#include "geometry.h"

#include <cstdio>
#include <new>
#include <string>

namespace rirezeda {

// Indexed by type code 0 to 7; each name fits in 20 bytes with its NUL.
const char GEOMETRY_TYPES[8][20] = {
    "NULL",       "POINT",           "LINESTRING",   "POLYGON",
    "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION",
};

namespace {

const char* _plural(std::size_t count) {
    // Counts 0 and 1 take no suffix: "0 point", "1 point", "2 points".
    return count == 0 || count == 1 ? "" : "s";
}

const char* _orientation_label(std::int32_t orientation) {
    // Each ring line starts with "+" (clockwise), "-" (counterclockwise), "=" (no orientation) or
    // "*" (any other stored value).
    switch (orientation) {
    case ORIENTATION_CLOCKWISE:
        return "+";
    case ORIENTATION_COUNTERCLOCKWISE:
        return "-";
    case ORIENTATION_NONE:
        return "=";
    default:
        return "*";
    }
}

void _dump_points(const std::vector<point>& points, const char* indent) {
    int i = 0;
    for (const point& p : points) {
        // Numbering restarts at 0 on each call, so every ring or line string numbers its own
        // points.
        std::printf("%sPOINT %5i: %12.6f, %12.6f\n", indent, i++, p.x, p.y);
    }
}

// The body that matches the type code, so that builders can fill it in.
geometry_body _empty_body(std::int32_t type) {
    // NULL, GEOMETRYCOLLECTION and codes outside the enum get monostate.
    switch (type) {
    case GEOMETRY_POINT:
        return geometry_point{};
    case GEOMETRY_LINESTRING:
        return geometry_linestring{};
    case GEOMETRY_POLYGON:
        return geometry_polygon{};
    case GEOMETRY_MULTIPOINT:
        return geometry_multipoint{};
    case GEOMETRY_MULTILINESTRING:
        return geometry_multilinestring{};
    case GEOMETRY_MULTIPOLYGON:
        return geometry_multipolygon{};
    default:
        return std::monostate{};
    }
}

void _dump_linestring(const std::vector<point>& points, std::int32_t level, const char* indent) {
    std::printf("%sLINESTRING: %5i point%s\n", indent, static_cast<int>(points.size()), _plural(points.size()));
    // Points are listed from level 2 on, two spaces deeper than the line string's header.
    if (level >= 2) {
        const std::string deeper = std::string(indent) + "  ";
        _dump_points(points, deeper.c_str());
    }
}

void _dump_polygon(const std::vector<linearring>& rings, std::int32_t level, const char* indent) {
    std::printf("%sPOLYGON: %5i linearring%s\n", indent, static_cast<int>(rings.size()), _plural(rings.size()));
    // Rings are listed from level 1 on, two spaces in after their orientation mark; their points
    // appear from level 3 on, four spaces in.
    if (level >= 1) {
        const std::string deeper = std::string(indent) + "    ";
        int i = 0;
        for (const linearring& ring : rings) {
            std::printf("%s  %sLINEARRING %5i: %5i point%s, %12.6f area\n", indent,
                        _orientation_label(ring.orientation), i++, static_cast<int>(ring.points.size()),
                        _plural(ring.points.size()), ring.area);
            if (level >= 3) {
                _dump_points(ring.points, deeper.c_str());
            }
        }
    }
}

}  // namespace

geometry* geometry_init(std::int32_t type) {
    auto* g = new (std::nothrow) geometry;
    if (g == nullptr) {
        return nullptr;
    }
    g->type = type;
    g->body = _empty_body(type);  // empty vectors: nothing allocated
    return g;
}

void geometry_free(geometry* g) {
    delete g;
}

double geometry_linearring_area(const linearring* ring) {
    // Example: a closed unit square (0,0),(1,0),(1,1),(0,1),(0,0) gives the terms 0, 1, 1 and 0, a
    // sum of 2 and an area of 1, which is counterclockwise.
    if (ring == nullptr || ring->points.size() < 2) {
        return 0.0;
    }
    const std::vector<point>& p = ring->points;
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        sum += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    }
    return 0.5 * sum;
}

std::int32_t geometry_orientation(double signed_area) {
    // NaN fails both comparisons and so gets ORIENTATION_NONE.
    if (signed_area < 0.0) {
        return ORIENTATION_CLOCKWISE;
    }
    if (signed_area > 0.0) {
        return ORIENTATION_COUNTERCLOCKWISE;
    }
    return ORIENTATION_NONE;
}

void geometry_dump(const geometry* g, std::int32_t level) {
    if (g == nullptr) {
        std::fprintf(stderr, "No geometry specified!\n");
        return;
    }
    // A body that does not match its type code dumps as empty.
    if (g->type == GEOMETRY_POINT) {
        const auto* body = std::get_if<geometry_point>(&g->body);
        // A point type with a mismatched body prints as 0.000000, 0.000000.
        const point p = body != nullptr ? body->point : point{};
        std::printf("POINT: %12.6f, %12.6f\n", p.x, p.y);
    } else if (g->type == GEOMETRY_LINESTRING) {
        const auto* body = std::get_if<geometry_linestring>(&g->body);
        _dump_linestring(body != nullptr ? body->points : std::vector<point>{}, level, "");
    } else if (g->type == GEOMETRY_POLYGON) {
        const auto* body = std::get_if<geometry_polygon>(&g->body);
        _dump_polygon(body != nullptr ? body->linearrings : std::vector<linearring>{}, level, "");
    } else if (g->type == GEOMETRY_MULTILINESTRING) {
        const auto* body = std::get_if<geometry_multilinestring>(&g->body);
        // A mismatched body prints a count of 0 and no members; members are indented two spaces.
        const std::size_t count = body != nullptr ? body->linestrings.size() : 0;
        std::printf("MULTILINESTRING: %5i linestring%s\n", static_cast<int>(count), _plural(count));
        if (body != nullptr) {
            for (const geometry_linestring& member : body->linestrings) {
                _dump_linestring(member.points, level, "  ");
            }
        }
    } else if (g->type == GEOMETRY_MULTIPOLYGON) {
        const auto* body = std::get_if<geometry_multipolygon>(&g->body);
        const std::size_t count = body != nullptr ? body->polygons.size() : 0;
        std::printf("MULTIPOLYGON: %5i polygon%s\n", static_cast<int>(count), _plural(count));
        if (body != nullptr) {
            for (const geometry_polygon& member : body->polygons) {
                _dump_polygon(member.linearrings, level, "  ");
            }
        }
    } else {
        // The unsigned cast turns negative codes into large values, so the single `<= 7` test
        // keeps them out of the table. Example: type 4 prints "MULTIPOINT".
        const auto code = static_cast<std::uint32_t>(g->type);
        std::printf("UNKNOWN: Uknown object: Type %i: %s.\n", g->type,
                    code <= 7 ? GEOMETRY_TYPES[code] : "object type out of range");
    }
}

}  // namespace rirezeda

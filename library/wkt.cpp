/*
 * Writes a geometry as Well-Known Text in two forms, each appended to `out` and rolled back to its
 * old size on bad_alloc. wkt_write uses fixed_format with six decimals and writes bodies only for
 * POINT, LINESTRING and POLYGON; any other type becomes its keyword around "...". wkt_write_exact
 * writes each double in its shortest round-trip form through std::to_chars. It covers the six
 * point, line and polygon types, single and multi, and writes "GEOMETRYCOLLECTION EMPTY" for
 * anything it does not write. Before a point list, both forms reserve capacity for the whole list,
 * estimated from a typical point width.
 */
#include "wkt.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "fixed.h"
#include "message.h"

namespace rirezeda {

namespace {

constexpr int WKT_DECIMALS = 6;

// Two coordinates, the space between them and a separator; numbers beyond
// the usual width take the slow way through a second append.
using point_text = std::array<char, 2 * FIXED_MAX + 4>;

// Formats the point into a stack buffer and appends it with one call, so the string grows once per
// point.
void _write_point(std::string& out, const point& p, std::string_view separator) {
    point_text text;
    char* cursor = text.data();
    // fixed_format returns the number of characters it wrote, which moves the cursor past the x
    // coordinate.
    cursor += fixed_format(cursor, p.x, WKT_DECIMALS, true);
    *cursor++ = ' ';
    cursor += fixed_format(cursor, p.y, WKT_DECIMALS, true);
    std::memcpy(cursor, separator.data(), separator.size());
    cursor += separator.size();
    out.append(text.data(), static_cast<std::size_t>(cursor - text.data()));
}

// Grows the string geometrically ahead of a list, so that appending the
// points one by one does not reallocate at every few points.
void _reserve_for(std::string& out, std::size_t points) {
    // The factor of two keeps growth geometric. For example, size 10, capacity 40 and 1 point want
    // 44, so 80 is reserved. Size 10, capacity 15 and 100 points want 3212, so 3212 is reserved.
    constexpr std::size_t TYPICAL_POINT = 32;  // "-1234567.123456 -1234567.123456,  "
    const std::size_t wanted = out.size() + points * TYPICAL_POINT + 2;
    if (wanted > out.capacity()) {
        out.reserve(wanted > 2 * out.capacity() ? wanted : 2 * out.capacity());
    }
}

void _write_point_list(std::string& out, std::span<const point> points) {
    if (points.empty()) {
        return;
    }
    // Every point but the last gets the ",  " separator, so the list has none after its final
    // point. An empty list writes nothing.
    for (const point& p : points.first(points.size() - 1)) {
        _write_point(out, p, ",  ");
    }
    _write_point(out, points.back(), "");
}

void _write_geometry(const geometry* g, std::string& out) {
    const auto code = static_cast<std::uint32_t>(g->type);
    // Only codes 0 to 7 are ever built; others get a keyword that no reader
    // mistakes for a shape.
    out.append(code <= 7 ? GEOMETRY_TYPES[code] : "UNKNOWN");
    out.push_back('(');
    // A body that does not match its type code writes as empty.
    if (g->type == GEOMETRY_POINT) {
        if (const auto* body = std::get_if<geometry_point>(&g->body)) {
            _write_point(out, body->point, "");
        }
    } else if (g->type == GEOMETRY_LINESTRING) {
        if (const auto* body = std::get_if<geometry_linestring>(&g->body)) {
            _reserve_for(out, body->points.size());
            _write_point_list(out, body->points);
        }
    } else if (g->type == GEOMETRY_POLYGON) {
        if (const auto* body = std::get_if<geometry_polygon>(&g->body)) {
            std::size_t total = 0;
            for (const linearring& ring : body->linearrings) {
                // Each ring counts one extra point to cover its parentheses and the ", " between
                // rings.
                total += ring.points.size() + 1;
            }
            _reserve_for(out, total);
            bool first = true;
            for (const linearring& ring : body->linearrings) {
                if (!first) {
                    out.append(", ");
                }
                first = false;
                out.push_back('(');
                _write_point_list(out, ring.points);
                out.push_back(')');
            }
        }
    } else {
        // Types other than the three above keep their keyword, then "(...)" stands for the body.
        out.append("...");
    }
    out.push_back(')');
}

// ---- the exact form -------------------------------------------------------

// Each double at most 24 characters in its shortest round-trip form
// ("-2.2250738585072014e-308"); two of them, a space and a separator.
using exact_point_text = std::array<char, 64>;
constexpr std::size_t TYPICAL_EXACT_POINT = 40;  // "-123.45678901234567 45.678901234567891, "

char* _exact_number(char* cursor, char* end, double value) {
    // to_chars without a format or precision gives the shortest text that reads back to the same
    // double. The returned pointer marks the end of what was written.
    return std::to_chars(cursor, end, value).ptr;
}

void _exact_point(std::string& out, const point& p, std::string_view separator) {
    // 64 bytes hold two 24-character numbers, the space and a separator of up to 2 characters: 51
    // bytes at most.
    exact_point_text text;
    char* const end = text.data() + text.size();
    char* cursor = _exact_number(text.data(), end, p.x);
    *cursor++ = ' ';
    cursor = _exact_number(cursor, end, p.y);
    std::memcpy(cursor, separator.data(), separator.size());
    cursor += separator.size();
    out.append(text.data(), static_cast<std::size_t>(cursor - text.data()));
}

// "x y, x y, x y" in parentheses.
void _exact_point_list(std::string& out, std::span<const point> points) {
    out.push_back('(');
    if (!points.empty()) {
        for (const point& p : points.first(points.size() - 1)) {
            _exact_point(out, p, ", ");
        }
        // The last point takes no separator. An empty span still writes "()".
        _exact_point(out, points.back(), "");
    }
    out.push_back(')');
}

// "((ring), (ring))"
void _exact_rings(std::string& out, const std::vector<linearring>& rings) {
    out.push_back('(');
    bool first = true;
    for (const linearring& ring : rings) {
        if (!first) {
            out.append(", ");
        }
        first = false;
        _exact_point_list(out, ring.points);
    }
    out.push_back(')');
}

std::size_t _ring_points(const std::vector<linearring>& rings) {
    std::size_t total = 0;
    for (const linearring& ring : rings) {
        // Each ring adds one point's worth of room for its parentheses and the separator before
        // the next ring.
        total += ring.points.size() + 1;
    }
    return total;
}

void _exact_reserve(std::string& out, std::size_t points) {
    // The 32 extra bytes cover the keyword and the closing parentheses. As in _reserve_for, at
    // least double the capacity is reserved, so growth stays geometric.
    const std::size_t wanted = out.size() + points * TYPICAL_EXACT_POINT + 32;
    if (wanted > out.capacity()) {
        out.reserve(wanted > 2 * out.capacity() ? wanted : 2 * out.capacity());
    }
}

// False for a geometry that the exact form writes as an empty collection: a
// NULL shape, a body that does not match its type, or nothing in it.
bool _exact_geometry(const geometry* g, std::string& out) {
    switch (g->type) {
    case GEOMETRY_POINT:
        if (const auto* body = std::get_if<geometry_point>(&g->body)) {
            out.append("POINT(");
            // ")" is passed as the separator, so the closing parenthesis goes out in the same
            // append as the point.
            _exact_point(out, body->point, ")");
            return true;
        }
        return false;
    case GEOMETRY_LINESTRING:
        if (const auto* body = std::get_if<geometry_linestring>(&g->body); body && !body->points.empty()) {
            _exact_reserve(out, body->points.size());
            out.append("LINESTRING");
            _exact_point_list(out, body->points);
            return true;
        }
        return false;
    case GEOMETRY_MULTIPOINT:
        if (const auto* body = std::get_if<geometry_multipoint>(&g->body); body && !body->points.empty()) {
            _exact_reserve(out, body->points.size());
            out.append("MULTIPOINT");
            // A multipoint is written as one flat list, "MULTIPOINT(x y, x y)", without
            // parentheses around each point.
            _exact_point_list(out, body->points);
            return true;
        }
        return false;
    case GEOMETRY_MULTILINESTRING:
        if (const auto* body = std::get_if<geometry_multilinestring>(&g->body); body && !body->linestrings.empty()) {
            std::size_t total = 0;
            for (const geometry_linestring& line : body->linestrings) {
                total += line.points.size() + 1;
            }
            _exact_reserve(out, total);
            out.append("MULTILINESTRING(");
            bool first = true;
            for (const geometry_linestring& line : body->linestrings) {
                if (!first) {
                    out.append(", ");
                }
                first = false;
                _exact_point_list(out, line.points);
            }
            out.push_back(')');
            return true;
        }
        return false;
    case GEOMETRY_POLYGON:
        if (const auto* body = std::get_if<geometry_polygon>(&g->body); body && !body->linearrings.empty()) {
            _exact_reserve(out, _ring_points(body->linearrings));
            out.append("POLYGON");
            _exact_rings(out, body->linearrings);
            return true;
        }
        return false;
    case GEOMETRY_MULTIPOLYGON:
        if (const auto* body = std::get_if<geometry_multipolygon>(&g->body); body && !body->polygons.empty()) {
            std::size_t total = 0;
            for (const geometry_polygon& polygon : body->polygons) {
                // Each polygon adds one more point's worth of room for its own parentheses.
                total += _ring_points(polygon.linearrings) + 1;
            }
            _exact_reserve(out, total);
            out.append("MULTIPOLYGON(");
            bool first = true;
            for (const geometry_polygon& polygon : body->polygons) {
                if (!first) {
                    out.append(", ");
                }
                first = false;
                _exact_rings(out, polygon.linearrings);
            }
            out.push_back(')');
            return true;
        }
        return false;
    // NULL shapes and any type code outside the six above fall here, and wkt_write_exact turns
    // them into the empty collection.
    default:
        return false;
    }
}

}  // namespace

bool wkt_write(const geometry* g, std::string& out) {
    if (g == nullptr) {
        // A null geometry appends nothing and counts as success.
        return true;
    }
    const std::size_t before = out.size();
    try {
        _write_geometry(g, out);
    } catch (const std::bad_alloc&) {
        // Cuts off whatever was appended before the allocation failed, so the caller never sees
        // half a geometry. This form reports through stderr directly, while the exact form uses
        // varlo_message.
        out.resize(before);
        std::fprintf(stderr, "WKT: Out of memory\n");
        return false;
    }
    return true;
}

bool wkt_write_exact(const geometry* g, std::string& out) {
    if (g == nullptr) {
        return true;
    }
    const std::size_t before = out.size();
    try {
        if (!_exact_geometry(g, out)) {
            out.resize(before);
            // The empty collection stands in for NULL shapes, bodies that do not match their type
            // code, and empty lists.
            out.append("GEOMETRYCOLLECTION EMPTY");
        }
    } catch (const std::bad_alloc&) {
        out.resize(before);
        varlo_message("WKT", "Out of memory\n");
        return false;
    }
    return true;
}

}  // namespace rirezeda

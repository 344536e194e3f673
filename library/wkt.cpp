#include "wkt.h"

#include <array>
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

void _write_point(std::string& out, const point& p, std::string_view separator) {
    point_text text;
    char* cursor = text.data();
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
        out.append("...");
    }
    out.push_back(')');
}

}  // namespace

bool wkt_write(const geometry* g, std::string& out) {
    if (g == nullptr) {
        return true;
    }
    const std::size_t before = out.size();
    try {
        _write_geometry(g, out);
    } catch (const std::bad_alloc&) {
        out.resize(before);
        varlo_out_of_memory("WKT", "Out of memory\n");
        return false;
    }
    return true;
}

// Placeholder until the exact writer lands: the default text.
bool wkt_write_exact(const geometry* g, std::string& out) {
    return wkt_write(g, out);
}

}  // namespace rirezeda

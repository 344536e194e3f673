#include "shp_decode.h"

#include <cmath>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "geometry_assembly.h"
#include "message.h"
#include "sh_header.h"

namespace rirezeda {

namespace {

enum multipatch_part : std::int32_t {
    MULTIPATCH_TRIANGLE_STRIP = 0,
    MULTIPATCH_TRIANGLE_FAN = 1,
    MULTIPATCH_OUTER_RING = 2,
    MULTIPATCH_INNER_RING = 3,
    MULTIPATCH_FIRST_RING = 4,
    MULTIPATCH_RING = 5,
};

bool _shp_has_z(std::uint32_t type) {
    return type == SHP_POINTZ || type == SHP_POLYLINEZ || type == SHP_POLYGONZ || type == SHP_MULTIPOINTZ ||
           type == SHP_MULTIPATCH;
}

// Servers store neither an infinity nor a NaN: one such coordinate makes
// the whole shape empty, with a warning.
bool _shp_all_finite(const shp* reader, const char* kind, std::span<const point> points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            varlo_message("SHP",
                          "Record %i: %s point %zu has a coordinate that is not finite (%g %g); read as an empty "
                          "shape\n",
                          _shp_record_named(reader), kind, i, points[i].x, points[i].y);
            return false;
        }
    }
    return true;
}

geometry_owner _shp_nothing_left(const shp* reader, const char* kind, const char* what) {
    varlo_message("SHP", "Record %i: %s holds no %s that a server can store; read as an empty shape\n",
                  _shp_record_named(reader), kind, what);
    return geometry_owner(geometry_init(GEOMETRY_NULL));
}

geometry_owner _shp_all_point(shp* reader, std::uint32_t type, bytes body) {
    const char* kind = shp_type_name(type);
    geometry_owner g = _shp_read_point(reader, kind, body, _shp_has_z(type));
    if (g && !_shp_all_finite(reader, kind, std::span<const point>(&std::get<geometry_point>(g->body).point, 1))) {
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    }
    return g;
}

geometry_owner _shp_all_multipoint(shp* reader, std::uint32_t type, bytes body) {
    const char* kind = shp_type_name(type);
    geometry_owner g = _shp_read_multipoint(reader, kind, body, _shp_has_z(type));
    if (!g) {
        return g;
    }
    const std::vector<point>& points = std::get<geometry_multipoint>(g->body).points;
    if (points.empty()) {
        return _shp_nothing_left(reader, kind, "point");
    }
    if (!_shp_all_finite(reader, kind, points)) {
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    }
    return g;
}

// The points of one part, from the record's points.
std::span<const point> _shp_part_points(const std::vector<point>& points, const parts_view& view, std::size_t part) {
    return std::span<const point>(points).subspan(view.start(part), view.end(part) - view.start(part));
}

// Reads the parts record of `kind` and its points; false after a message
// (corrupt) or, with `points` empty, for a shape to be read as empty.
bool _shp_all_parts(shp* reader, const char* kind, bytes body, parts_layout layout, parts_view& view,
                    std::vector<point>& points, bool& empty) {
    empty = false;
    if (!_shp_read_parts(reader, kind, body, view, layout) || !_shp_check_points_in_parts(reader, kind, view)) {
        return false;
    }
    _shp_read_points(points, view.points, view.point_count);
    empty = !_shp_all_finite(reader, kind, points);
    return true;
}

geometry_owner _shp_all_polyline(shp* reader, std::uint32_t type, bytes body) {
    const char* kind = shp_type_name(type);
    parts_view view;
    std::vector<point> points;
    bool empty = false;
    if (!_shp_all_parts(reader, kind, body, {false, _shp_has_z(type)}, view, points, empty)) {
        return nullptr;
    }
    if (empty) {
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    }
    std::vector<geometry_linestring> lines;
    lines.reserve(view.part_count);
    for (std::size_t i = 0; i < view.part_count; ++i) {
        const std::size_t first = view.start(i);
        const std::size_t end = view.end(i);
        if (end - first < 2) {
            varlo_message("SHP", "Record %i: %s part %zu holds %zu point%s, a line needs 2; part left out\n",
                          _shp_record_named(reader), kind, i, end - first, end - first == 1 ? "" : "s");
            continue;
        }
        lines.emplace_back().points.assign(points.begin() + static_cast<std::ptrdiff_t>(first),
                                           points.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (lines.empty()) {
        return _shp_nothing_left(reader, kind, "line");
    }
    geometry_owner g(geometry_init(lines.size() == 1 ? GEOMETRY_LINESTRING : GEOMETRY_MULTILINESTRING));
    if (g) {
        _shp_read_box(*g, body);
        if (lines.size() == 1) {
            std::get<geometry_linestring>(g->body) = std::move(lines.front());
        } else {
            std::get<geometry_multilinestring>(g->body).linestrings = std::move(lines);
        }
    }
    return g;
}

// Closes the points of one part into a measured ring; false, after a
// warning, when fewer than 4 points remain.
bool _shp_all_ring(const shp* reader, const char* kind, std::size_t part, std::span<const point> source,
                   linearring& ring) {
    const bool open = geometry_ring_is_open(source);
    if (source.size() + (open ? 1 : 0) < 4) {
        varlo_message("SHP", "Record %i: %s part %zu holds %zu point%s%s, a ring needs 4; part left out\n",
                      _shp_record_named(reader), kind, part, source.size() + (open ? 1 : 0),
                      source.size() + (open ? 1 : 0) == 1 ? "" : "s", open ? " once closed" : "");
        return false;
    }
    ring.points.reserve(source.size() + (open ? 1 : 0));
    ring.points.assign(source.begin(), source.end());
    if (open) {
        ring.points.push_back(source.front());
    }
    geometry_ring_measure(ring);
    return true;
}

geometry_owner _shp_polygon_geometry(bytes body, std::vector<geometry_polygon>& polygons, bool always_multi) {
    const bool multi = always_multi || polygons.size() != 1;
    geometry_owner g(geometry_init(multi ? GEOMETRY_MULTIPOLYGON : GEOMETRY_POLYGON));
    if (g) {
        _shp_read_box(*g, body);
        if (multi) {
            std::get<geometry_multipolygon>(g->body).polygons = std::move(polygons);
        } else {
            std::get<geometry_polygon>(g->body) = std::move(polygons.front());
        }
    }
    return g;
}

geometry_owner _shp_all_polygon(shp* reader, std::uint32_t type, bytes body) {
    const char* kind = shp_type_name(type);
    parts_view view;
    std::vector<point> points;
    bool empty = false;
    if (!_shp_all_parts(reader, kind, body, {false, _shp_has_z(type)}, view, points, empty)) {
        return nullptr;
    }
    if (empty) {
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    }
    std::vector<linearring> rings;
    rings.reserve(view.part_count);
    for (std::size_t i = 0; i < view.part_count; ++i) {
        const std::span<const point> source = _shp_part_points(points, view, i);
        linearring ring;
        if (_shp_all_ring(reader, kind, i, source, ring)) {
            rings.push_back(std::move(ring));
        }
    }
    std::vector<geometry_polygon> polygons;
    if (!rings.empty() && !geometry_assemble_polygons(rings, polygons)) {
        return nullptr;  // out of memory: the reader reports it for the record
    }
    if (polygons.empty()) {
        return _shp_nothing_left(reader, kind, "ring");
    }
    return _shp_polygon_geometry(body, polygons, false);
}

void _shp_add_triangle(std::vector<geometry_polygon>& out, point a, point b, point c) {
    linearring ring;
    ring.points = {a, b, c, a};
    geometry_ring_measure(ring);
    out.emplace_back().linearrings.push_back(std::move(ring));
}

// Triangle strips and fans become one polygon per triangle, in their
// vertices' order. The rings are grouped as their part types tell, not by
// where they lie: a multipatch's faces stand in space, and a wall (a ring
// without area seen from above) or a roof over a floor is a face of its
// own. An outer ring or a first ring begins a polygon; an inner ring or a
// ring is a hole of the polygon begun last, and begins one where none is
// open (at the start, after triangles, after an outer ring left out). The
// triangles come first, then the polygons, as GDAL reads them.
geometry_owner _shp_all_multipatch(shp* reader, bytes body) {
    const char* kind = shp_type_name(SHP_MULTIPATCH);
    parts_view view;
    std::vector<point> points;
    bool empty = false;
    if (!_shp_all_parts(reader, kind, body, {true, true}, view, points, empty)) {
        return nullptr;
    }
    if (empty) {
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    }
    std::vector<geometry_polygon> triangles;
    std::vector<geometry_polygon> polygons;
    bool open = false;  // whether a hole joins polygons.back()
    for (std::size_t i = 0; i < view.part_count; ++i) {
        const std::int32_t part_type = varlo_le<std::int32_t>(view.part_types, 4 * i);
        const std::span<const point> p = _shp_part_points(points, view, i);
        if (part_type == MULTIPATCH_TRIANGLE_STRIP || part_type == MULTIPATCH_TRIANGLE_FAN) {
            open = false;
            const bool strip = part_type == MULTIPATCH_TRIANGLE_STRIP;
            if (p.size() < 3) {
                varlo_message("SHP",
                              "Record %i: %s part %zu, a triangle %s, holds %zu point%s, a triangle needs 3; part "
                              "left out\n",
                              _shp_record_named(reader), kind, i, strip ? "strip" : "fan", p.size(), p.size() == 1 ? "" : "s");
                continue;
            }
            for (std::size_t k = 0; k + 2 < p.size(); ++k) {
                if (strip) {
                    _shp_add_triangle(triangles, p[k], p[k + 1], p[k + 2]);
                } else {
                    _shp_add_triangle(triangles, p[0], p[k + 1], p[k + 2]);
                }
            }
        } else if (part_type >= MULTIPATCH_OUTER_RING && part_type <= MULTIPATCH_RING) {
            const bool begins = part_type == MULTIPATCH_OUTER_RING || part_type == MULTIPATCH_FIRST_RING;
            linearring ring;
            if (!_shp_all_ring(reader, kind, i, p, ring)) {
                open = open && !begins;  // the holes of a ring left out are not another polygon's
                continue;
            }
            if (begins || !open) {
                polygons.emplace_back();
                open = true;
            }
            polygons.back().linearrings.push_back(std::move(ring));
        } else {
            varlo_message("SHP", "Record %i: %s part %zu has the undefined part type %i; part left out\n",
                          _shp_record_named(reader), kind, i, part_type);
        }
    }
    triangles.insert(triangles.end(), std::make_move_iterator(polygons.begin()),
                     std::make_move_iterator(polygons.end()));
    if (triangles.empty()) {
        return _shp_nothing_left(reader, kind, "triangle or ring");
    }
    return _shp_polygon_geometry(body, triangles, true);
}

}  // namespace

geometry_owner _shp_decode_all(shp* reader, std::uint32_t type, bytes body) {
    switch (type) {
    case SHP_NULL:
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    case SHP_POINT:
    case SHP_POINTZ:
    case SHP_POINTM:
        return _shp_all_point(reader, type, body);
    case SHP_MULTIPOINT:
    case SHP_MULTIPOINTZ:
    case SHP_MULTIPOINTM:
        return _shp_all_multipoint(reader, type, body);
    case SHP_POLYLINE:
    case SHP_POLYLINEZ:
    case SHP_POLYLINEM:
        return _shp_all_polyline(reader, type, body);
    case SHP_POLYGON:
    case SHP_POLYGONZ:
    case SHP_POLYGONM:
        return _shp_all_polygon(reader, type, body);
    case SHP_MULTIPATCH:
        return _shp_all_multipatch(reader, body);
    default:
        return geometry_owner(geometry_init(GEOMETRY_NULL));  // NULL; _shp_decode keeps the undefined types
    }
}

}  // namespace rirezeda

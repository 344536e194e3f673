#include "geometry_assembly.h"

#include <algorithm>
#include <limits>
#include <new>

#include "message.h"

namespace rirezeda {

namespace {

struct box {
    double minx = std::numeric_limits<double>::infinity();
    double miny = std::numeric_limits<double>::infinity();
    double maxx = -std::numeric_limits<double>::infinity();
    double maxy = -std::numeric_limits<double>::infinity();
};

box _box_of(std::span<const point> points) {
    box b;
    for (const point& p : points) {
        b.minx = std::min(b.minx, p.x);
        b.miny = std::min(b.miny, p.y);
        b.maxx = std::max(b.maxx, p.x);
        b.maxy = std::max(b.maxy, p.y);
    }
    return b;
}

bool _box_within(const box& inner, const box& outer) {
    return inner.minx >= outer.minx && inner.maxx <= outer.maxx && inner.miny >= outer.miny &&
           inner.maxy <= outer.maxy;
}

// The first vertex, else the first edge middle, of `inner` that is not on
// the boundary of `outer`, located; RING_BOUNDARY when every one is on it.
ring_location _locate_ring(std::span<const point> inner, std::span<const point> outer) {
    for (const point& p : inner) {
        const ring_location where = geometry_ring_locate(outer, p);
        if (where != RING_BOUNDARY) {
            return where;
        }
    }
    // Every vertex touches the outer ring: an edge middle off its boundary
    // still tells the side (a ring drawn through the outer's vertices).
    for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
        const point middle{0.5 * (inner[i].x + inner[i + 1].x), 0.5 * (inner[i].y + inner[i + 1].y)};
        const ring_location where = geometry_ring_locate(outer, middle);
        if (where != RING_BOUNDARY) {
            return where;
        }
    }
    return RING_BOUNDARY;
}

// The rings with their boxes, so that each pair test starts with four
// comparisons and most pairs end there.
struct ring_view {
    std::span<const point> points;
    box bounds;
    double area;
};

bool _within(const ring_view& inner, const ring_view& outer) {
    // A ring holding another encloses more area; equal areas are copies or
    // crossings, never a ring and its hole.
    return inner.area < outer.area && _box_within(inner.bounds, outer.bounds) &&
           _locate_ring(inner.points, outer.points) == RING_INSIDE;
}

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The smallest ring among `candidates` (by `is_candidate`) that holds ring i.
template <typename Pred>
std::size_t _smallest_holder(const std::vector<ring_view>& views, std::size_t i, Pred is_candidate) {
    std::size_t best = NONE;
    for (std::size_t j = 0; j < views.size(); ++j) {
        if (j == i || !is_candidate(j) || (best != NONE && views[j].area >= views[best].area)) {
            continue;
        }
        if (_within(views[i], views[j])) {
            best = j;
        }
    }
    return best;
}

// Collects the groups from each ring's holder (NONE for an outer ring).
void _groups_from_holders(const std::vector<std::size_t>& holder, std::vector<ring_group>& groups) {
    std::vector<std::size_t> group_of(holder.size(), NONE);
    groups.clear();
    for (std::size_t i = 0; i < holder.size(); ++i) {
        if (holder[i] == NONE) {
            group_of[i] = groups.size();
            groups.push_back(ring_group{i, {}});
        }
    }
    for (std::size_t i = 0; i < holder.size(); ++i) {
        if (holder[i] != NONE) {
            groups[group_of[holder[i]]].holes.push_back(i);
        }
    }
}

// Trusts the orientation: clockwise rings (and rings without area) are
// outer rings. False when it cannot be trusted: a hole inside no outer
// ring, or an outer ring whose nearest enclosing ring is an outer ring too
// (a hole drawn clockwise), which no server would store as valid.
bool _group_by_orientation(std::span<const linearring> rings, const std::vector<ring_view>& views,
                           std::vector<std::size_t>& holder) {
    const auto is_outer = [&](std::size_t j) {
        return rings[j].orientation != ORIENTATION_COUNTERCLOCKWISE;
    };
    bool any_clockwise = false;
    for (const linearring& ring : rings) {
        any_clockwise = any_clockwise || ring.orientation == ORIENTATION_CLOCKWISE;
    }
    if (!any_clockwise) {
        return false;
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (is_outer(i)) {
            holder[i] = NONE;
            const std::size_t nearest = _smallest_holder(views, i, [](std::size_t) { return true; });
            if (nearest != NONE && is_outer(nearest)) {
                return false;
            }
            continue;
        }
        holder[i] = _smallest_holder(views, i, is_outer);
        if (holder[i] == NONE) {
            return false;
        }
    }
    return true;
}

// Containment alone: a ring inside an even number of others is outer.
void _group_by_containment(const std::vector<ring_view>& views, std::vector<std::size_t>& holder) {
    const std::size_t count = views.size();
    std::vector<std::size_t> depth(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            if (i != j && _within(views[i], views[j])) {
                ++depth[i];
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        holder[i] = depth[i] % 2 == 0
                        ? NONE
                        : _smallest_holder(views, i, [&](std::size_t j) { return depth[j] % 2 == 0; });
    }
}

}  // namespace

bool geometry_ring_is_open(std::span<const point> points) {
    if (points.empty()) {
        return false;
    }
    return !(points.front().x == points.back().x && points.front().y == points.back().y);
}

void geometry_ring_measure(linearring& ring) {
    const double area = geometry_linearring_area(&ring);
    ring.orientation = geometry_orientation(area);
    ring.area = area < 0 ? -area : area;
}

ring_location geometry_ring_locate(std::span<const point> ring, point p) {
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const point& a = ring[i];
        const point& b = ring[i + 1];
        // On the edge: collinear with it and within its box.
        const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (cross == 0.0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
            p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y)) {
            return RING_BOUNDARY;
        }
        // Half-open in y, so that a ray through a vertex counts it once.
        if ((a.y > p.y) != (b.y > p.y)) {
            // The sign of `cross` tells on which side of the edge p lies; the
            // ray to the right crosses an upward edge with p to its left.
            if ((b.y > a.y) == (cross > 0.0)) {
                inside = !inside;
            }
        }
    }
    return inside ? RING_INSIDE : RING_OUTSIDE;
}

bool geometry_ring_within(std::span<const point> inner, std::span<const point> outer) {
    return _box_within(_box_of(inner), _box_of(outer)) && _locate_ring(inner, outer) == RING_INSIDE;
}

bool geometry_group_rings(std::span<const linearring> rings, std::vector<ring_group>& groups) {
    try {
        groups.clear();
        if (rings.size() == 1) {
            groups.push_back(ring_group{0, {}});  // the common case needs no test
            return true;
        }
        std::vector<ring_view> views;
        views.reserve(rings.size());
        for (const linearring& ring : rings) {
            views.push_back(ring_view{ring.points, _box_of(ring.points), ring.area});
        }
        std::vector<std::size_t> holder(rings.size(), NONE);
        if (!_group_by_orientation(rings, views, holder)) {
            _group_by_containment(views, holder);
        }
        _groups_from_holders(holder, groups);
    } catch (const std::bad_alloc&) {
        varlo_message("GEOMETRY", "Out of memory grouping %zu rings\n", rings.size());
        return false;
    }
    return true;
}

bool geometry_assemble_polygons(std::vector<linearring>& rings, std::vector<geometry_polygon>& polygons) {
    std::vector<ring_group> groups;
    if (!geometry_group_rings(rings, groups)) {
        return false;
    }
    try {
        polygons.reserve(polygons.size() + groups.size());
        for (const ring_group& group : groups) {
            geometry_polygon& polygon = polygons.emplace_back();
            polygon.linearrings.reserve(1 + group.holes.size());
            polygon.linearrings.push_back(std::move(rings[group.outer]));
            for (std::size_t hole : group.holes) {
                polygon.linearrings.push_back(std::move(rings[hole]));
            }
        }
        rings.clear();
    } catch (const std::bad_alloc&) {
        varlo_message("GEOMETRY", "Out of memory assembling %zu polygons\n", groups.size());
        return false;
    }
    return true;
}

}  // namespace rirezeda

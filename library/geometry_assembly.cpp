#include "geometry_assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <new>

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

// The cell (from 0) of `value` in a row of `cells` cells of `size` from
// `origin`; values before the first cell or past the last one, and NaN, go
// to the nearest end.
std::size_t _cell_index(double value, double origin, double size, std::size_t cells) {
    const double at = (value - origin) / size;
    if (!(at > 0)) {
        return 0;
    }
    return std::min(cells - 1, static_cast<std::size_t>(std::min(at, 1e18)));
}

// One edge a-b against the point p: true when p lies on the edge; else
// flips `inside` when the ray from p to the right crosses it.
bool _edge_step(const point& a, const point& b, const point& p, bool& inside) {
    const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (cross == 0.0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
        p.y <= std::max(a.y, b.y)) {
        return true;
    }
    // Half-open in y, so that a ray through a vertex counts it once. The
    // sign of `cross` tells on which side of the edge p lies; the ray to
    // the right crosses an upward edge with p to its left.
    if ((a.y > p.y) != (b.y > p.y) && (b.y > a.y) == (cross > 0.0)) {
        inside = !inside;
    }
    return false;
}

// The edges of one ring sorted into horizontal bands, so that locating a
// point looks at the edges of its band only: a ring of a country's coast
// holding thousands of lakes is tested once for each lake.
class edge_bands {
public:
    // False, with nothing built, when the edges would fill the bands many
    // times over (long edges across the whole ring); the ring is then
    // walked edge by edge.
    bool build(std::span<const point> ring, const box& bounds) {
        const std::size_t edges = ring.size() - 1;
        bands_ = std::max<std::size_t>(1, edges / 4);
        miny_ = bounds.miny;
        maxy_ = bounds.maxy;
        const double height = bounds.maxy - bounds.miny;
        if (!(height > 0) || !std::isfinite(height)) {
            return false;
        }
        band_height_ = height / static_cast<double>(bands_);
        std::vector<std::size_t> counts(bands_ + 1, 0);
        std::size_t total = 0;
        for (std::size_t k = 0; k < edges; ++k) {
            const auto [first, last] = _bands_of(ring[k], ring[k + 1]);
            for (std::size_t band = first; band <= last; ++band) {
                ++counts[band + 1];
            }
            total += last - first + 1;
            constexpr std::size_t MOST_PER_EDGE = 32;
            if (total > MOST_PER_EDGE * edges) {
                return false;
            }
        }
        for (std::size_t band = 1; band < counts.size(); ++band) {
            counts[band] += counts[band - 1];
        }
        start_ = counts;
        edges_.resize(total);
        for (std::size_t k = 0; k < edges; ++k) {
            const auto [first, last] = _bands_of(ring[k], ring[k + 1]);
            for (std::size_t band = first; band <= last; ++band) {
                edges_[counts[band]++] = k;
            }
        }
        return true;
    }

    ring_location locate(std::span<const point> ring, point p) const {
        if (!(p.y >= miny_ && p.y <= maxy_)) {
            return RING_OUTSIDE;  // no edge reaches that height
        }
        const std::size_t band = _cell_index(p.y, miny_, band_height_, bands_);
        bool inside = false;
        for (std::size_t k = start_[band]; k < start_[band + 1]; ++k) {
            const std::size_t edge = edges_[k];
            if (_edge_step(ring[edge], ring[edge + 1], p, inside)) {
                return RING_BOUNDARY;
            }
        }
        return inside ? RING_INSIDE : RING_OUTSIDE;
    }

private:
    std::pair<std::size_t, std::size_t> _bands_of(const point& a, const point& b) const {
        return {_cell_index(std::min(a.y, b.y), miny_, band_height_, bands_),
                _cell_index(std::max(a.y, b.y), miny_, band_height_, bands_)};
    }

    double miny_ = 0;
    double maxy_ = 0;
    double band_height_ = 1;
    std::size_t bands_ = 1;
    std::vector<std::size_t> start_;  // per band, its first entry in edges_; one more at the end
    std::vector<std::size_t> edges_;  // edge k runs from point k to point k + 1
};

// The first vertex, else the first edge middle, of `inner` that is not on
// the boundary of the ring that `locate` locates in, located;
// RING_BOUNDARY when every one is on it.
template <typename Locate>
ring_location _locate_ring(std::span<const point> inner, Locate locate) {
    for (const point& p : inner) {
        const ring_location where = locate(p);
        if (where != RING_BOUNDARY) {
            return where;
        }
    }
    // Every vertex touches the outer ring: an edge middle off its boundary
    // still tells the side (a ring drawn through the outer's vertices).
    for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
        const point middle{0.5 * (inner[i].x + inner[i + 1].x), 0.5 * (inner[i].y + inner[i + 1].y)};
        const ring_location where = locate(middle);
        if (where != RING_BOUNDARY) {
            return where;
        }
    }
    return RING_BOUNDARY;
}

// The rings with their boxes, so that each pair test starts with four
// comparisons and most pairs end there; a ring of many points that is
// asked about more than once gets its edge bands.
struct ring_view {
    std::span<const point> points;
    box bounds;
    double area;
    mutable std::unique_ptr<edge_bands> bands;  // built on the second question
    mutable std::size_t questions = 0;
    mutable bool unbanded = false;              // bands refused: walk every edge
};

ring_location _locate_in(const ring_view& ring, point p) {
    constexpr std::size_t MANY_POINTS = 64;
    if (!ring.bands && !ring.unbanded && ring.points.size() > MANY_POINTS && ++ring.questions >= 2) {
        auto bands = std::make_unique<edge_bands>();
        if (bands->build(ring.points, ring.bounds)) {
            ring.bands = std::move(bands);
        } else {
            ring.unbanded = true;
        }
    }
    return ring.bands ? ring.bands->locate(ring.points, p) : geometry_ring_locate(ring.points, p);
}

bool _within(const ring_view& inner, const ring_view& outer) {
    // A ring holding another encloses more area; equal areas are copies or
    // crossings, never a ring and its hole.
    return inner.area < outer.area && _box_within(inner.bounds, outer.bounds) &&
           _locate_ring(inner.points, [&](point p) { return _locate_in(outer, p); }) == RING_INSIDE;
}

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The boxes of the rings that can hold another (an area above zero and a
// box of numbers), packed bottom-up into a tree whose every node covers the
// boxes of its children: a look-up goes down only nodes whose box holds the
// box asked about, so a ring meets the rings whose boxes hold its box and a
// few nodes on the way, wherever the boxes lie (a strip, a grid, lakes in
// one large ring). Each level is sorted into vertical slices, each slice by
// height, before its runs of FANOUT become the nodes of the level above, so
// that the nodes stay small.
class box_tree {
public:
    explicit box_tree(const std::vector<ring_view>& views) {
        std::vector<entry> level;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const box& b = views[i].bounds;
            if (views[i].area > 0 && !std::isnan(b.minx) && !std::isnan(b.miny) && !std::isnan(b.maxx) &&
                !std::isnan(b.maxy)) {
                level.push_back(entry{b, i, i + 1});
            }
        }
        for (;;) {
            _slice_order(level);
            levels_.push_back(std::move(level));
            const std::vector<entry>& below = levels_.back();
            if (below.size() <= FANOUT) {
                break;
            }
            level.clear();
            for (std::size_t first = 0; first < below.size(); first += FANOUT) {
                const std::size_t end = std::min(below.size(), first + FANOUT);
                entry parent{below[first].bounds, first, end};
                for (std::size_t k = first + 1; k < end; ++k) {
                    parent.bounds.minx = std::min(parent.bounds.minx, below[k].bounds.minx);
                    parent.bounds.miny = std::min(parent.bounds.miny, below[k].bounds.miny);
                    parent.bounds.maxx = std::max(parent.bounds.maxx, below[k].bounds.maxx);
                    parent.bounds.maxy = std::max(parent.bounds.maxy, below[k].bounds.maxy);
                }
                level.push_back(parent);
            }
        }
    }

    // Calls `visit(j)` once for every ring j whose box holds the box `b`.
    template <typename Visit>
    void for_holders(const box& b, Visit&& visit) const {
        _visit(levels_.size() - 1, 0, levels_.back().size(), b, visit);
    }

private:
    static constexpr std::size_t FANOUT = 16;

    struct entry {
        box bounds;
        std::size_t first;  // the ring on the lowest level; else its children in the level below
        std::size_t end;
    };

    template <typename Visit>
    void _visit(std::size_t level, std::size_t first, std::size_t end, const box& b, Visit& visit) const {
        for (std::size_t k = first; k < end; ++k) {
            const entry& e = levels_[level][k];
            if (!_box_within(b, e.bounds)) {
                continue;
            }
            if (level == 0) {
                visit(e.first);
            } else {
                _visit(level - 1, e.first, e.end, b, visit);
            }
        }
    }

    // A box's middle as a sort key; an infinite box's middle is not a
    // number, and the sort needs one.
    static double _middle(double low, double high) {
        const double middle = 0.5 * low + 0.5 * high;
        return std::isnan(middle) ? 0.0 : middle;
    }

    // The middles of an entry's box, the axis `first` (0 for x) first.
    static std::pair<double, double> _middles(const entry& e, int first) {
        const double x = _middle(e.bounds.minx, e.bounds.maxx);
        const double y = _middle(e.bounds.miny, e.bounds.maxy);
        return first == 0 ? std::pair{x, y} : std::pair{y, x};
    }

    static void _slice_order(std::vector<entry>& entries) {
        if (entries.size() <= FANOUT) {
            return;
        }
        // Ties go by the other axis: a slice of boxes all at one height (a
        // strip) must still be cut into short runs.
        const auto by_x = [](const entry& a, const entry& b) { return _middles(a, 0) < _middles(b, 0); };
        const auto by_y = [](const entry& a, const entry& b) { return _middles(a, 1) < _middles(b, 1); };
        std::sort(entries.begin(), entries.end(), by_x);
        const std::size_t nodes = (entries.size() + FANOUT - 1) / FANOUT;
        std::size_t slices = 1;
        while (slices * slices < nodes) {
            ++slices;
        }
        const std::size_t per_slice = (nodes + slices - 1) / slices * FANOUT;
        for (std::size_t first = 0; first < entries.size(); first += per_slice) {
            const auto from = entries.begin() + static_cast<std::ptrdiff_t>(first);
            const auto to =
                entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), first + per_slice));
            std::sort(from, to, by_y);
        }
    }

    std::vector<std::vector<entry>> levels_;  // the rings first, the root's children last
};

// Whether ring j is a better holder than `best` (NONE for none yet): the
// smaller area, and of equal areas the ring given first, so that the
// answer does not hang on the order of the look-up.
bool _better_holder(const std::vector<ring_view>& views, std::size_t j, std::size_t best) {
    return best == NONE || views[j].area < views[best].area || (views[j].area == views[best].area && j < best);
}

// The smallest ring among `candidates` (by `is_candidate`) that holds ring i.
template <typename Pred>
std::size_t _smallest_holder(const std::vector<ring_view>& views, const box_tree& tree, std::size_t i,
                             Pred is_candidate) {
    std::size_t best = NONE;
    tree.for_holders(views[i].bounds, [&](std::size_t j) {
        if (j != i && is_candidate(j) && _better_holder(views, j, best) && _within(views[i], views[j])) {
            best = j;
        }
    });
    return best;
}

// Collects the groups from each ring's holder: NONE for an outer ring, else
// the outer ring whose hole it is.
void _groups_from_holders(const std::vector<std::size_t>& holder, std::vector<ring_group>& groups) {
    std::vector<std::size_t> group_of(holder.size(), NONE);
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

bool _without_area(const linearring& ring) {
    return ring.orientation != ORIENTATION_CLOCKWISE && ring.orientation != ORIENTATION_COUNTERCLOCKWISE;
}

// Trusts the orientation: clockwise rings are outer rings. False when it
// cannot be trusted: no clockwise ring, a hole inside no outer ring, or an
// outer ring whose nearest enclosing ring is an outer ring too (a hole
// drawn clockwise), which no server would store as valid. Rings without
// area are placed later.
bool _group_by_orientation(std::span<const linearring> rings, const std::vector<ring_view>& views,
                           const box_tree& tree, std::vector<std::size_t>& holder) {
    const auto is_outer = [&](std::size_t j) { return rings[j].orientation == ORIENTATION_CLOCKWISE; };
    bool any_clockwise = false;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        any_clockwise = any_clockwise || is_outer(i);
    }
    if (!any_clockwise) {
        return false;
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (_without_area(rings[i])) {
            continue;
        }
        if (is_outer(i)) {
            holder[i] = NONE;
            const std::size_t nearest = _smallest_holder(views, tree, i, [](std::size_t) { return true; });
            if (nearest != NONE && is_outer(nearest)) {
                return false;
            }
            continue;
        }
        holder[i] = _smallest_holder(views, tree, i, is_outer);
        if (holder[i] == NONE) {
            return false;
        }
    }
    return true;
}

// Containment alone: a ring inside an even number of others is outer.
// Rings without area hold no ring, so they change no count.
void _group_by_containment(std::span<const linearring> rings, const std::vector<ring_view>& views,
                           const box_tree& tree, std::vector<std::size_t>& holder) {
    const std::size_t count = views.size();
    std::vector<std::size_t> depth(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (!_without_area(rings[i])) {
            tree.for_holders(views[i].bounds, [&](std::size_t j) {
                if (i != j && _within(views[i], views[j])) {
                    ++depth[i];
                }
            });
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!_without_area(rings[i])) {
            holder[i] = depth[i] % 2 == 0 ? NONE : _smallest_holder(views, tree, i, [&](std::size_t j) {
                return !_without_area(rings[j]) && depth[j] % 2 == 0;
            });
        }
    }
}

// A ring without area has no orientation to tell what it is: it is a hole
// of the smallest outer ring that holds it, and else a polygon of its own
// (beside every outer ring, in a lake, or where no ring has area), as
// GDAL reads it. Nothing is left out: a server stores such a ring, and a
// real set's slivers are part of its shapes. A ring without area holds
// nothing (_within), so the outer rings are those placed before.
void _place_rings_without_area(std::span<const linearring> rings, const std::vector<ring_view>& views,
                               const box_tree& tree, std::vector<std::size_t>& holder) {
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (_without_area(rings[i])) {
            holder[i] = _smallest_holder(views, tree, i, [&](std::size_t j) { return holder[j] == NONE; });
        }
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
        if (_edge_step(ring[i], ring[i + 1], p, inside)) {
            return RING_BOUNDARY;
        }
    }
    return inside ? RING_INSIDE : RING_OUTSIDE;
}

bool geometry_ring_within(std::span<const point> inner, std::span<const point> outer) {
    return _box_within(_box_of(inner), _box_of(outer)) &&
           _locate_ring(inner, [&](point p) { return geometry_ring_locate(outer, p); }) == RING_INSIDE;
}

bool geometry_group_rings(std::span<const linearring> rings, std::vector<ring_group>& groups) {
    try {
        groups.clear();
        if (rings.size() == 1 && !_without_area(rings[0])) {
            groups.push_back(ring_group{0, {}});  // the common case needs no test
            return true;
        }
        std::vector<ring_view> views;
        views.reserve(rings.size());
        for (const linearring& ring : rings) {
            views.push_back(ring_view{ring.points, _box_of(ring.points), ring.area, nullptr, 0, false});
        }
        const box_tree tree(views);
        std::vector<std::size_t> holder(rings.size(), NONE);
        if (!_group_by_orientation(rings, views, tree, holder)) {
            _group_by_containment(rings, views, tree, holder);
        }
        _place_rings_without_area(rings, views, tree, holder);
        _groups_from_holders(holder, groups);
    } catch (const std::bad_alloc&) {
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
        return false;
    }
    return true;
}

}  // namespace rirezeda

#include "geometry_assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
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

// Finds, for a ring, the rings whose boxes may hold its box, without looking
// at every ring: a grid of about one cell per ring over all the boxes, each
// cell listing the rings whose box covers it. A ring that can only be held
// by a box covering the cell of its lower-left corner is looked up there.
// Rings whose boxes cover many cells (an outer ring around thousands of
// holes) are kept apart in one list that every look-up goes through, so the
// grid stays about as large as the ring count. Few rings, or boxes that are
// not finite, take the plain way: every ring is a candidate.
class ring_index {
public:
    explicit ring_index(const std::vector<ring_view>& views) : count_(views.size()) {
        constexpr std::size_t FEW = 32;
        if (views.size() <= FEW) {
            return;
        }
        box all;
        for (const ring_view& view : views) {
            all.minx = std::min(all.minx, view.bounds.minx);
            all.miny = std::min(all.miny, view.bounds.miny);
            all.maxx = std::max(all.maxx, view.bounds.maxx);
            all.maxy = std::max(all.maxy, view.bounds.maxy);
        }
        if (!std::isfinite(all.minx) || !std::isfinite(all.miny) || !std::isfinite(all.maxx) ||
            !std::isfinite(all.maxy)) {
            return;
        }
        std::size_t side = 1;
        while (side * side < views.size()) {
            ++side;
        }
        origin_x_ = all.minx;
        origin_y_ = all.miny;
        const double width = all.maxx - all.minx;
        const double height = all.maxy - all.miny;
        columns_ = width > 0 && std::isfinite(width) ? side : 1;
        rows_ = height > 0 && std::isfinite(height) ? side : 1;
        cell_width_ = columns_ > 1 ? width / static_cast<double>(columns_) : 1.0;
        cell_height_ = rows_ > 1 ? height / static_cast<double>(rows_) : 1.0;

        // Two passes: count the rings of each cell, then place them.
        constexpr std::size_t MANY_CELLS = 16;
        std::vector<std::size_t> counts(columns_ * rows_ + 1, 0);
        const auto each_cell = [&](const box& b, auto&& visit) {
            const std::size_t x0 = _column(b.minx);
            const std::size_t x1 = _column(b.maxx);
            const std::size_t y0 = _row(b.miny);
            const std::size_t y1 = _row(b.maxy);
            if ((x1 - x0 + 1) * (y1 - y0 + 1) > MANY_CELLS) {
                return false;
            }
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t x = x0; x <= x1; ++x) {
                    visit(y * columns_ + x);
                }
            }
            return true;
        };
        std::vector<bool> wide(views.size(), false);
        for (std::size_t j = 0; j < views.size(); ++j) {
            wide[j] = !each_cell(views[j].bounds, [&](std::size_t cell) { ++counts[cell + 1]; });
            if (wide[j]) {
                wide_.push_back(j);
            }
        }
        for (std::size_t cell = 1; cell < counts.size(); ++cell) {
            counts[cell] += counts[cell - 1];
        }
        cell_rings_.resize(counts.back());
        cell_start_ = counts;
        for (std::size_t j = 0; j < views.size(); ++j) {
            if (!wide[j]) {
                each_cell(views[j].bounds, [&](std::size_t cell) { cell_rings_[counts[cell]++] = j; });
            }
        }
        indexed_ = true;
    }

    // Calls `visit(j)` for every ring j whose box may hold the box `b`
    // (possibly for others too, never twice for one ring).
    template <typename Visit>
    void for_candidates(const box& b, Visit&& visit) const {
        if (!indexed_) {
            for (std::size_t j = 0; j < count_; ++j) {
                visit(j);
            }
            return;
        }
        for (std::size_t j : wide_) {
            visit(j);
        }
        const std::size_t cell = _row(b.miny) * columns_ + _column(b.minx);
        for (std::size_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
            visit(cell_rings_[k]);
        }
    }

private:
    std::size_t _column(double x) const { return _cell_index(x, origin_x_, cell_width_, columns_); }
    std::size_t _row(double y) const { return _cell_index(y, origin_y_, cell_height_, rows_); }

    std::size_t count_;
    bool indexed_ = false;
    double origin_x_ = 0;
    double origin_y_ = 0;
    double cell_width_ = 1;
    double cell_height_ = 1;
    std::size_t columns_ = 1;
    std::size_t rows_ = 1;
    std::vector<std::size_t> wide_;        // rings whose boxes cover many cells
    std::vector<std::size_t> cell_start_;  // per cell, its first entry in cell_rings_; one more at the end
    std::vector<std::size_t> cell_rings_;
};

// The smallest ring among `candidates` (by `is_candidate`) that holds ring i.
template <typename Pred>
std::size_t _smallest_holder(const std::vector<ring_view>& views, const ring_index& index, std::size_t i,
                             Pred is_candidate) {
    std::size_t best = NONE;
    index.for_candidates(views[i].bounds, [&](std::size_t j) {
        if (j == i || !is_candidate(j) || (best != NONE && views[j].area >= views[best].area)) {
            return;
        }
        if (_within(views[i], views[j])) {
            best = j;
        }
    });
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
                           const ring_index& index, std::vector<std::size_t>& holder) {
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
            const std::size_t nearest = _smallest_holder(views, index, i, [](std::size_t) { return true; });
            if (nearest != NONE && is_outer(nearest)) {
                return false;
            }
            continue;
        }
        holder[i] = _smallest_holder(views, index, i, is_outer);
        if (holder[i] == NONE) {
            return false;
        }
    }
    return true;
}

// Containment alone: a ring inside an even number of others is outer.
void _group_by_containment(const std::vector<ring_view>& views, const ring_index& index,
                           std::vector<std::size_t>& holder) {
    const std::size_t count = views.size();
    std::vector<std::size_t> depth(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        index.for_candidates(views[i].bounds, [&](std::size_t j) {
            if (i != j && _within(views[i], views[j])) {
                ++depth[i];
            }
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        holder[i] = depth[i] % 2 == 0
                        ? NONE
                        : _smallest_holder(views, index, i, [&](std::size_t j) { return depth[j] % 2 == 0; });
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
        if (rings.size() == 1) {
            groups.push_back(ring_group{0, {}});  // the common case needs no test
            return true;
        }
        std::vector<ring_view> views;
        views.reserve(rings.size());
        for (const linearring& ring : rings) {
            views.push_back(ring_view{ring.points, _box_of(ring.points), ring.area, nullptr, 0, false});
        }
        const ring_index index(views);
        std::vector<std::size_t> holder(rings.size(), NONE);
        if (!_group_by_orientation(rings, views, index, holder)) {
            _group_by_containment(views, index, holder);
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

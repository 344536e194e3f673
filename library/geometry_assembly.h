// Turns the parts of a shape into what a spatial database stores: closes
// rings, measures them, tells whether one ring lies inside another, and
// groups the rings of a polygon into polygons, each outer ring with its
// holes. Works on plain rings and index lists; owns nothing and prints
// nothing (the reader that calls it names the record in its warnings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry.h"

namespace rirezeda {

// Where a point lies relative to a closed ring.
enum ring_location : std::int32_t {
    RING_OUTSIDE = -1,
    RING_BOUNDARY = 0,
    RING_INSIDE = 1,
};

// Whether the ring needs its first point appended to close it: its last
// point differs from its first (compared as doubles, so -0.0 equals 0.0 and
// a NaN never equals anything). False for an empty list.
bool geometry_ring_is_open(std::span<const point> points);

// Sets the ring's orientation and area from its points (the ring is taken
// as closed by its stored last point).
void geometry_ring_measure(linearring& ring);

// Where `p` lies relative to the closed ring `ring`, by the even-odd rule;
// RING_BOUNDARY when it lies on an edge or is a vertex.
ring_location geometry_ring_locate(std::span<const point> ring, point p);

// Whether the closed ring `inner` lies inside the closed ring `outer`: its
// bounding box within the outer's, then the first vertex (or edge middle)
// of `inner` that is not on the outer's boundary tested against `outer`.
// A ring is never within itself or a copy of itself (all its vertices and
// edge middles on the boundary).
bool geometry_ring_within(std::span<const point> inner, std::span<const point> outer);

// One polygon of a grouping: indices into the rings given.
struct ring_group {
    std::size_t outer = 0;
    std::vector<std::size_t> holes;  // in the order of the rings given
};

// Groups closed, measured rings into polygons. A clockwise ring is an outer
// ring; a counter-clockwise ring is a hole of the smallest outer ring that
// contains it. Where that cannot be trusted (no clockwise ring, a hole
// inside no outer ring, or an outer ring whose nearest enclosing ring is an
// outer ring too) containment alone decides: a ring inside an even number
// of the other rings is an outer ring, and a ring inside an odd number is a
// hole of the smallest of them that is an outer ring. A ring without area
// (no orientation) holds no ring and is placed last, by containment: it is
// a hole of the smallest outer ring that contains it, and else an outer
// ring of its own. Of rings of equal area, the one given first counts as
// the smaller. The groups come in the order of their outer rings; every
// ring given is in exactly one group. Fills `groups` (replacing what it
// held) and returns true; false when memory runs out, with nothing printed
// (the caller reports it).
bool geometry_group_rings(std::span<const linearring> rings, std::vector<ring_group>& groups);

// Moves `rings` into polygons appended to `polygons`, grouped as
// geometry_group_rings groups them: each outer ring first, then its holes.
// Returns true, `rings` left empty; false when memory runs out, with
// nothing printed, and the vectors in a valid but unspecified state.
bool geometry_assemble_polygons(std::vector<linearring>& rings, std::vector<geometry_polygon>& polygons);

}  // namespace rirezeda

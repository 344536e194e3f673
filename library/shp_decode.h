// Inside the SHP reader, not for its callers: what shp.cpp (the records,
// the seeks, the default decoders) and shp_decode.cpp (every shape type as a
// server stores it, read with SHAPEFILE_ALL_SHAPES) share. Decoders get a
// record's content after its shape type and check every count against it
// before anything is copied; a refusal is one "Corrupt record" message and
// the reader's `failed` flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "geometry.h"
#include "owners.h"
#include "shp.h"
#include "varlo.h"

namespace rirezeda {

constexpr std::size_t POINT_SIZE = 16;
constexpr std::size_t BOX_SIZE = 32;

// Decoded points are copied straight from the little-endian record bytes.
static_assert(sizeof(point) == POINT_SIZE && std::is_trivially_copyable_v<point>);

using bytes = std::span<const std::byte>;

// The number of the record being read as messages name it: from 0, or
// from 1 with SHAPEFILE_NAMES_FROM_1.
std::int32_t _shp_record_named(const shp* reader);

// Reports "SHP: Corrupt record N: <details>" for the record being read
// and sets the reader's `failed` flag.
[[gnu::format(printf, 2, 3)]] void _shp_corrupt(shp* reader, const char* what, ...);

// Copies `count` points from the start of `source`, which holds them.
void _shp_read_points(std::vector<point>& into, bytes source, std::size_t count);

// Copies the bounding box that opens a multipoint or parts record.
void _shp_read_box(geometry& g, bytes body);

// The POINT, or the MULTIPOINT with its box and points, of a record of
// `kind` (its type name) whose points carry a Z value after the 2-D layout
// (`z`: the Z types, which must hold them). Null after a "Corrupt record"
// message when the content is too short for the counts, or, without a
// message, when geometry_init runs out of memory.
geometry_owner _shp_read_point(shp* reader, const char* kind, bytes body, bool z);
geometry_owner _shp_read_multipoint(shp* reader, const char* kind, bytes body, bool z);

// The layout shared by polylines, polygons and multipatches, checked:
// `starts` holds the part starts, `part_types` the multipatch part types
// (empty for the others), `points` the point array.
struct parts_view {
    std::size_t part_count = 0;
    std::size_t point_count = 0;
    bytes starts;
    bytes part_types;
    bytes points;

    std::size_t start(std::size_t part) const {
        return static_cast<std::size_t>(varlo_le<std::int32_t>(starts, 4 * part));
    }
    // One past the part's last point.
    std::size_t end(std::size_t part) const {
        return part + 1 < part_count ? start(part + 1) : point_count;
    }
};

// What follows the 2-D layout of a parts record: nothing for the plain
// types; the part types for a multipatch; a Z range and a Z per point for
// the Z types and multipatches, which must be present (an M block that may
// follow is optional and never read).
struct parts_layout {
    bool part_types = false;
    bool z = false;
};

// Checks the counts and part starts of a parts record of `kind` (its type
// name) and fills `view`; false after a "Corrupt record" message.
bool _shp_read_parts(shp* reader, const char* kind, bytes body, parts_view& view, parts_layout layout = {});

// False after a "Corrupt record" message when the record holds points but
// no part to place them in.
bool _shp_check_points_in_parts(shp* reader, const char* kind, const parts_view& view);

// Decodes the content of a record of the defined shape type `type` as a
// server stores it (SHAPEFILE_ALL_SHAPES, see shp.h). Returns the geometry;
// a GEOMETRY_NULL after a warning for a shape a server cannot store; null
// after a "Corrupt record" message (the reader's `failed` flag set), or,
// without a message, when geometry_init runs out of memory. Throws
// std::bad_alloc when another allocation fails.
geometry_owner _shp_decode_all(shp* reader, std::uint32_t type, bytes body);

}  // namespace rirezeda

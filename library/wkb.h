// Well-Known Binary of a geometry read with SHAPEFILE_ALL_SHAPES: ISO WKB
// in two dimensions, little-endian (byte order 1) at every level, each
// coordinate the stored double bit for bit. It describes the same geometry
// as wkt_write_exact: the same type (POINT, MULTIPOINT, LINESTRING or
// MULTILINESTRING, POLYGON or MULTIPOLYGON), the same points in the same
// order, and GEOMETRYCOLLECTION EMPTY (type 7, no member) for a NULL or
// empty shape. Written as raw bytes or as upper-case hexadecimal digits,
// two a byte, the form of an SQL literal x'...'.
#pragma once

#include <cstddef>
#include <string>

#include "geometry.h"

namespace rirezeda {

// The number of bytes of the binary form of `g`; 0 for null.
std::size_t wkb_size(const geometry* g);

// Appends the binary form of `g` to `out` as 2 * wkb_size(g) upper-case
// hexadecimal digits (nothing for null). Returns true; false when memory
// runs out, after a message, with `out` as it was before.
bool wkb_write_hex(const geometry* g, std::string& out);

// Appends the binary form of `g` to `out` as wkb_size(g) raw bytes (nothing
// for null). Returns true; false when memory runs out, after a message, with
// `out` as it was before.
bool wkb_write(const geometry* g, std::string& out);

}  // namespace rirezeda

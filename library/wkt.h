// Well-Known Text of a geometry: its keyword, then the coordinates in
// parentheses. POINT, LINESTRING and POLYGON are written with their
// coordinates (each "%F"); every other type as its keyword with "(...)".
// The text holds no quote, tab or line feed.
#pragma once

#include <string>

#include "geometry.h"

namespace rirezeda {

// Appends the text of `g` to `out`; appends nothing for null. Returns true;
// false when memory runs out, after a message, with `out` as it was before.
bool wkt_write(const geometry* g, std::string& out);

// The exact form, for geometries read with SHAPEFILE_ALL_SHAPES: each
// coordinate in the shortest text that reads back as the same double,
// points separated by ", ", MULTIPOINT(x y, x y), LINESTRING or
// MULTILINESTRING, POLYGON or MULTIPOLYGON, and GEOMETRYCOLLECTION EMPTY for
// a NULL or empty shape. Appends to `out` (nothing for null) and returns
// true; false when memory runs out, after a message, with `out` as it was
// before.
bool wkt_write_exact(const geometry* g, std::string& out);

}  // namespace rirezeda

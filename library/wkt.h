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

}  // namespace rirezeda

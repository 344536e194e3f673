// Fixed-point formatting of doubles, byte for byte as printf's "%.Nf" (and
// "%F", which differs only in writing INF and NAN in capitals) in the C
// locale: the exact binary value rounded to N decimals, exact ties to even.
// Common magnitudes take an integer fast path; the rest go to std::to_chars.
#pragma once

#include <cstddef>

namespace rirezeda {

// Longest text fixed_format writes: sign, 309 integer digits, point and up
// to 255 decimals.
constexpr std::size_t FIXED_MAX = 1 + 309 + 1 + 255;

// Writes `value` with `decimals` (0 to 255) digits after the point into
// `out`, which holds at least FIXED_MAX bytes; returns the count written (no
// NUL). Non-finite values are written inf/nan, or INF/NAN with `upper`, with
// a leading minus when the sign bit is set.
std::size_t fixed_format(char* out, double value, int decimals, bool upper);

}  // namespace rirezeda

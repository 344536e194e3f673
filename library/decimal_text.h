// A decimal number as the N and F fields of a table store it, taken apart:
// the one reading of such a text that the survey of a table's digits and
// the --modern values share.
#pragma once

#include <cstddef>
#include <string_view>

namespace rirezeda {

// The parts of a decimal number, borrowed from its text.
struct decimal_text {
    bool negative = false;       // a '-' stood first
    std::string_view whole;      // the digits before the point, as written (leading zeros kept)
    std::string_view fraction;   // the digits after the point, as written (trailing zeros kept)
    bool has_exponent = false;   // an exponent followed ("1.5E+03")
    long exponent = 0;           // its value; once past +-100000 it grows no more
};

// Takes `text` apart as [+-]? (digits (. digits*)? | . digits)
// ([eE] [+-]? digits)?, the whole text and nothing else (blanks around it
// removed by the caller). False, with `number` partly filled, when the text
// is no such number.
bool decimal_text_parse(std::string_view text, decimal_text& number);

// The digits before the point without its leading zeros: 0 for "0.5" and
// "-000".
std::size_t decimal_text_integer_digits(const decimal_text& number);

// True for a text that holds no value: empty, or asterisks only (what
// writers store for a number too wide for its field).
bool decimal_text_missing(std::string_view text);

}  // namespace rirezeda

// Exact columns for numbers with decimals (N and F fields) in the --modern
// output: a DECIMAL wide enough for every value the table stores, chosen
// from the field's declaration and the digits its values take, and the
// literal of a value in such a column, taken from the stored digits.
#pragma once

#include <string>
#include <string_view>

#include "dbf.h"
#include "dbf_survey.h"
#include "modern_values.h"

constexpr int DECIMAL_MAX_PRECISION = 65;  // the widest DECIMAL both servers take
constexpr int DECIMAL_MAX_SCALE = 30;      // the most digits after its point

struct decimal_type {
    bool exact = false;  // DECIMAL(precision, scale) holds every stored value; else DOUBLE
    int precision = 0;   // digits in all (exact only)
    int scale = 0;       // digits after the point (exact only)
    std::string sql;     // "DECIMAL(12,3)" or "DOUBLE"
    std::string note;    // why DOUBLE, one line with its line feed; empty when exact
};

// The column for an N or F field whose values the survey measured: the
// scale is the larger of the declared decimals and the most stored digits
// after the point; the digits before the point the larger of what the
// declared width leaves them (width less decimals and point) and the most
// stored. DOUBLE, with a note naming the field, when some value has an
// exponent or is no plain decimal, or when the digits pass DECIMAL's 65 in
// all or 30 after the point (declared room is given up first: only stored
// digits that do not fit make it DOUBLE).
decimal_type decimal_type_choose(const rirezeda::dbf_field& field, const rirezeda::dbf_number_digits& digits);

// The literal of an N or F value (blanks removed) in a DECIMAL(precision,
// scale) column: the stored digits, never read through a double, with a
// '+' dropped, a 0 put before a leading point and a trailing point dropped
// ("-.50" -> "-0.50"). `null` for a blank text or asterisks; `invalid` for
// a text that is no plain decimal or does not fit the column.
cell_state decimal_cell(std::string_view stored, int precision, int scale, std::string& out);

/*
 * Picks the DECIMAL column for a decimal field and writes its values. decimal_type_choose sizes
 * the column from the survey's digit counts, or falls back to DOUBLE through _double with a note
 * giving the reason. decimal_cell then checks each stored text against that precision and scale
 * before copying its digits.
 */
#include "decimal_type.h"

#include <algorithm>

#include "decimal_text.h"

namespace {

// For precision 12 and scale 3 this gives "DECIMAL(12,3)".
std::string _decimal_sql(int precision, int scale)
{
    return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

// The note starts with the field's name so that a reader can tell which column was made DOUBLE.
decimal_type _double(const rirezeda::dbf_field& field, const std::string& why)
{
    return decimal_type{false, 0, 0, "DOUBLE",
                        "Note: field " + std::string(field.name) + " is DOUBLE: " + why +
                            "; its values are rounded to 17 significant digits.\n"};
}

}  // namespace

decimal_type decimal_type_choose(const rirezeda::dbf_field& field, const rirezeda::dbf_number_digits& digits)
{
    // The checks run in order, and the first reason that applies is the one the note gives.
    if (digits.not_plain) return _double(field, "some values are no plain decimal numbers");
    if (digits.exponent) return _double(field, "some values are written with an exponent");
    if (digits.integer + digits.fraction > DECIMAL_MAX_PRECISION || digits.fraction > DECIMAL_MAX_SCALE) {
        return _double(field, "its values take up to " + std::to_string(digits.integer) + " digits before the point and " +
                                  std::to_string(digits.fraction) + " after it, more than DECIMAL holds (" +
                                  std::to_string(DECIMAL_MAX_PRECISION) + " in all, " +
                                  std::to_string(DECIMAL_MAX_SCALE) + " after the point)");
    }
    // Declared room is given up first: the stored digits must fit.
    const int declared_scale = std::min({static_cast<int>(field.decimals), DECIMAL_MAX_SCALE,
                                         DECIMAL_MAX_PRECISION - digits.integer});
    // Example: length 10 with 2 decimals, stored digits 5 before the point and 3 after.
    // declared_scale is 2 and scale is 3, declared_integer is 10-3=7, integer is 7 and precision
    // is 10, so the column is DECIMAL(10,3).
    const int scale = std::max(digits.fraction, declared_scale);
    // The width holds the sign, the digits and the point.
    const int declared_integer = std::max(0, field.length - (field.decimals > 0 ? field.decimals + 1 : 0));
    const int integer = std::max(digits.integer, std::min(declared_integer, DECIMAL_MAX_PRECISION - scale));
    // Keeps the precision at least 1 when neither the declaration nor the stored digits give any.
    const int precision = std::max(1, integer + scale);
    return decimal_type{true, precision, scale, _decimal_sql(precision, scale), ""};
}

cell_state decimal_cell(std::string_view stored, int precision, int scale, std::string& out)
{
    out.clear();
    if (rirezeda::decimal_text_missing(stored)) return cell_state::null;
    rirezeda::decimal_text number;
    if (!rirezeda::decimal_text_parse(stored, number) || number.has_exponent) return cell_state::invalid;
    const std::string_view whole = number.whole;
    std::string_view fraction = number.fraction;
    const std::size_t significant = rirezeda::decimal_text_integer_digits(number);
    // Trailing zeros past the scale change no value; other digits would be rounded.
    const std::size_t kept_fraction = fraction.find_last_not_of('0') + 1;  // 0 when all zeros or none
    // Example for a (5,2) column: "123.450" has 3 integer digits and keeps 2 fraction digits, so
    // it fits and is written as "123.45". "1234" needs 4 integer digits, more than 3, so it is
    // invalid.
    if (static_cast<int>(significant) > precision - scale || static_cast<int>(kept_fraction) > scale) {
        return cell_state::invalid;
    }
    if (number.negative) out.push_back('-');
    // A text with no digits before the point, such as ".5", gets a 0 there.
    out.append(whole.empty() ? std::string_view("0") : whole);
    fraction = fraction.substr(0, static_cast<std::size_t>(scale));  // what is cut is zeros
    // An empty fraction writes no point, so "7." becomes "7".
    if (!fraction.empty()) out.append(".").append(fraction);
    return cell_state::value;
}

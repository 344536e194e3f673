/*
 * Checks how decimal_type_choose turns a field's declared length and decimals, plus the digits
 * dbf_survey_number gathered from its stored texts, into an SQL column type, and that decimal_cell
 * writes each stored text as a literal of that type. Each case surveys its texts into one
 * dbf_number_digits, chooses a type, and then, for exact types only, feeds every surveyed text
 * back through decimal_cell with the chosen precision and scale. The note and cell tests pin the
 * DOUBLE explanation and the null, value and invalid outcomes.
 */
#include "decimal_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a field named AREA whose width equals its declared length, as the chooser sees a column
// read from a table header.
rirezeda::dbf_field number_field(char type, std::uint8_t length, std::uint8_t decimals)
{
    rirezeda::dbf_field field{};
    std::snprintf(field.name, sizeof field.name, "AREA");
    field.type = type;
    field.length = length;
    field.decimals = decimals;
    field.width = length;
    return field;
}

}  // namespace

TEST(DecimalTypeChoose, HoldsEveryStoredValueExactly)
{
    struct type_case {
        char type;
        std::uint8_t length;
        std::uint8_t decimals;
        std::vector<const char*> stored;
        std::string sql;
    };
    // Worked from the first row: length 12 with 3 decimals leaves 11 digits once the point is
    // taken off, 8 before and 3 after. In the fourth row, 7 declared digits before the point and 5
    // stored after it give DECIMAL(12,5).
    const type_case cases[] = {
        {'N', 12, 3, {"1.5", "-12345.125"}, "DECIMAL(11,3)"},      // the declared room: 8 before, 3 after
        {'N', 12, 3, {}, "DECIMAL(11,3)"},                         // no value: the declaration alone
        {'F', 19, 11, {"0.12345678901"}, "DECIMAL(18,11)"},
        {'N', 10, 2, {"1.12345"}, "DECIMAL(12,5)"},                // more digits stored than declared
        {'N', 10, 2, {"123456789012.5"}, "DECIMAL(14,2)"},          // wider than declared
        {'N', 4, 3, {".125"}, "DECIMAL(3,3)"},
        {'N', 3, 2, {"0"}, "DECIMAL(2,2)"},                         // the width leaves no digit before the point
        {'N', 100, 30, {"1.5"}, "DECIMAL(65,30)"},                 // declared room given up first
        {'N', 60, 40, {"1.5"}, "DECIMAL(49,30)"},
        {'N', 40, 35, {"1.12345678901234567890123456789012"}, "DOUBLE"},  // 32 digits after the point
        // 63 digits before the point: the declared decimals give way to them.
        {'N', 80, 5, {"123456789012345678901234567890123456789012345678901234567890123"}, "DECIMAL(65,2)"},
        {'N', 80, 5, {"123456789012345678901234567890123456789012345678901234567890123456"}, "DOUBLE"},
        {'N', 20, 5, {"1.5E+03"}, "DOUBLE"},
        {'N', 20, 5, {"1,5"}, "DOUBLE"},
    };
    for (const auto& c : cases) {
        const auto field = number_field(c.type, c.length, c.decimals);
        rirezeda::dbf_number_digits digits;
        // Digits build up over every text of the case; with no texts the survey stays as
        // constructed and only the declaration counts.
        for (const char* text : c.stored) rirezeda::dbf_survey_number(text, digits);
        const decimal_type type = decimal_type_choose(field, digits);
        const std::string what = std::to_string(c.length) + "," + std::to_string(c.decimals);
        EXPECT_EQ(c.sql, type.sql) << what;
        // A type is inexact exactly when it falls back to DOUBLE.
        EXPECT_EQ(c.sql != "DOUBLE", type.exact) << what;
        // Only a DOUBLE fallback carries a note.
        EXPECT_EQ(type.exact, type.note.empty()) << what;
        // Every stored value reads back as its own digits.
        for (const char* text : c.stored) {
            // A DOUBLE has no precision and scale to check the literals against.
            if (!type.exact) break;
            std::string out;
            EXPECT_EQ(cell_state::value, decimal_cell(text, type.precision, type.scale, out)) << what << " " << text;
        }
    }
}

// An exponent in any stored text forces DOUBLE, and the note names the field and the rounding to
// 17 significant digits.
TEST(DecimalTypeChoose, DoubleNoteSaysWhy)
{
    const auto field = number_field('N', 20, 5);
    rirezeda::dbf_number_digits digits;
    rirezeda::dbf_survey_number("1.5E+03", digits);
    EXPECT_EQ("Note: field AREA is DOUBLE: some values are written with an exponent; its values are rounded to 17 "
              "significant digits.\n",
              decimal_type_choose(field, digits).note);
}

TEST(DecimalCell, TheStoredDigitsNeverADouble)
{
    struct cell_case {
        const char* stored;
        int precision;
        int scale;
        cell_state state;
        const char* literal;
    };
    const cell_case cases[] = {
        {"12345678901234567.12345678901", 28, 11, cell_state::value, "12345678901234567.12345678901"},
        {"0.1", 5, 2, cell_state::value, "0.1"},
        {"+1.50", 5, 2, cell_state::value, "1.50"},
        {"-.5", 5, 2, cell_state::value, "-0.5"},
        {"5.", 5, 2, cell_state::value, "5"},
        {"-0012.5", 5, 2, cell_state::value, "-0012.5"},       // leading zeros are no digits of the value
        {"1.2500", 5, 2, cell_state::value, "1.25"},           // zeros past the scale dropped
        {"", 5, 2, cell_state::null, ""},
        {"****", 5, 2, cell_state::null, ""},
        {"1.255", 5, 2, cell_state::invalid, ""},             // would be rounded
        {"1234", 5, 2, cell_state::invalid, ""},              // too many digits before the point
        {"1e3", 5, 2, cell_state::invalid, ""},
        {"1,5", 5, 2, cell_state::invalid, ""},
        {".", 5, 2, cell_state::invalid, ""},
        {"-", 5, 2, cell_state::invalid, ""},
    };
    for (const auto& c : cases) {
        // Starting out with text in it shows that decimal_cell also empties the output for null
        // and invalid cells, whose expected literal is empty.
        std::string out = "left over";
        EXPECT_EQ(c.state, decimal_cell(c.stored, c.precision, c.scale, out)) << c.stored;
        EXPECT_EQ(c.literal, out) << c.stored;
    }
}

#include "modern_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

rirezeda::dbf_field make_field(char type, int length, int decimals = 0)
{
    rirezeda::dbf_field field{};
    std::strcpy(field.name, "F");
    field.type = type;
    field.length = static_cast<std::uint8_t>(length);
    field.decimals = static_cast<std::uint8_t>(decimals);
    field.width = static_cast<std::uint8_t>(type == 'D' ? 8 : type == 'L' ? 1 : length);
    return field;
}

}  // namespace

TEST(ModernColumnType, HoldsEveryStoredValue)
{
    struct type_case {
        char type;
        int length;
        int decimals;
        bool as_text;
        const char* expected;
    };
    const type_case cases[] = {
        {'C', 10, 0, false, "VARCHAR(10)"},
        {'C', 254, 0, true, "TEXT"},
        {'N', 1, 0, false, "INT"},
        {'N', 9, 0, false, "INT"},
        {'N', 10, 0, false, "BIGINT"},
        {'N', 18, 0, false, "BIGINT"},
        {'N', 19, 0, false, "DECIMAL(19,0)"},
        {'N', 65, 0, false, "DECIMAL(65,0)"},
        {'N', 100, 0, false, "DECIMAL(65,0)"},
        {'N', 24, 15, false, "DOUBLE"},
        {'N', 5, 1, false, "DOUBLE"},
        {'F', 10, 0, false, "DOUBLE"},
        {'F', 19, 11, false, "DOUBLE"},
        {'D', 8, 0, false, "DATE"},
        {'L', 1, 0, false, "BOOLEAN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, modern_column_type(make_field(c.type, c.length, c.decimals), c.as_text))
            << c.type << c.length << "." << c.decimals;
    }
}

TEST(ModernTextColumns, WidestCharacterFieldsBecomeTextUntilTheRowFits)
{
    // 70 VARCHAR(254) columns count 70 * 1,018 bytes (four bytes a character
    // and two length bytes): the row is too long until the widest fields
    // turn to TEXT; narrow fields stay VARCHAR.
    std::vector<rirezeda::dbf_field> fields;
    for (int i = 0; i < 70; ++i) fields.push_back(make_field('C', 254));
    fields.push_back(make_field('C', 10));
    fields.push_back(make_field('N', 10));
    auto as_text = modern_text_columns(fields);
    ASSERT_EQ(fields.size(), as_text.size());
    // 64 VARCHAR(254) left: 64 * 1,018 + 41 + 8 + 6 * 12 and the 256 bytes
    // kept for the key, the geometry and the overhead make 65,529, within
    // 65,535; with 65 left the row would pass it.
    EXPECT_EQ(std::vector<bool>(6, true), std::vector<bool>(as_text.begin(), as_text.begin() + 6));  // first of equals first
    EXPECT_EQ(std::vector<bool>(as_text.size() - 6, false), std::vector<bool>(as_text.begin() + 6, as_text.end()));

    // The server's own line: 64 VARCHAR(254) columns fit beside key and
    // geometry, 65 do not.
    fields.assign(64, make_field('C', 254));
    EXPECT_EQ(std::vector<bool>(64, false), modern_text_columns(fields));
    fields.assign(65, make_field('C', 254));
    const std::vector<bool> one_turned = modern_text_columns(fields);
    EXPECT_EQ(1, std::count(one_turned.begin(), one_turned.end(), true));

    // The widest goes first whatever its place.
    fields = {make_field('C', 100), make_field('C', 200), make_field('C', 254)};
    for (int i = 0; i < 63; ++i) fields.push_back(make_field('C', 250));
    fields.push_back(make_field('C', 250));
    as_text = modern_text_columns(fields);
    EXPECT_FALSE(as_text[0]);
    EXPECT_FALSE(as_text[1]);
    EXPECT_TRUE(as_text[2]);

    // InnoDB's page: VARCHAR(63) columns count 253 bytes there each; 31 fit,
    // the 32nd turns one to TEXT (42 bytes there). 100 VARCHAR(40) columns
    // keep 32.
    fields.assign(31, make_field('C', 63));
    EXPECT_EQ(std::vector<bool>(31, false), modern_text_columns(fields));
    fields.assign(32, make_field('C', 63));
    EXPECT_EQ(1, std::ranges::count(modern_text_columns(fields), true));
    fields.assign(100, make_field('C', 40));
    EXPECT_EQ(68, std::ranges::count(modern_text_columns(fields), true));
    // On the page the widest narrow field goes first: VARCHAR(254) already
    // counts as little as TEXT would.
    fields.assign(10, make_field('C', 254));
    for (int i = 0; i < 31; ++i) fields.push_back(make_field('C', 63));
    as_text = modern_text_columns(fields);
    EXPECT_EQ(1, std::ranges::count(as_text, true));
    EXPECT_TRUE(as_text[10]);
    // Fields TEXT would not make smaller stay VARCHAR, and the loop ends.
    fields.assign(1000, make_field('C', 2));
    EXPECT_EQ(0, std::ranges::count(modern_text_columns(fields), true));

    // A table that fits keeps every VARCHAR.
    fields = {make_field('C', 254), make_field('C', 254), make_field('D', 8)};
    EXPECT_EQ(std::vector<bool>(3, false), modern_text_columns(fields));
}

TEST(ModernCell, ValuesFromTheStoredText)
{
    struct cell_case {
        char type;
        int length;
        int decimals;
        std::string stored;
        cell_state state;
        std::string out;
    };
    const auto V = cell_state::value;
    const auto NUL = cell_state::null;
    const auto BAD = cell_state::invalid;
    const cell_case cases[] = {
        // integers: written as plain digits, in the column's range
        {'N', 9, 0, "42", V, "42"},
        {'N', 9, 0, "-42", V, "-42"},
        {'N', 9, 0, "+42", V, "42"},
        {'N', 9, 0, "007", V, "7"},
        {'N', 9, 0, "-0", V, "0"},
        {'N', 9, 0, "5.", V, "5"},
        {'N', 9, 0, "12.00", V, "12"},
        {'N', 9, 0, "1e3", V, "1000"},
        {'N', 9, 0, "150E-2", BAD, ""},             // 1.5: an INT would round it
        {'N', 9, 0, "12.5", BAD, ""},
        {'N', 9, 0, "999999999", V, "999999999"},
        {'N', 9, 0, "9e9", BAD, ""},                // past INT
        {'N', 18, 0, "-999999999999999999", V, "-999999999999999999"},
        {'N', 18, 0, "9223372036854775807", V, "9223372036854775807"},
        {'N', 18, 0, "9223372036854775808", BAD, ""},
        {'N', 20, 0, "12345678901234567890", V, "12345678901234567890"},   // past 2^64: exact
        {'N', 20, 0, "-1234567890123456789", V, "-1234567890123456789"},
        {'N', 9, 0, "", NUL, ""},
        {'N', 9, 0, "*", NUL, ""},
        {'N', 9, 0, "*********", NUL, ""},
        {'N', 9, 0, "1*", BAD, ""},
        {'N', 9, 0, "abc", BAD, ""},
        {'N', 9, 0, "1 2", BAD, ""},
        {'N', 9, 0, "-", BAD, ""},
        {'N', 9, 0, ".", BAD, ""},
        {'N', 9, 0, "0x10", BAD, ""},
        {'N', 9, 0, "1,5", BAD, ""},
        // doubles: the text as stored, a leading '+' dropped
        {'N', 24, 15, "1234567890.123456789012345", V, "1234567890.123456789012345"},
        {'N', 10, 2, "5.", V, "5."},
        {'N', 10, 2, ".5", V, ".5"},
        {'N', 10, 2, "-.5", V, "-.5"},
        {'N', 10, 2, "+1.25", V, "1.25"},
        {'N', 10, 2, "-0", V, "-0"},
        {'N', 10, 2, "-0.00", V, "-0.00"},
        {'F', 19, 11, "1.5E+03", V, "1.5E+03"},
        {'F', 19, 11, "-2.5e-7", V, "-2.5e-7"},
        {'F', 19, 11, "1e308", V, "1e308"},
        {'F', 19, 11, "1e400", BAD, ""},             // past a double's range
        {'F', 19, 11, "-1e400", BAD, ""},
        {'F', 19, 11, "1e-400", V, "1e-400"},        // underflows to zero, as the server reads it
        {'F', 19, 11, "1e", BAD, ""},
        {'F', 19, 11, "1e+", BAD, ""},
        {'F', 19, 11, "e5", BAD, ""},
        {'F', 19, 11, "inf", BAD, ""},
        {'F', 19, 11, "nan", BAD, ""},
        {'F', 19, 11, "1.2.3", BAD, ""},
        {'F', 19, 11, "", NUL, ""},
        {'F', 19, 11, "*******************", NUL, ""},
        // dates: checked against the calendar
        {'D', 8, 0, "20240131", V, "2024-01-31"},
        {'D', 8, 0, "20240229", V, "2024-02-29"},
        {'D', 8, 0, "20000229", V, "2000-02-29"},
        {'D', 8, 0, "19000229", BAD, ""},
        {'D', 8, 0, "20230229", BAD, ""},
        {'D', 8, 0, "20230231", BAD, ""},
        {'D', 8, 0, "20230431", BAD, ""},
        {'D', 8, 0, "20231301", BAD, ""},
        {'D', 8, 0, "20230100", BAD, ""},
        {'D', 8, 0, "00000000", NUL, ""},
        {'D', 8, 0, "        ", NUL, ""},
        {'D', 8, 0, "", NUL, ""},
        {'D', 8, 0, "2023-1-1", BAD, ""},
        {'D', 8, 0, "2023010", BAD, ""},
        {'D', 8, 0, "2023 101", BAD, ""},
        // logicals
        {'L', 1, 0, "T", V, "1"},
        {'L', 1, 0, "t", V, "1"},
        {'L', 1, 0, "Y", V, "1"},
        {'L', 1, 0, "y", V, "1"},
        {'L', 1, 0, "F", V, "0"},
        {'L', 1, 0, "f", V, "0"},
        {'L', 1, 0, "N", V, "0"},
        {'L', 1, 0, "n", V, "0"},
        {'L', 1, 0, "?", NUL, ""},
        {'L', 1, 0, " ", NUL, ""},
        {'L', 1, 0, "1", BAD, ""},
        {'L', 1, 0, "x", BAD, ""},
    };
    for (const auto& c : cases) {
        std::string out = "previous";
        EXPECT_EQ(c.state, modern_cell(make_field(c.type, c.length, c.decimals), c.stored, out))
            << c.type << c.length << "." << c.decimals << " '" << c.stored << "'";
        if (c.state == V) {
            EXPECT_EQ(c.out, out) << c.type << " '" << c.stored << "'";
        }
    }
}

TEST(ModernTextIsBlank, EmptyOrBlanksOnly)
{
    EXPECT_TRUE(modern_text_is_blank(""));
    EXPECT_TRUE(modern_text_is_blank(" "));
    EXPECT_TRUE(modern_text_is_blank("    "));
    EXPECT_FALSE(modern_text_is_blank(" a"));
    EXPECT_FALSE(modern_text_is_blank("\t"));
}

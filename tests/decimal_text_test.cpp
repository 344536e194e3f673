#include "decimal_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace rirezeda;

// The grammar row by row, worked out by hand: what a table's number texts
// may hold, and what makes a text no number.
TEST(DecimalTextParse, TakesApartWhatTheGrammarAllows)
{
    struct parse_case {
        std::string text;
        bool number;
        bool negative = false;
        std::string whole = {};
        std::string fraction = {};
        bool has_exponent = false;
        long exponent = 0;
        std::size_t integer_digits = 0;
    };
    const parse_case cases[] = {
        {"42", true, false, "42", "", false, 0, 2},
        {"-007.50", true, true, "007", "50", false, 0, 1},  // leading and trailing zeros kept
        {"+.5", true, false, "", "5", false, 0, 0},
        {"3.", true, false, "3", "", false, 0, 1},
        {"-0", true, true, "0", "", false, 0, 0},
        {"1.5E+03", true, false, "1", "5", true, 3, 1},
        {"2e-7", true, false, "2", "", true, -7, 1},
        {"1e99999999", true, false, "1", "", true, 999999, 1},  // stops growing once past 100000
        {"", false},
        {".", false},      // a point without a digit on either side
        {"-", false},
        {"e5", false},     // an exponent needs a number before it
        {"1e", false},     // and digits of its own
        {"1e+", false},
        {"1,5", false},
        {"12a", false},
        {" 1", false},     // blanks are the caller's to remove
        {"1.2.3", false},
        {"+-1", false},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        decimal_text number;
        ASSERT_EQ(c.number, decimal_text_parse(c.text, number));
        if (!c.number) continue;
        EXPECT_EQ(c.negative, number.negative);
        EXPECT_EQ(c.whole, number.whole);
        EXPECT_EQ(c.fraction, number.fraction);
        EXPECT_EQ(c.has_exponent, number.has_exponent);
        EXPECT_EQ(c.exponent, number.exponent);
        EXPECT_EQ(c.integer_digits, decimal_text_integer_digits(number));
    }
}

TEST(DecimalTextMissing, EmptyOrAsterisksOnly)
{
    EXPECT_TRUE(decimal_text_missing(""));
    EXPECT_TRUE(decimal_text_missing("*****"));
    EXPECT_FALSE(decimal_text_missing("**1*"));
    EXPECT_FALSE(decimal_text_missing("0"));
}

#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

using rirezeda::utf8_any_non_ascii;
using rirezeda::utf8_valid;

TEST(Utf8Valid, WellFormedOnly)
{
    struct utf8_case {
        const char* text;
        bool valid;
        bool non_ascii;
    };
    const utf8_case cases[] = {
        {"", true, false},
        {"plain ASCII text longer than eight bytes", true, false},
        {"\x7F", true, false},              // the last ASCII byte
        {"Z\xC3\xBCrich", true, true},      // ü
        {"\xE2\x82\xAC", true, true},       // €
        {"\xF0\x9F\x98\x80", true, true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true, true},   // U+10FFFF
        {"Z\xFCrich", false, true},         // Latin-1 ü
        {"\xC3", false, true},              // cut after the lead byte
        {"abcdefgh\xE2\x82", false, true},  // cut inside, after an ASCII run
        {"\xC0\xAF", false, true},          // overlong '/'
        {"\xE0\x80\xAF", false, true},      // overlong, three bytes
        {"\xED\xA0\x80", false, true},      // a surrogate
        {"\xF4\x90\x80\x80", false, true},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false, true},
        {"\x80", false, true},  // a lone continuation byte
        {"\xC3\xBC\xBC", false, true},
    };
    for (const auto& c : cases) {
        const std::string text(c.text);
        EXPECT_EQ(c.valid, utf8_valid(text)) << ::testing::PrintToString(text);
        EXPECT_EQ(c.non_ascii, utf8_any_non_ascii(text)) << ::testing::PrintToString(text);
    }
}

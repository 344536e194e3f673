/*
 * Tests the byte-order helpers: swapping 16-, 32- and 64-bit integers and floats, loading big- or
 * little-endian values at any byte offset of a byte span, writing a byte as two hex digits,
 * trimming trailing spaces in place, and a strndup that returns an owning, NUL-padded copy. Every
 * expected value is worked out by hand from the bytes shown.
 */
#include "varlo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <utility>

using namespace rirezeda;

TEST(VarloSwap, ReversesBytesAndIsItsOwnInverse)
{
    // 00 00 27 0A in memory is the big-endian file code 9994.
    const unsigned char code[4] = {0x00, 0x00, 0x27, 0x0A};
    std::uint32_t word;
    // On a little-endian host the word reads 0x0A270000, and swapping it gives 0x0000270A, which
    // is 9994.
    std::memcpy(&word, code, 4);
    EXPECT_EQ(9994u, varlo_swap_uint32(word));
    EXPECT_EQ(0x3412u, varlo_swap_uint16(0x1234u));
    EXPECT_EQ(0x0807060504030201ull, varlo_swap_uint64(0x0102030405060708ull));
    EXPECT_EQ(0x12345678u, varlo_swap_uint32(varlo_swap_uint32(0x12345678u)));

    // 3F F0 followed by six zero bytes is IEEE 754 1.0 in big-endian order.
    const unsigned char one_be[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    double big_endian_one;
    std::memcpy(&big_endian_one, one_be, 8);
    EXPECT_EQ(1.0, varlo_swap_double(big_endian_one));
    EXPECT_EQ(2.5f, varlo_swap_float(varlo_swap_float(2.5f)));
}

// Words as the shape files and tables store them, worked out by hand.
TEST(VarloLoad, ReadsEachByteOrderAtAnyOffset)
{
    // The leading 0xAA puts every later value at an unaligned offset.
    const unsigned char stored[] = {0xAA, 0x00, 0x00, 0x27, 0x0A, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    const auto bytes = std::as_bytes(std::span(stored));
    EXPECT_EQ(9994u, varlo_be<std::uint32_t>(bytes, 1));
    EXPECT_EQ(0x0A270000u, varlo_le<std::uint32_t>(bytes, 1));
    EXPECT_EQ(0x0A27u, varlo_le<std::uint16_t>(bytes, 3));
    // Read from offset 0, the bytes AA 00 00 27 in little-endian order give 0x270000AA.
    EXPECT_EQ(0x270000AA, varlo_le<std::int32_t>(bytes, 0));
    EXPECT_EQ(1.0, varlo_be<double>(bytes, 5));
    // FE FF FF FF is -2 as a little-endian int32, and bytes 4 to 11, ending in C0, are -2.0 as a
    // little-endian double.
    const unsigned char minus_two[] = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xC0};
    EXPECT_EQ(-2, varlo_le<std::int32_t>(std::as_bytes(std::span(minus_two)), 0));
    EXPECT_EQ(-2.0, varlo_le<double>(std::as_bytes(std::span(minus_two)), 4));
}

TEST(VarloHexByte, TwoUpperCaseDigitsHighFirst)
{
    for (const auto& [byte, digits] :
         {std::pair<std::uint8_t, const char*>{0x00, "00"}, {0x0A, "0A"}, {0x9F, "9F"}, {0xFF, "FF"}}) {
        // out is zeroed so its third byte ends the string; the call returns the position just past
        // the two digits.
        char out[3] = {};
        EXPECT_EQ(out + 2, varlo_hex_byte(out, byte));
        EXPECT_STREQ(digits, out);
    }
}

TEST(VarloTrim, ClearsTrailingSpacesOnly)
{
    struct trim_case {
        std::string bytes;
        std::string expected;
    };
    const trim_case cases[] = {
        {"ab    ", std::string("ab\0\0\0\0", 6)},
        {"   ", std::string(" \0\0", 3)},      // the first byte always stays
        {"ab\t", "ab\t"},                       // only the space counts
        {std::string("ab \0", 4), std::string("ab \0", 4)},  // a NUL stops it
        {"  a", "  a"},                         // leading spaces stay
        {" ", " "},
    };
    for (const auto& c : cases) {
        std::string buffer = c.bytes;
        varlo_trim(buffer.data(), buffer.size());
        EXPECT_EQ(c.expected, buffer) << "input '" << c.bytes << "'";
    }
}

TEST(VarloStrndup, AlwaysFullWidthAndTerminated)
{
    // A width of 5 copies "ab" and pads the copy with NULs to 6 bytes, counting the terminator.
    const auto copy = rirezeda::strndup("ab", 5);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, std::memcmp(copy.get(), "ab\0\0\0\0", 6));
    const auto cut = rirezeda::strndup("abcdef", 3);
    ASSERT_NE(nullptr, cut);
    EXPECT_STREQ("abc", cut.get());
}

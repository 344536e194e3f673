/*
 * Checks that fixed_format writes the same fixed-point text as snprintf with "%.*f" or "%.*F" for
 * any double. Special values, exact binary ties, random bit patterns and random coordinates each
 * go through a differ, which formats the value both ways at every decimal count in DECIMALS,
 * alternating upper and lower case on each call. The random tests use fixed seeds, so their values
 * come out the same on every run. Two further tests pin exact texts for signed zeros, ties,
 * infinities and NaNs, and show that the longest text fills FIXED_MAX.
 */
#include "fixed.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using rirezeda::FIXED_MAX;
using rirezeda::fixed_format;

#if defined(__SANITIZE_ADDRESS__)
// Set when built with AddressSanitizer, either through the GCC macro or through Clang's
// __has_feature.
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Random values per decimal count (about three million comparisons in all);
// fewer under the sanitizers, which slow the loops down.
constexpr int RANDOM_PER_DECIMALS = SANITIZED ? 50'000 : 200'000;

// Runs from no point at all up to 255 decimals, the widest count checked, where the longest texts
// come out.
constexpr std::array DECIMALS{0, 1, 2, 6, 10, 15, 20, 255};

// fixed_format writes no terminator and returns the count of characters, so the buffer needs no
// room past FIXED_MAX.
std::string ours(double value, int decimals, bool upper) {
    std::array<char, FIXED_MAX> buffer;
    const std::size_t n = fixed_format(buffer.data(), value, decimals, upper);
    return std::string(buffer.data(), n);
}

std::string printfs(double value, int decimals, bool upper) {
    // One byte more than FIXED_MAX, because snprintf writes a terminating NUL after the text.
    std::array<char, FIXED_MAX + 1> buffer;
    const int n = std::snprintf(buffer.data(), buffer.size(), upper ? "%.*F" : "%.*f", decimals, value);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Compares one value at every decimal count, in both cases; stops the test
// after a handful of differences so that a broken path does not flood the log.
class differ {
public:
    void check(double value) {
        for (int decimals : DECIMALS) {
            check(value, decimals);
        }
    }

    void check(double value, int decimals) {
        // Each call flips the case, so over a run both %f and %F are compared at every decimal
        // count.
        const bool upper = (count_++ & 1) != 0;
        const std::string expected = printfs(value, decimals, upper);
        const std::string got = ours(value, decimals, upper);
        // Only the first ten differences are reported; any after those are not, though the test
        // has already failed.
        if (got != expected && failures_++ < 10) {
            // The bit pattern is printed so that the very double, NaN payload included, can be
            // rebuilt exactly.
            ADD_FAILURE() << "value bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value)
                          << std::dec << " decimals " << decimals << ": got " << got
                          << ", printf " << expected;
        }
    }

private:
    std::uint64_t count_ = 0;
    int failures_ = 0;
};

TEST(FixedFormat, WritesPrintfDigitsForSpecialValues) {
    const double specials[] = {
        0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.0078125, 0.0234375, 2.5000006, 12.25,
        0.0000004, -0.0000004, 0.0000005, -0.0000005, 0.0000015, 1e-300, -1e-300, 1e300,
        -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
        std::nextafter(DBL_MIN, 0.0), 9007199254740991.0, 9007199254740993.0,
        18446744073709551616.0, 1.7014118346046923e38, 3.402823669209385e38, 1e22, 1e23,
        123456789.123456789, -9999999.9999995, 0.999999999, 9.5, 99.5, 0.05, 0.15, 0.25,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::bit_cast<double>(0x7FF0000000000001ULL), std::bit_cast<double>(0xFFF8000000000001ULL),
    };
    differ d;
    for (double value : specials) {
        d.check(value);
    }
}

// Expected texts are written out here rather than taken from snprintf, so sign, case and tie rules
// stay fixed in the test itself.
TEST(FixedFormat, KeepsSignAndCaseOfEdgeValues) {
    struct row {
        double value;
        int decimals;
        bool upper;
        const char* text;
    };
    const row rows[] = {
        {-0.0, 6, true, "-0.000000"},
        {-0.0000004, 6, true, "-0.000000"},  // rounds to zero, keeps its sign
        {0.0000004, 6, true, "0.000000"},
        {2.5000006, 6, true, "2.500001"},
        {0.0078125, 6, false, "0.007812"},   // exact binary tie: to even, down
        {0.0234375, 6, false, "0.023438"},   // exact binary tie: to even, up
        {2.5, 0, false, "2"},                // no point without decimals
        {-1.5, 0, false, "-2"},
        {std::numeric_limits<double>::infinity(), 6, true, "INF"},
        {-std::numeric_limits<double>::infinity(), 6, false, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 6, true, "NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), 6, false, "-nan"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(ours(r.value, r.decimals, r.upper), r.text) << r.value;
    }
}

TEST(FixedFormat, LongestTextFitsTheBuffer) {
    std::array<char, FIXED_MAX> buffer;
    // The result must equal FIXED_MAX exactly: the most negative finite value at 255 decimals
    // fills the buffer with no byte to spare.
    EXPECT_EQ(fixed_format(buffer.data(), -DBL_MAX, 255, false), FIXED_MAX);
}

TEST(FixedFormat, MatchesPrintfOnExactTiesAtTheSeventhDecimal) {
    // k / 2^j for j >= 7 puts an exact binary tie at some decimal place; the
    // 6- and lower-decimal counts then need round-half-to-even.
    differ d;
    // For j up to 12 every k is tried; above 12 the step is 7, to keep the loop short while still
    // covering fractions down to 2^-24.
    for (int j = 7; j <= 24; ++j) {
        const double unit = std::ldexp(1.0, -j);
        for (int k = 1; k < 4096; k += 1 + (j > 12 ? 6 : 0)) {
            const double value = k * unit;
            for (int decimals : {0, 1, 2, 6, 10}) {
                d.check(value, decimals);
                d.check(-value, decimals);
                // Adding 1234567 shows that a tie is rounded the same way when a long integer part
                // comes before it.
                d.check(value + 1234567.0, decimals);
            }
        }
    }
}

TEST(FixedFormat, MatchesPrintfOnRandomBitPatterns) {
    // A fixed seed makes every run test the same patterns, NaNs, infinities and subnormals among
    // them.
    std::mt19937_64 random(20240611);
    differ d;
    for (int decimals : DECIMALS) {
        // Long fractions of huge values are slow in both formatters.
        const int count = decimals == 255 ? RANDOM_PER_DECIMALS / 20 : RANDOM_PER_DECIMALS;
        for (int i = 0; i < count; ++i) {
            d.check(std::bit_cast<double>(random()), decimals);
        }
    }
}

TEST(FixedFormat, MatchesPrintfOnCoordinatesAndSmallAndLargeMagnitudes) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    std::uniform_int_distribution<int> integer(-10'000'000, 10'000'000);
    std::uniform_int_distribution<int> micro(0, 999'999);
    differ d;
    for (int decimals : DECIMALS) {
        // Each pass makes two or three checks, so half the count keeps the total close to the
        // other random test.
        const int count = decimals == 255 ? RANDOM_PER_DECIMALS / 20 : RANDOM_PER_DECIMALS / 2;
        for (int i = 0; i < count; ++i) {
            d.check(coordinate(random), decimals);
            // Decimal-looking coordinates, like those typed in by hand.
            d.check(integer(random) + micro(random) / 1e6, decimals);
            if (i % 4 == 0) {
                // A mantissa between 0.9 and 1.1 scaled by 2 to a power from -1074 to 1023 gives
                // magnitudes from the subnormal range up to near DBL_MAX.
                d.check(std::ldexp(1.0 + coordinate(random) / 1e8, exponent(random)), decimals);
            }
        }
    }
}

}  // namespace

#include "fixed.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rirezeda {

namespace {

__extension__ using u128 = unsigned __int128;

// Above this many decimals m * 10^d may not fit in 128 bits (m < 2^53,
// 10^22 < 2^74), so those go to std::to_chars.
constexpr int FAST_MAX_DECIMALS = 22;

constexpr std::array<u128, FAST_MAX_DECIMALS + 1> _make_powers() {
    std::array<u128, FAST_MAX_DECIMALS + 1> powers{};
    u128 p = 1;
    for (auto& value : powers) {
        value = p;
        p *= 10;
    }
    return powers;
}

constexpr auto POW10 = _make_powers();

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `v` so that they end just before `end`;
// returns the first digit written. Writes nothing for 0.
char* _write_u64_backward(char* end, std::uint64_t v) {
    while (v >= 100) {
        const auto pair = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--end = DIGIT_PAIRS[pair + 1];
        *--end = DIGIT_PAIRS[pair];
    }
    if (v >= 10) {
        const auto pair = static_cast<std::size_t>(v) * 2;
        *--end = DIGIT_PAIRS[pair + 1];
        *--end = DIGIT_PAIRS[pair];
    } else if (v > 0) {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// Same for a 128-bit value, split into 19-digit chunks so that the inner
// loop divides 64-bit numbers only.
char* _write_u128_backward(char* end, u128 v) {
    constexpr std::uint64_t CHUNK = 10000000000000000000ULL;  // 10^19
    while (v > UINT64_MAX) {
        const auto low = static_cast<std::uint64_t>(v % CHUNK);
        v /= CHUNK;
        char* const chunk_end = end;
        end = _write_u64_backward(end, low);
        while (end > chunk_end - 19) {
            *--end = '0';
        }
    }
    return _write_u64_backward(end, static_cast<std::uint64_t>(v));
}

// Lays out `scaled` (the value times 10^decimals, rounded) as integer
// digits, point and exactly `decimals` fraction digits.
std::size_t _write_scaled(char* out, bool negative, u128 scaled, int decimals) {
    std::array<char, 48> digits;
    char* const end = digits.data() + digits.size();
    const char* first = _write_u128_backward(end, scaled);
    const auto count = static_cast<std::size_t>(end - first);
    const auto fraction = static_cast<std::size_t>(decimals);

    char* p = out;
    if (negative) {
        *p++ = '-';
    }
    if (count > fraction) {
        const std::size_t integer = count - fraction;
        std::memcpy(p, first, integer);
        p += integer;
        first += integer;
    } else {
        *p++ = '0';
    }
    if (fraction > 0) {
        *p++ = '.';
        const std::size_t present = count < fraction ? count : fraction;
        std::memset(p, '0', fraction - present);
        p += fraction - present;
        std::memcpy(p, first, present);
        p += present;
    }
    return static_cast<std::size_t>(p - out);
}

// The common case of coordinates: six decimals and a scaled value below
// 2^64, where integer and fraction split by a constant divisor.
std::size_t _write_scaled_6(char* out, bool negative, std::uint64_t scaled) {
    const std::uint64_t integer = scaled / 1000000;
    auto fraction = static_cast<std::uint32_t>(scaled % 1000000);
    std::array<char, 20> digits;
    char* const end = digits.data() + digits.size();
    char* first = _write_u64_backward(end, integer);
    if (first == end) {
        *--first = '0';
    }
    char* p = out;
    *p = '-';
    p += negative;
    const auto count = static_cast<std::size_t>(end - first);
    std::memcpy(p, first, count);
    p += count;
    *p++ = '.';
    for (int i = 4; i >= 0; i -= 2) {
        const auto pair = static_cast<std::size_t>(fraction % 100) * 2;
        fraction /= 100;
        p[i] = DIGIT_PAIRS[pair];
        p[i + 1] = DIGIT_PAIRS[pair + 1];
    }
    return static_cast<std::size_t>(p + 6 - out);
}

std::size_t _write_non_finite(char* out, bool negative, bool is_nan, bool upper) {
    char* p = out;
    if (negative) {
        *p++ = '-';
    }
    const char* word = is_nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    std::memcpy(p, word, 3);
    return static_cast<std::size_t>(p + 3 - out);
}

}  // namespace

std::size_t fixed_format(char* out, double value, int decimals, bool upper) {
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > 255) {
        decimals = 255;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);

    if (biased == 0x7FF) {
        return _write_non_finite(out, negative, mantissa != 0, upper);
    }
    int exponent;  // value = mantissa * 2^exponent
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }

    if (decimals <= FAST_MAX_DECIMALS) {
        if (mantissa == 0) {
            return _write_scaled(out, negative, 0, decimals);
        }
        if (exponent <= 0) {
            const int shift = -exponent;
            if (shift >= 128) {
                // m * 10^d < 2^127, so the quotient is below one half.
                return _write_scaled(out, negative, 0, decimals);
            }
            const u128 product = u128{mantissa} * POW10[static_cast<std::size_t>(decimals)];
            if (shift == 0) {
                return _write_scaled(out, negative, product, decimals);
            }
            u128 quotient = product >> shift;
            const u128 remainder = product & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
                ++quotient;
            }
            if (decimals == 6 && quotient <= UINT64_MAX) {
                return _write_scaled_6(out, negative, static_cast<std::uint64_t>(quotient));
            }
            return _write_scaled(out, negative, quotient, decimals);
        }
        // An integer: exact while m * 2^e * 10^d fits in 128 bits.
        const int mantissa_bits = 64 - std::countl_zero(mantissa);
        if (mantissa_bits + exponent <= 127) {
            const u128 integer = u128{mantissa} << exponent;
            const u128 power = POW10[static_cast<std::size_t>(decimals)];
            if (integer <= ~u128{0} / power) {
                return _write_scaled(out, negative, integer * power, decimals);
            }
        }
    }

    // Large magnitudes and long fractions: to_chars gives printf's digits.
    // The sign is written here so that -0.0 and values rounding to zero keep it.
    char* p = out;
    if (negative) {
        *p++ = '-';
    }
    const auto result =
        std::to_chars(p, out + FIXED_MAX, std::fabs(value), std::chars_format::fixed, decimals);
    return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace rirezeda

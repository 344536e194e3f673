// Byte order, hexadecimal digits, fixed-width text helpers and the
// library's identification strings. The shape files mix big-endian and
// little-endian words: every reader takes them from its bytes with
// varlo_le and varlo_be.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

namespace rirezeda {

// "rirezeda 0.5.5" followed by a build note.
extern const char* const varlo_version;
// Copyright text, several lines, ending with a line feed.
extern const char* const varlo_copyright;
// Name of the licence the library is distributed under.
extern const char* const varlo_license;

// Each returns its argument with the byte order reversed, whatever the host's.
std::uint16_t varlo_swap_uint16(std::uint16_t value);
std::uint32_t varlo_swap_uint32(std::uint32_t value);
std::uint64_t varlo_swap_uint64(std::uint64_t value);
// The float or double whose stored bytes are those of `value` reversed.
float varlo_swap_float(float value);
double varlo_swap_double(double value);

// The value of type T (an integer or a floating-point number) whose bytes
// stand at byte `at` of `bytes` in byte order `order`, whatever the host's.
// The caller has checked that they lie inside `bytes`.
template <typename T, std::endian order>
T varlo_load(std::span<const std::byte> bytes, std::size_t at)
{
    static_assert(std::is_trivially_copyable_v<T>);
    assert(at <= bytes.size() && sizeof(T) <= bytes.size() - at);
    std::array<std::byte, sizeof(T)> word;
    std::memcpy(word.data(), bytes.data() + at, sizeof(T));
    if constexpr (order != std::endian::native) std::reverse(word.begin(), word.end());
    return std::bit_cast<T>(word);
}

template <typename T>
T varlo_le(std::span<const std::byte> bytes, std::size_t at)
{
    return varlo_load<T, std::endian::little>(bytes, at);
}

template <typename T>
T varlo_be(std::span<const std::byte> bytes, std::size_t at)
{
    return varlo_load<T, std::endian::big>(bytes, at);
}

// Writes the two upper-case hexadecimal digits of `byte` at `out`, the high
// one first; returns out + 2.
inline char* varlo_hex_byte(char* out, std::uint8_t byte)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out[0] = DIGITS[byte >> 4];
    out[1] = DIGITS[byte & 0x0F];
    return out + 2;
}

// Turns the trailing spaces of the `length`-byte buffer into NUL bytes, from
// the last byte toward the front. Only 0x20 counts; the first byte is never
// cleared, and buffers of length 0 or 1 are left alone. Returns `buffer`.
char* varlo_trim(char* buffer, std::size_t length);

// Returns a new buffer of exactly n + 1 bytes: the first n bytes of `text`
// (stopping at its NUL), NUL-filled to n bytes and NUL-terminated; null when
// memory runs out. The buffer belongs to the caller.
std::unique_ptr<char[]> strndup(const char* text, std::size_t n);

}  // namespace rirezeda

// Byte-order reversal, fixed-width text helpers and the library's
// identification strings. The shape files mix big-endian and little-endian
// words; the library runs on little-endian hosts and reverses the big-endian
// ones with these helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Turns the trailing spaces of the `length`-byte buffer into NUL bytes, from
// the last byte toward the front. Only 0x20 counts; the first byte is never
// cleared, and buffers of length 0 or 1 are left alone. Returns `buffer`.
char* varlo_trim(char* buffer, std::size_t length);

// Returns a new buffer of exactly n + 1 bytes: the first n bytes of `text`
// (stopping at its NUL), NUL-filled to n bytes and NUL-terminated; null when
// memory runs out. The buffer belongs to the caller.
std::unique_ptr<char[]> strndup(const char* text, std::size_t n);

}  // namespace rirezeda

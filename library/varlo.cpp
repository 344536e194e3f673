/*
 * Byte-order swaps built from shifts and masks, so their result does not depend on the host's byte
 * order, together with the library's identification strings and two helpers for fixed-width text.
 */
#include "varlo.h"

#include <bit>
#include <cstring>
#include <new>

namespace rirezeda {

const char* const varlo_version = "rirezeda 0.5.5 (C++20, little-endian hosts)";
const char* const varlo_copyright =
    "Copyright (C) 2026 the varlofeed developers.\n"
    "This is free software; see the licence for copying conditions. There is NO\n"
    "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n";
const char* const varlo_license = "MIT License";

std::uint16_t varlo_swap_uint16(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t varlo_swap_uint32(std::uint32_t value)
{
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
           ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

std::uint64_t varlo_swap_uint64(std::uint64_t value)
{
    // Swaps each 32-bit half and exchanges the halves: 0x0102030405060708 becomes
    // 0x0807060504030201.
    return (static_cast<std::uint64_t>(varlo_swap_uint32(static_cast<std::uint32_t>(value))) << 32) |
           varlo_swap_uint32(static_cast<std::uint32_t>(value >> 32));
}

float varlo_swap_float(float value)
{
    // bit_cast reinterprets the bits without a numeric conversion, so any float bit pattern, NaNs
    // included, comes back with its bytes reversed.
    return std::bit_cast<float>(varlo_swap_uint32(std::bit_cast<std::uint32_t>(value)));
}

double varlo_swap_double(double value)
{
    return std::bit_cast<double>(varlo_swap_uint64(std::bit_cast<std::uint64_t>(value)));
}

char* varlo_trim(char* buffer, std::size_t length)
{
    if (length <= 1) return buffer;
    // For example, "AB  " with length 4 clears bytes 3 and 2 and stops at 'B'. Spaces in the
    // middle are kept.
    for (std::size_t i = length - 1; i > 0 && buffer[i] == ' '; --i) buffer[i] = '\0';
    return buffer;
}

std::unique_ptr<char[]> strndup(const char* text, std::size_t n)
{
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
    if (!copy) return nullptr;
    std::size_t i = 0;
    for (; i < n && text[i] != '\0'; ++i) copy[i] = text[i];
    // Clears from where copying stopped through byte n. For example, n = 5 with "ab" writes 'a',
    // 'b' and then four NUL bytes.
    std::memset(copy.get() + i, 0, n + 1 - i);
    return copy;
}

}  // namespace rirezeda

/*
 * Checks and decodes UTF-8 one sequence at a time. utf8_sequence_length accepts a sequence from
 * its lead byte and the allowed range of its second byte, and utf8_code_point decodes a sequence
 * it has accepted. utf8_valid walks a whole text with utf8_sequence_length, skipping pure ASCII
 * eight bytes at a time. utf8_characters counts lead bytes only after the text passes that check.
 */
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rirezeda {

std::size_t utf8_sequence_length(std::string_view text)
{
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    std::size_t more = 0;
    // For example, after E0 the second byte must be A0 or more to exclude overlong forms. After ED
    // it must be 9F or less to exclude surrogates. After F0 it must be 90 or more, and after F4 it
    // must be 8F or less to stay within U+10FFFF.
    unsigned char low = 0x80;   // bounds of the second byte: they exclude
    unsigned char high = 0xBF;  // overlong forms, surrogates, past U+10FFFF
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A text shorter than the sequence counts as malformed. For example, E2 82 alone has size 2
    // where 3 bytes are needed.
    if (text.size() <= more || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i <= more; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return more + 1;
}

char32_t utf8_code_point(std::string_view text, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    if (length <= 1) return byte(0);
    // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For
    // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t value = byte(0) & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3Fu);
    return value;
}

bool utf8_valid(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Eight ASCII bytes at a time: most texts are mostly ASCII.
        while (bytes.size() >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data(), 8);
            // A word with any high bit set leaves the fast path. The per-sequence check then
            // resumes at the word's first byte, taking any ASCII bytes there one at a time.
            if ((word & 0x8080808080808080ULL) != 0) break;
            bytes.remove_prefix(8);
        }
        if (bytes.empty()) break;
        const std::size_t length = utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::size_t utf8_characters(std::string_view text)
{
    // A malformed text falls back to its byte count, as if it were in a single-byte code page.
    if (!utf8_valid(text)) return text.size();
    // Every byte but a continuation byte starts a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool utf8_any_non_ascii(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace rirezeda

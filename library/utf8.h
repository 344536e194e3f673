// Well-formed UTF-8: the length and code point of the sequence that starts
// a text, and the test of a whole text that tells UTF-8 from a single-byte
// code page. Well-formed means the shortest form of a scalar value up to
// U+10FFFF, no surrogates, no sequence cut short.
#pragma once

#include <cstddef>
#include <string_view>

namespace rirezeda {

// The bytes (1 to 4) of the well-formed sequence at the start of `text`;
// 0 when the text is empty or starts with no well-formed sequence.
std::size_t utf8_sequence_length(std::string_view text);

// The code point of the well-formed sequence at the start of `text`, of
// `length` bytes as utf8_sequence_length gave.
char32_t utf8_code_point(std::string_view text, std::size_t length);

// True when `bytes` is well-formed UTF-8.
bool utf8_valid(std::string_view bytes);

// The characters of `text` when it is well-formed UTF-8, else its bytes.
std::size_t utf8_characters(std::string_view text);

// True when some byte of `bytes` is past ASCII (0x80 or more).
bool utf8_any_non_ascii(std::string_view bytes);

}  // namespace rirezeda

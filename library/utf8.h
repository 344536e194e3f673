// Reading UTF-8 one character at a time: the length of the well-formed
// sequence that starts a text, and its code point. Well-formed means the
// shortest form of a scalar value up to U+10FFFF, no surrogates.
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

}  // namespace rirezeda

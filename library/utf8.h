// Well-formed UTF-8, checked byte by byte: the test that tells a text in
// UTF-8 from one in a single-byte code page.
#pragma once

#include <string_view>

namespace rirezeda {

// True when `bytes` is well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF, no sequence cut short.
bool utf8_valid(std::string_view bytes);

// True when some byte of `bytes` is past ASCII (0x80 or more).
bool utf8_any_non_ascii(std::string_view bytes);

}  // namespace rirezeda

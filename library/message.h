// The one way out for the library's messages. Every failure and warning
// the library reports is one line formatted here; it goes to standard error
// unless a caller has set a hook (tests and fuzz targets capture messages
// that way). The texts are the library's own; a prefix names the module.
#pragma once

#include <string>
#include <string_view>

namespace rirezeda {

// Receives one whole message, its line feed included.
using message_hook = void (*)(std::string_view text, void* context);

// Formats the message printf-style and hands it to the hook, or writes it to
// standard error when none is set. With a `prefix` ("DBF", "SHP") the text is
// preceded by the prefix and ": ". The format carries its own line feed.
[[gnu::format(printf, 2, 3)]] void varlo_message(const char* prefix, const char* format, ...);

// A text from a file made safe to quote in a message: bytes below 0x20,
// 0x7F and bytes of no well-formed UTF-8 sequence are written as \xNN, so
// that a file cannot drive the terminal.
std::string varlo_escape(std::string_view text);

// Sends later messages to `hook` with `context`; null restores standard error.
void varlo_set_message_hook(message_hook hook, void* context);

// Reports a failed allocation: the message, as varlo_message, and a mark
// that varlo_out_of_memory_reported() answers until the next reset. A
// caller thus tells a failure for want of memory from one of the file.
[[gnu::format(printf, 2, 3)]] void varlo_out_of_memory(const char* prefix, const char* format, ...);
bool varlo_out_of_memory_reported();
void varlo_out_of_memory_reset();

}  // namespace rirezeda

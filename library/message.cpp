/*
 * Formats each message into one piece of text, the optional "prefix: " first, on the stack or,
 * when longer, in a string of its exact size, and passes it whole to the hook set by
 * varlo_set_message_hook or writes it to standard error. The hook, its context and the
 * out-of-memory mark are file-wide state shared by every call; the mark stays set from
 * varlo_out_of_memory until varlo_out_of_memory_reset.
 */
#include "message.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "utf8.h"
#include "varlo.h"

namespace rirezeda {

namespace {

message_hook hook_ = nullptr;
void* hook_context_ = nullptr;
bool out_of_memory_ = false;

[[gnu::format(printf, 2, 0)]] void _varlo_vmessage(const char* prefix, const char* format, va_list args)
{
    // Most messages fit the stack buffer; a longer one is formatted again
    // into a string of its exact size, so nothing is cut.
    std::array<char, 512> small;
    std::size_t at = 0;
    if (prefix != nullptr) {
        const int written = std::snprintf(small.data(), small.size(), "%s: ", prefix);
        // A prefix that would not fit the 512-byte buffer is dropped (at back to 0) and the body
        // starts at the front; "DBF" gives "DBF: ", so at = 5.
        if (written > 0) at = static_cast<std::size_t>(written) < small.size() ? static_cast<std::size_t>(written) : 0;
    }
    va_list again;
    // The first vsnprintf consumes args; this copy lets the long path format the same arguments a
    // second time.
    va_copy(again, args);
    const int body = std::vsnprintf(small.data() + at, small.size() - at, format, args);
    std::string_view text;
    std::string large;
    // Fits only with room left for the terminating NUL: at = 5 and body = 506 make 511, under 512.
    if (body >= 0 && at + static_cast<std::size_t>(body) < small.size()) {
        text = std::string_view(small.data(), at + static_cast<std::size_t>(body));
    } else if (body >= 0) {
        try {
            large.assign(small.data(), at);
            // One byte more for the NUL that vsnprintf writes, taken off again by pop_back.
            large.resize(at + static_cast<std::size_t>(body) + 1);
            std::vsnprintf(large.data() + at, large.size() - at, format, again);
            large.pop_back();
            text = large;
        } catch (...) {
            text = std::string_view(small.data(), small.size() - 1);  // cut rather than lose it
        }
    }
    va_end(again);
    if (hook_ != nullptr) {
        hook_(text, hook_context_);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

}  // namespace

void varlo_message(const char* prefix, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    _varlo_vmessage(prefix, format, args);
    va_end(args);
}

void varlo_out_of_memory(const char* prefix, const char* format, ...)
{
    out_of_memory_ = true;
    va_list args;
    va_start(args, format);
    _varlo_vmessage(prefix, format, args);
    va_end(args);
}

bool varlo_out_of_memory_reported()
{
    return out_of_memory_;
}

void varlo_out_of_memory_reset()
{
    out_of_memory_ = false;
}

void varlo_set_message_hook(message_hook hook, void* context)
{
    hook_ = hook;
    hook_context_ = context;
}

std::string varlo_escape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        const auto c = static_cast<unsigned char>(text[0]);
        // A byte that starts no well-formed sequence, or a control byte, becomes \xNN on its own;
        // only that one byte is consumed, so decoding resumes at the next byte.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            std::array<char, 4> code{'\\', 'x'};
            varlo_hex_byte(code.data() + 2, c);
            escaped.append(code.data(), code.size());
            text.remove_prefix(1);
        } else {
            escaped.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return escaped;
}

}  // namespace rirezeda

// Collects the library's messages in place of standard error while it
// lives; the messages then go to standard error again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "message.h"

namespace fixture {

class message_capture {
public:
    // With `reserve`, that many bytes of messages are taken in without an
    // allocation (for runs whose allocations are made to fail).
    explicit message_capture(std::size_t reserve = 0)
    {
        text_.reserve(reserve);
        rirezeda::varlo_set_message_hook(&_append, &text_);
    }
    ~message_capture() { rirezeda::varlo_set_message_hook(nullptr, nullptr); }
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;

    // Every message said since the capture began, line feeds included.
    const std::string& text() const { return text_; }

private:
    static void _append(std::string_view text, void* context) { static_cast<std::string*>(context)->append(text); }

    std::string text_;
};

}  // namespace fixture

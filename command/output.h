// The command's output stream: a large buffer in front of a file
// descriptor (standard output or the -o file). Text is appended piece by
// piece and written out in big blocks. The first failed write is kept, so
// the run can stop and report it instead of claiming a full conversion.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// Owns a file descriptor: closed when the owner goes. -1 holds none.
class file_descriptor {
public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(file_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    file_descriptor& operator=(file_descriptor&& other) noexcept;
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct output {
    int fd = 1;  // borrowed
    std::vector<char> buffer = std::vector<char>(OUTPUT_BUFFER_SIZE);
    std::size_t used = 0;
    int error = 0;  // errno of the first failed write; 0 while all is well

    static constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 18;
};

// Writes the buffered text out; returns false when this or an earlier
// write failed (output::error holds the cause). Later text is dropped.
bool output_flush(output& out);

inline void output_write(output& out, std::string_view text)
{
    if (text.size() > out.buffer.size() - out.used) {
        output_flush(out);
        if (text.size() > out.buffer.size()) {
            // Larger than the whole buffer: pass it through in pieces.
            while (text.size() > out.buffer.size()) {
                std::memcpy(out.buffer.data(), text.data(), out.buffer.size());
                out.used = out.buffer.size();
                output_flush(out);
                text.remove_prefix(out.buffer.size());
            }
        }
    }
    std::memcpy(out.buffer.data() + out.used, text.data(), text.size());
    out.used += text.size();
}

inline void output_put(output& out, char c)
{
    if (out.used == out.buffer.size()) output_flush(out);
    out.buffer[out.used++] = c;
}

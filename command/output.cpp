/*
 * Writes the output buffer to its descriptor, retrying interrupted writes and keeping the first
 * error, and closes an owned descriptor on move-assignment or destruction.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>

bool output_flush(output& out)
{
    std::size_t done = 0;
    while (out.error == 0 && done < out.used) {
        const ssize_t wrote = ::write(out.fd, out.buffer.data() + done, out.used - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
        } else if (wrote == 0) {
            // A write of zero bytes could repeat forever, so it is recorded as EIO.
            out.error = EIO;
        } else {
            done += static_cast<std::size_t>(wrote);
        }
    }
    // Reset even after a failure, so unwritten text is dropped and later appends still find room.
    out.used = 0;
    return out.error == 0;
}

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

file_descriptor::~file_descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

#include "buffered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace rirezeda {

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

// Reads into `into` at the descriptor's current offset until it is full or
// the file ends; -1 on an error.
std::int64_t _read_fully(int fd, std::span<std::byte> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::read(fd, into.data() + done, into.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// Bytes the window holds from the logical offset on; 0 when the offset lies
// outside it.
std::size_t _available(const buffered_file& file)
{
    const std::int64_t window_end = file.window_offset + static_cast<std::int64_t>(file.window_size);
    if (file.offset < file.window_offset || file.offset >= window_end) return 0;
    return static_cast<std::size_t>(window_end - file.offset);
}

// Refills the window so that it starts at the logical offset. What the
// window already holds from there on stays and only the rest is read: a
// record that straddles the window's end is read once, and the readers'
// seek back to its start stays inside the new window.
std::int64_t _fill(buffered_file& file)
{
    const std::size_t kept = _available(file);
    if (kept > 0) {
        const auto at = static_cast<std::size_t>(file.offset - file.window_offset);
        std::memmove(file.buffer.data(), file.buffer.data() + at, kept);
    }
    file.window_offset = file.offset;
    file.window_size = kept;
    if (::lseek(file.fd, file.offset + static_cast<std::int64_t>(kept), SEEK_SET) < 0) return -1;
    const std::int64_t got = _read_fully(file.fd, std::span(file.buffer).subspan(kept));
    if (got < 0) return -1;
    file.window_size += static_cast<std::size_t>(got);
    return got;
}

}  // namespace

int buffered_file_open(buffered_file& file, const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    buffered_file_attach(file, fd);
    return fd;
}

void buffered_file_attach(buffered_file& file, int fd)
{
    file.fd = fd;
    file.window_offset = 0;
    file.window_size = 0;
    file.offset = 0;
}

std::int64_t buffered_file_read(buffered_file& file, std::span<std::byte> into)
{
    if (file.fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (file.buffer.empty() && into.size() < BUFFER_SIZE) {
        try {
            file.buffer.resize(BUFFER_SIZE);
        } catch (const std::bad_alloc&) {
            // Without a window every read goes straight to the file.
        }
    }
    const bool fits_window = into.size() < file.buffer.size();
    std::size_t available = _available(file);
    if (available < into.size() && fits_window) {
        if (_fill(file) < 0) return -1;
        available = _available(file);
    }
    const std::size_t take = std::min(into.size(), available);
    if (take > 0) {
        const auto at = static_cast<std::size_t>(file.offset - file.window_offset);
        std::memcpy(into.data(), file.buffer.data() + at, take);
        file.offset += static_cast<std::int64_t>(take);
    }
    // A read that fits the window was served from it, refilled above: it is
    // short only at the end of the file.
    if (take == into.size() || fits_window) return static_cast<std::int64_t>(take);
    // Larger than the window: the rest goes straight into the caller's bytes.
    if (::lseek(file.fd, file.offset, SEEK_SET) < 0) return -1;
    const std::int64_t got = _read_fully(file.fd, into.subspan(take));
    if (got < 0) return -1;
    file.offset += got;
    return static_cast<std::int64_t>(take) + got;
}

std::int64_t buffered_file_seek(buffered_file& file, std::int64_t offset)
{
    if (file.fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    // The descriptor itself moves on the next refill.
    file.offset = offset;
    return offset;
}

int buffered_file_close(buffered_file& file)
{
    if (file.fd < 0) return -1;
    const int result = ::close(file.fd);
    file.fd = -1;
    file.window_size = 0;
    std::vector<std::byte>().swap(file.buffer);
    return result;
}

}  // namespace rirezeda

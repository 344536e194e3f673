// A read-only file descriptor with a read-ahead buffer. The readers take
// small pieces (4-byte words, one record) and often seek back a short way;
// both are served from the buffer, so that a pass over a file costs one
// system call per buffer-full. A refill keeps what the window holds from the
// position on, so that a pass in order reads each byte of the file once,
// even where a record straddles the window's end. Reads and seeks keep the
// meaning of read(2) and lseek(2): a read returns the bytes it got (fewer
// only at the end of the file) or -1 on an error; a seek returns the new
// offset or -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rirezeda {

struct buffered_file {
    int fd = -1;
    std::vector<std::byte> buffer;   // read-ahead window, allocated at open
    std::int64_t window_offset = 0;  // file offset of buffer[0]
    std::size_t window_size = 0;     // valid bytes in the window
    std::int64_t offset = 0;         // logical file position of the next read
};

// Opens `path` read-only; returns the descriptor, or -1 with errno set.
int buffered_file_open(buffered_file& file, const char* path);

// Takes over a descriptor opened elsewhere, positioned at offset 0.
void buffered_file_attach(buffered_file& file, int fd);

// Reads up to into.size() bytes at the logical position. Returns the count,
// which is short only at the end of the file, or -1 on a read error.
std::int64_t buffered_file_read(buffered_file& file, std::span<std::byte> into);

// Moves the logical position; returns it, or -1 for a negative offset.
std::int64_t buffered_file_seek(buffered_file& file, std::int64_t offset);

// Closes the descriptor (when open) and returns close(2)'s result; the
// descriptor is then -1. Returns -1 when no descriptor is open.
int buffered_file_close(buffered_file& file);

}  // namespace rirezeda

// What every fuzz target shares: a private scratch directory, created once
// per process and removed at exit, where each input is written under a
// fixed name so the readers can open it by path; and the silencing of the
// readers' messages.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "message.h"

namespace fuzz {

// The harness itself failed: said on descriptor 2, past the message hook,
// and ended.
[[noreturn]] inline void harness_failure(const char* what, const std::string& path)
{
    const int error = errno;
    ::dprintf(STDERR_FILENO, "fuzz harness: %s %s: %s\n", what, path.c_str(), std::strerror(error));
    std::abort();
}

// The lowest free descriptor. A reader that leaves a descriptor open moves
// it up; the targets compare it before and after each input.
inline int lowest_free_descriptor()
{
    const int fd = ::dup(STDIN_FILENO);
    if (fd >= 0) ::close(fd);
    return fd;
}

// A shared-memory file system keeps the many small writes off the disk.
inline std::filesystem::path scratch_root()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

inline const std::filesystem::path& scratch_dir()
{
    static const std::filesystem::path dir = [] {
        std::string name = (scratch_root() / "varlofeed-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            harness_failure("mkdtemp", name);
        }
        static std::filesystem::path removed_at_exit;
        removed_at_exit = name;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed_at_exit, ignored);
        });
        return std::filesystem::path(name);
    }();
    return dir;
}

// Replaces the file `name` in the scratch directory with `size` bytes of
// `data` and returns its path. A failure to write is the harness's fault,
// not the reader's, so it stops the run.
inline std::string write_input(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = (scratch_dir() / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        harness_failure("open", path);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written <= 0) {
            harness_failure("write", path);
        }
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
    return path;
}

// Removes the file `name` from the scratch directory, if it is there.
inline void remove_input(const char* name)
{
    std::error_code ignored;
    std::filesystem::remove(scratch_dir() / name, ignored);
}

// The readers report damaged files once per record: written out, the
// messages would drown libFuzzer's own report, so the message hook drops
// them (libFuzzer and the sanitizers write to standard error themselves).
// VARLO_FUZZ_VERBOSE=1 keeps them, for looking at one input.
inline void silence_messages()
{
    const char* verbose = std::getenv("VARLO_FUZZ_VERBOSE");
    if (verbose != nullptr && verbose[0] == '1') return;
    rirezeda::varlo_set_message_hook([](std::string_view, void*) {}, nullptr);
}

}  // namespace fuzz

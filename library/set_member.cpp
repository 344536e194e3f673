#include "set_member.h"

#include <cerrno>
#include <new>
#include <span>

#include "buffered_file.h"
#include "message.h"

namespace rirezeda {

namespace {

std::string _upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Reads `result.path` into `result.text`; false, with `result` untouched but
// for its path, when the file does not exist.
bool _set_member_read_one(set_member& result, std::size_t limit)
{
    buffered_file file;
    if (buffered_file_open(file, result.path.c_str()) < 0) {
        const int error = errno;
        // A missing directory on the way is as absent as a missing file.
        if (error == ENOENT || error == ENOTDIR) return false;
        result.status = set_member_status::unreadable;
        result.error = error;
        return true;
    }
    // One byte past the limit tells a member of exactly `limit` bytes from a
    // longer one without asking the file's size, which a pipe does not know.
    result.text.resize(limit + 1);
    const std::int64_t got = buffered_file_read(file, std::as_writable_bytes(std::span(result.text)));
    const int error = errno;
    buffered_file_close(file);
    if (got < 0) {
        result.text.clear();
        result.status = set_member_status::unreadable;
        result.error = error;
    } else if (static_cast<std::size_t>(got) > limit) {
        result.text.clear();
        result.status = set_member_status::too_large;
    } else {
        result.text.resize(static_cast<std::size_t>(got));
        result.status = set_member_status::read;
    }
    return true;
}

}  // namespace

set_member set_member_read(std::string_view base_name, std::string_view extension, std::size_t limit)
{
    set_member result;
    try {
        result.path.assign(base_name).append(extension);
        if (_set_member_read_one(result, limit)) return result;
        const std::string given = result.path;
        result.path.assign(base_name).append(_upper(extension));
        if (_set_member_read_one(result, limit)) return result;
        result.path = given;
        return result;
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory(nullptr, "Out of memory reading %.*s%.*s\n", static_cast<int>(base_name.size()),
                            base_name.data(), static_cast<int>(extension.size()), extension.data());
        result.text.clear();
        result.status = set_member_status::unreadable;
        result.error = ENOMEM;
        return result;
    }
}

}  // namespace rirezeda

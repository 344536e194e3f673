// The small optional members of a shapefile set (the .cpg code-page name,
// the .prj coordinate system), read whole into memory. A member is found as
// the base name plus its extension, or plus the extension in upper case when
// the first is absent. Reading gives only the bytes and why there are none:
// what a member says, and what its absence or refusal means, is the caller's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rirezeda {

enum class set_member_status {
    read,        // `text` holds the whole member
    absent,      // neither spelling of the member exists
    unreadable,  // it exists but cannot be opened or read; `error` says why
    too_large,   // it holds more bytes than the limit; nothing was kept
};

struct set_member {
    set_member_status status = set_member_status::absent;
    std::string path;  // the member that was read or refused; absent: base + extension as given
    std::string text;  // the member's bytes (NULs included), only when read
    int error = 0;     // errno of the failed open or read, only when unreadable
};

// Reads base_name + extension (".cpg"), or base_name + the extension in
// upper case (".CPG") when the first does not exist, refusing a member of
// more than `limit` bytes. Prints no message: a missing or refused member is
// not a failure of the set. When memory runs out, the result is unreadable
// with error ENOMEM, after varlo_out_of_memory's message.
set_member set_member_read(std::string_view base_name, std::string_view extension, std::size_t limit);

}  // namespace rirezeda

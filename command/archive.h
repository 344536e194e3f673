// Sets read from zip archives. A file argument `roads.zip` (or
// `data.zip/roads`, naming one set of several) is resolved once, before
// the run reads anything: the set's members (.shp, .shx, .dbf, .prj, .cpg,
// in any letter case, from any folder of the archive) are copied, streamed
// through a bounded buffer, into a private temporary directory, and the run
// opens them there as it opens a plain set. The directory goes with its
// owner, at the end of the run, whatever the way out.
//
// A hostile archive is refused whole before anything is extracted from it:
// too many entries, a member path that climbs out (`../`, absolute), an
// encrypted member, one stated far larger than its compressed bytes; a
// member that inflates past its stated size stops the extraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exit_status.h"

// The members a set must bring from its archive: those that a plain set
// must have under the same options.
struct archive_needs {
    bool shp = true;
    bool shx = true;
    bool dbf = true;
    // --modern: a plain argument must name a set (its .shp or .dbf is a
    // file), and may do so with a member's extension (`roads.shp`).
    bool plain_set = false;
};

// Bounds past which an archive is refused.
struct archive_limits {
    std::uint64_t max_entries = 100000;
    std::uint64_t max_ratio = 1000;             // a member's stated size over its compressed size...
    std::uint64_t ratio_from_bytes = 1u << 20;  // ...for a member stated larger than this
};

// A private directory (mode 0700) and the files in it, removed with the
// owner; an empty owner holds nothing. Movable, not copyable.
class temporary_directory {
public:
    temporary_directory() = default;
    ~temporary_directory();
    temporary_directory(temporary_directory&& other) noexcept;
    temporary_directory& operator=(temporary_directory&& other) noexcept;
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;

    // Makes a new directory under the temporary folder ($TMPDIR, else
    // /tmp); false, with errno set, when it cannot.
    bool make();
    const std::string& path() const { return path_; }

private:
    void remove() noexcept;
    std::string path_;  // empty: nothing owned
};

// One file argument, ready to open.
struct resolved_set {
    std::string base;               // the base path to open: the argument, or the set extracted into `directory`
    std::string shown;              // the set in messages: the argument, or `ARCHIVE/path/in/archive` (escaped)
    temporary_directory directory;  // holds the extracted members; empty for a plain set
};

// The archive an argument names: the argument itself when it ends in
// `.zip` (any case) and is no directory, or the leading `x.zip` of
// `x.zip/roads` when that is a file. None for a plain set.
std::optional<std::string> archive_path(std::string_view argument);

// The argument without its member extension (.shp, .shx, .dbf, any case),
// or none when it ends in none.
std::optional<std::string> archive_plain_stem(std::string_view argument);

// Resolves a file argument into `set`: a plain set as given (under
// `needs.plain_set`: the set of that base, else of the argument without a
// member's extension, else EXIT_OPEN_FAILED after a message that says what
// was looked for); a set in an archive extracted into a new temporary
// directory. Returns none on success,
// else, after a message, the exit status to end the run with:
// EXIT_USAGE when the argument is wrong (an archive of several sets and
// none named, or a name the archive lacks: the message lists its sets),
// EXIT_OPEN_FAILED when the archive cannot be read, is refused or lacks a
// member `needs` asks for, EXIT_NO_MEMORY when an allocation failed.
stop_status archive_resolve(const std::string& argument, const archive_needs& needs, resolved_set& set,
                            const archive_limits& limits = {});

/*
 * Turns a file argument into a base path to open, extracting a set from a zip archive when the
 * argument names one. archive_resolve asks _split whether the argument names an archive; a plain
 * argument is passed through or, under needs.plain_set, checked by _resolve_plain. An archive goes
 * through _resolve_archive, which runs _open, _sets, _choose and _check_member on every present
 * member before temporary_directory::make and _extract, so a refused archive writes nothing. The
 * directory lives in resolved_set and is removed with it, partial files included, and any
 * std::bad_alloc is caught at the top and becomes EXIT_NO_MEMORY.
 */
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "message.h"
#include "output.h"

using rirezeda::varlo_escape;
using rirezeda::varlo_message;

namespace {

// Members are copied through one buffer of this size: memory stays flat
// whatever the size of the archive.
constexpr std::size_t COPY_BUFFER_BYTES = std::size_t{64} << 10;

// A refusal lists at most this many of an archive's sets.
constexpr std::size_t LISTED_SETS = 20;

// The members of a set, in the order they are looked for and extracted.
enum member_kind : std::size_t { SHP, SHX, DBF, PRJ, CPG, MEMBER_KINDS };
// Indexed by member_kind; lowercase because _member_kind lowers an entry's extension before
// comparing with these.
constexpr std::array<const char*, MEMBER_KINDS> EXTENSIONS = {"shp", "shx", "dbf", "prj", "cpg"};

// Deleter for the archive owner; zip_discard closes the archive without writing anything back to
// it.
struct _archive_discarder {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using _archive_owner = std::unique_ptr<zip_t, _archive_discarder>;

// Deleter that closes an opened member, so every early return of _extract releases it.
struct _member_closer {
    void operator()(zip_file_t* member) const noexcept { zip_fclose(member); }
};
using _member_owner = std::unique_ptr<zip_file_t, _member_closer>;

// A set met in an archive: its path there without the extension, and the
// entry of each member it has.
struct _archive_set {
    // Keeps the case of the first member seen, replaced by the .shp member's stem once that is
    // met.
    std::string stem;
    // The archive's entry index for each kind, none when the set lacks that member.
    std::array<std::optional<zip_uint64_t>, MEMBER_KINDS> members;

    // A group holding only .shx, .prj or .cpg members is no set, and _choose skips it.
    bool is_set() const { return members[SHP] || members[DBF]; }
};

// An argument split into its archive and the set named inside, if any.
struct _archive_argument {
    std::string archive;
    std::string inner;  // empty: the archive's only set
};

// ASCII-only lowering, independent of the locale; bytes outside A–Z, such as those of UTF-8 names,
// pass unchanged.
char _lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string _lower(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return _lower(c); });
    return lowered;
}

// Only `text` is lowered, so `suffix` must be given in lowercase: "Roads.ZIP" matches ".zip".
bool _ends_with_ignoring_case(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && _lower(text.substr(text.size() - suffix.size())) == suffix;
}

// stat follows symbolic links, so a link to a regular file counts as a regular file; a path that
// cannot be stat'ed is of no type.
bool _is(const std::string& path, mode_t type)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

bool _is_separator(char c)
{
    return c == '/' || c == '\\';
}

// An argument ending in .zip that is not a directory names an archive even when it does not exist,
// so _open reports it as missing. Otherwise each ".zip/" is tried from the left and the first
// prefix that is a regular file wins: for "a.zip/b.zip/roads" with a.zip a file, the archive is
// a.zip and the inner name "b.zip/roads".
std::optional<_archive_argument> _split(std::string_view argument)
{
    if (_ends_with_ignoring_case(argument, ".zip")) {
        std::string path(argument);
        if (!_is(path, S_IFDIR)) return _archive_argument{std::move(path), ""};
    }
    const std::string lowered = _lower(argument);
    // Searching the lowered copy makes ".ZIP/" match too, while the substrings are cut from the
    // original so the paths keep their case.
    for (std::size_t at = lowered.find(".zip/"); at != std::string::npos; at = lowered.find(".zip/", at + 1)) {
        std::string path(argument.substr(0, at + 4));
        if (!_is(path, S_IFREG)) continue;
        // Slashes are trimmed at both ends: "x.zip//roads/" gives "roads", and "x.zip/" gives the
        // empty inner name of the archive's only set.
        std::string_view inner = argument.substr(at + 5);
        while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
        return _archive_argument{std::move(path), std::string(inner)};
    }
    return std::nullopt;
}

// An entry whose path is absolute (`/x`, `\x`, `C:x`) or goes up (`..`).
bool _climbs_out(std::string_view name)
{
    if (!name.empty() && _is_separator(name.front())) return true;
    // A drive letter followed by a colon, as in "C:x", is absolute too.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return true;
    }
    // Walks the components between separators of either kind; `start <= size` still visits an
    // empty last component, and `start = end + 1` passes the end to stop. "a/../b" climbs out,
    // "a..b" does not.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !_is_separator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Folders, and the resource forks that macOS adds under __MACOSX/, hold
// no member.
bool _skipped(std::string_view name)
{
    // An entry ending in a separator is a folder; an empty name holds no member either.
    if (name.empty() || _is_separator(name.back())) return true;
    return name.substr(0, 9) == "__MACOSX/" || name.find("/__MACOSX/") != std::string_view::npos;
}

// `stem` is written only on a match. The dot must lie in the last component: "Data/Roads.SHP"
// gives SHP with stem "Data/Roads", while "v2.0/roads" gives none.
std::optional<member_kind> _member_kind(std::string_view name, std::string_view& stem)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t separator = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::nullopt;
    const std::string extension = _lower(name.substr(dot + 1));
    for (std::size_t kind = 0; kind < MEMBER_KINDS; ++kind) {
        if (extension == EXTENSIONS[kind]) {
            stem = name.substr(0, dot);
            return static_cast<member_kind>(kind);
        }
    }
    return std::nullopt;
}

// The part after the last separator of either kind, or the whole stem when it has none.
std::string_view _base_name(std::string_view stem)
{
    const std::size_t separator = stem.find_last_of("/\\");
    return separator == std::string_view::npos ? stem : stem.substr(separator + 1);
}

// "`a', `b'" for the sets of a refusal, the first LISTED_SETS of them.
std::string _list(const std::vector<std::string_view>& names)
{
    // With 25 names, the first 20 are listed and " and 5 more" follows.
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < LISTED_SETS; ++i) {
        if (i > 0) list += ", ";
        list.append("`").append(varlo_escape(names[i])).append("'");
    }
    if (names.size() > LISTED_SETS) list += " and " + std::to_string(names.size() - LISTED_SETS) + " more";
    return list;
}

std::string _list(const std::vector<const _archive_set*>& sets)
{
    std::vector<std::string_view> stems;
    for (const _archive_set* set : sets) stems.push_back(set->stem);
    return _list(stems);
}

// Widens for printf's %llu, whatever type std::uint64_t is.
unsigned long long _ull(std::uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

// The archive's entries grouped into sets by path without extension,
// ignoring case. Refuses the archive (-1 after a message) on an entry that
// climbs out, or on a set with two members of one kind.
int _sets(zip_t* archive, const std::string& path, std::vector<_archive_set>& sets, const archive_limits& limits)
{
    // A negative count, libzip's error, is refused as is a count over the limit.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
        varlo_message(nullptr, "Archive `%s' holds %lld entries, more than %llu: refusing it.\n", path.c_str(),
                      static_cast<long long>(count), _ull(limits.max_entries));
        return -1;
    }
    // Maps each lowered stem to its index in `sets`, so "Roads.shp" and "roads.DBF" join one set
    // while `sets` keeps the order of first appearance.
    std::map<std::string, std::size_t> by_key;
    for (zip_uint64_t entry = 0; entry < static_cast<zip_uint64_t>(count); ++entry) {
        const char* raw = zip_get_name(archive, entry, ZIP_FL_ENC_GUESS);
        if (raw == nullptr) {
            varlo_message(nullptr, "Couldn't read archive `%s': %s.\n", path.c_str(), zip_strerror(archive));
            return -1;
        }
        const std::string_view name(raw);
        // Checked on every entry, skipped ones and those of no member kind included: one such
        // entry refuses the whole archive.
        if (_climbs_out(name)) {
            varlo_message(nullptr,
                          "Archive `%s': member `%s' has a path that climbs out (absolute, or `..'): "
                          "refusing the archive.\n",
                          path.c_str(), varlo_escape(name).c_str());
            return -1;
        }
        std::string_view stem;
        const std::optional<member_kind> kind = _skipped(name) ? std::nullopt : _member_kind(name, stem);
        if (!kind) continue;
        // try_emplace adds a key only when new; sets.size() is the index the new set is about to
        // take.
        const auto [at, added] = by_key.try_emplace(_lower(stem), sets.size());
        if (added) sets.push_back(_archive_set{std::string(stem), {}});
        _archive_set& set = sets[at->second];
        // "a/roads.shp" and "A/ROADS.SHP" share the lowered stem, so they are two .shp members of
        // one set and the archive is refused.
        if (set.members[*kind]) {
            varlo_message(nullptr, "Archive `%s' holds two .%s members of the set `%s': refusing it.\n",
                          path.c_str(), EXTENSIONS[*kind], varlo_escape(set.stem).c_str());
            return -1;
        }
        set.members[*kind] = entry;
        if (*kind == SHP) set.stem = stem;  // the shapes name the set
    }
    return 0;
}

// The set the argument names, or the archive's only one; null after a
// message with `status` set.
const _archive_set* _choose(const std::vector<_archive_set>& all, const _archive_argument& argument, int& status)
{
    // Only groups with a .shp or .dbf are offered, listed or matched.
    std::vector<const _archive_set*> sets;
    for (const _archive_set& set : all) {
        if (set.is_set()) sets.push_back(&set);
    }
    const char* path = argument.archive.c_str();
    if (sets.empty()) {
        varlo_message(nullptr, "Archive `%s' holds no shapefile set (no .shp or .dbf member).\n", path);
        status = EXIT_OPEN_FAILED;
        return nullptr;
    }
    std::vector<const _archive_set*> named;
    // Without an inner name every set is a candidate: one set is chosen, several give the "name
    // one" message.
    if (argument.inner.empty()) {
        named = sets;
    } else {
        // The path in the archive, else the base name alone; a member's
        // extension may be given too.
        std::string_view inner = argument.inner;
        std::string_view stem;
        // Any of the five extensions may end the name: "roads.prj" looks for the set "roads".
        if (_member_kind(inner, stem)) inner = stem;
        const std::string key = _lower(inner);
        // The full path in the archive is tried first, ignoring case; the base name only when that
        // matches nothing, so "roads" matching both "a/roads" and "b/roads" is ambiguous.
        for (const _archive_set* set : sets) {
            if (_lower(set->stem) == key) named.push_back(set);
        }
        if (named.empty()) {
            for (const _archive_set* set : sets) {
                if (_lower(_base_name(set->stem)) == key) named.push_back(set);
            }
        }
    }
    if (named.size() == 1) return named.front();
    // Both no match and several matches are a wrong argument, not an unreadable archive.
    status = EXIT_USAGE;
    if (named.empty()) {
        varlo_message(nullptr, "Archive `%s' holds no set `%s'; its sets: %s.\n", path,
                      varlo_escape(argument.inner).c_str(), _list(sets).c_str());
    } else {
        // The suggested argument uses the first match's stem.
        varlo_message(nullptr, "Archive `%s' holds %zu sets: %s; name one, as in `%s/%s'.\n", path, named.size(),
                      _list(named).c_str(), path, varlo_escape(named.front()->stem).c_str());
    }
    return nullptr;
}

// Checks a member before anything is extracted: readable, not encrypted,
// compressed by a method of bounded memory, not a bomb. Its stated size
// goes to `size`. False after a message.
bool _check_member(zip_t* archive, zip_uint64_t entry, const std::string& path, const archive_limits& limits,
                   std::uint64_t& size)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    const char* name = zip_get_name(archive, entry, ZIP_FL_ENC_GUESS);
    const std::string shown = varlo_escape(name != nullptr ? name : "");
    // All four fields must be valid in the entry, or the member is refused.
    constexpr zip_uint64_t NEEDED =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(archive, entry, 0, &stat) != 0 || (stat.valid & NEEDED) != NEEDED) {
        varlo_message(nullptr, "Archive `%s': couldn't read the entry of member `%s'.\n", path.c_str(),
                      shown.c_str());
        return false;
    }
    if (stat.encryption_method != ZIP_EM_NONE) {
        varlo_message(nullptr, "Archive `%s': member `%s' is encrypted: refusing it.\n", path.c_str(),
                      shown.c_str());
        return false;
    }
    // Other methods' decoders may size their memory from the stream.
    const bool readable =
        stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE || stat.comp_method == ZIP_CM_BZIP2;
    if (!readable || !zip_compression_method_supported(stat.comp_method, 0)) {
        varlo_message(nullptr,
                      "Archive `%s': member `%s' is compressed by method %d, which is not read "
                      "(stored, deflate and bzip2 are).\n",
                      path.c_str(), shown.c_str(), int{stat.comp_method});
        return false;
    }
    // The floor of 1 keeps an empty compressed size from dividing by zero. With the defaults, 2
    // GiB stated from 1 MiB is a ratio of 2048 and is refused, while any member stated at 1 MiB or
    // less passes whatever its ratio.
    const std::uint64_t compressed = std::max<std::uint64_t>(stat.comp_size, 1);
    if (stat.size > limits.ratio_from_bytes && stat.size / compressed > limits.max_ratio) {
        varlo_message(nullptr,
                      "Archive `%s': member `%s' states %llu bytes from %llu compressed, a ratio over "
                      "%llu: refusing it.\n",
                      path.c_str(), shown.c_str(), _ull(stat.size), _ull(stat.comp_size), _ull(limits.max_ratio));
        return false;
    }
    // Written only when every check passed; _extract holds the copy to this size.
    size = stat.size;
    return true;
}

// Loops over short writes and retries on EINTR; a write of zero bytes counts as a failure so the
// loop cannot spin.
bool _write_all(int fd, const std::byte* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies a member into the file `to`, stopping as soon as it passes its
// stated size. False after a message.
bool _extract(zip_t* archive, zip_uint64_t entry, std::uint64_t size, const std::string& path,
              const std::string& to, std::vector<std::byte>& buffer)
{
    const char* name = zip_get_name(archive, entry, ZIP_FL_ENC_GUESS);
    const std::string shown = varlo_escape(name != nullptr ? name : "");
    // Opened before the output file, so a member that cannot be read leaves no file behind.
    const _member_owner member(zip_fopen_index(archive, entry, 0));
    if (!member) {
        varlo_message(nullptr, "Archive `%s': couldn't read member `%s': %s.\n", path.c_str(), shown.c_str(),
                      zip_strerror(archive));
        return false;
    }
    // O_EXCL and O_NOFOLLOW make the open fail when the path exists already, as a link included;
    // the file is made with mode 0600.
    const file_descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Reads errno when called, so it must be called straight after the failing open or write.
    const auto failed_write = [&] {
        const int error = errno;
        varlo_message(nullptr, "Archive `%s': couldn't extract member `%s' to `%s': Error %i: %s\n", path.c_str(),
                      shown.c_str(), to.c_str(), error, std::strerror(error));
        return false;
    };
    if (!out.valid()) return failed_write();
    std::uint64_t copied = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(member.get(), buffer.data(), buffer.size());
        if (got < 0) {
            varlo_message(nullptr, "Archive `%s': couldn't extract member `%s': %s.\n", path.c_str(),
                          shown.c_str(), zip_file_strerror(member.get()));
            return false;
        }
        if (got == 0) break;
        copied += static_cast<std::uint64_t>(got);
        // Checked before writing, so bytes past the stated size never reach the file; a partial
        // file is removed with the directory.
        if (copied > size) {
            varlo_message(nullptr, "Archive `%s': member `%s' inflates past its stated %llu bytes: refusing it.\n",
                          path.c_str(), shown.c_str(), _ull(size));
            return false;
        }
        if (!_write_all(out.get(), buffer.data(), static_cast<std::size_t>(got))) return failed_write();
    }
    // A member shorter than stated is refused as well.
    if (copied < size) {
        varlo_message(nullptr, "Archive `%s': member `%s' ends after %llu of its stated %llu bytes.\n",
                      path.c_str(), shown.c_str(), _ull(copied), _ull(size));
        return false;
    }
    return true;
}

_archive_owner _open(const std::string& path)
{
    // zip_open reports a system error by its own code only: open the file
    // first to say why it cannot be read.
    const file_descriptor probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe.valid()) {
        const int error = errno;
        varlo_message(nullptr, "Couldn't open archive `%s': Error %i: %s\n", path.c_str(), error,
                      std::strerror(error));
        return nullptr;
    }
    int error = 0;
    _archive_owner archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (archive) return archive;
    if (error == ZIP_ER_NOZIP) {
        varlo_message(nullptr, "Couldn't read archive `%s': it is not a zip archive.\n", path.c_str());
    } else if (error == ZIP_ER_MEMORY) {
        // Reported through varlo_out_of_memory, which _resolve_archive then checks with
        // varlo_out_of_memory_reported to pick EXIT_NO_MEMORY.
        rirezeda::varlo_out_of_memory(nullptr, "Couldn't read archive `%s': out of memory.\n", path.c_str());
    } else {
        // Turns libzip's error code into its text; zip_error_fini releases the structure.
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        varlo_message(nullptr, "Couldn't read archive `%s': %s.\n", path.c_str(), zip_error_strerror(&reason));
        zip_error_fini(&reason);
    }
    return nullptr;
}

stop_status _resolve_archive(const _archive_argument& argument, const archive_needs& needs,
                             resolved_set& resolved, const archive_limits& limits)
{
    const std::string& path = argument.archive;
    const _archive_owner archive = _open(path);
    if (!archive) return rirezeda::varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_OPEN_FAILED;
    std::vector<_archive_set> sets;
    if (_sets(archive.get(), path, sets, limits) < 0) return EXIT_OPEN_FAILED;
    // A fallback only: _choose sets the status whenever it returns null.
    int status = EXIT_OPEN_FAILED;
    const _archive_set* set = _choose(sets, argument, status);
    if (set == nullptr) return status;

    const std::string stem = varlo_escape(set->stem);
    // Only the three main members can be required; .prj and .cpg are extracted when present and
    // never asked for.
    const std::array<std::pair<member_kind, bool>, 3> needed = {
        {{SHP, needs.shp}, {SHX, needs.shx}, {DBF, needs.dbf}}};
    for (const auto& [kind, need] : needed) {
        if (need && !set->members[kind]) {
            varlo_message(nullptr, "Archive `%s': the set `%s' has no .%s member.\n", path.c_str(), stem.c_str(),
                          EXTENSIONS[kind]);
            return EXIT_OPEN_FAILED;
        }
    }
    // Every present member is checked before the directory is made, so a refusal writes nothing to
    // disk.
    std::array<std::uint64_t, MEMBER_KINDS> sizes{};
    for (std::size_t kind = 0; kind < MEMBER_KINDS; ++kind) {
        if (set->members[kind] && !_check_member(archive.get(), *set->members[kind], path, limits, sizes[kind])) {
            return EXIT_OPEN_FAILED;
        }
    }

    if (!resolved.directory.make()) {
        const int error = errno;
        varlo_message(nullptr, "Couldn't make a temporary directory for archive `%s': Error %i: %s\n",
                      path.c_str(), error, std::strerror(error));
        return EXIT_OPEN_FAILED;
    }
    // The archive's paths never name a file written here: only the set's
    // base name, which holds no separator, inside the private directory.
    resolved.base = resolved.directory.path() + "/" + std::string(_base_name(set->stem));
    // One buffer of COPY_BUFFER_BYTES serves every member in turn.
    std::vector<std::byte> buffer(COPY_BUFFER_BYTES);
    for (std::size_t kind = 0; kind < MEMBER_KINDS; ++kind) {
        if (!set->members[kind]) continue;
        const std::string to = resolved.base + "." + EXTENSIONS[kind];
        if (!_extract(archive.get(), *set->members[kind], sizes[kind], path, to, buffer)) return EXIT_OPEN_FAILED;
    }
    // The archive path is shown as given and the stem escaped; `stem` was escaped once above for
    // both uses.
    resolved.shown = path + "/" + stem;
    return std::nullopt;
}

// A set is there when its shapes or its table are.
bool _plain_set_exists(const std::string& base)
{
    // Follows _is, so a link to a regular .shp or .dbf counts.
    return _is(base + ".shp", S_IFREG) || _is(base + ".dbf", S_IFREG);
}

// "`DIR/a', `DIR/b'" for the sets of a folder, sorted; empty for none.
std::string _folder_sets(const std::string& folder)
{
    std::vector<std::string> stems;
    // An unreadable folder, or one that fails part way, lists what was read.
    std::error_code error;
    // The error_code form throws nothing; the loop stops at the first error and keeps the stems
    // read so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        // Follows links; an entry whose type cannot be read is skipped.
        if (!entry->is_regular_file(ignored)) continue;
        // The extensions a plain set is opened by, as _plain_set_exists.
        const std::string extension = entry->path().extension().string();
        // Compared in lowercase only, as _plain_set_exists opens only lowercase extensions.
        if (extension == ".shp" || extension == ".dbf") stems.push_back(entry->path().stem().string());
    }
    // roads.shp and roads.dbf give the stem "roads" twice; sorting lets unique drop the copy.
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    // The folder is not empty: _is found it to be a directory.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> paths;
    for (const std::string& stem : stems) paths.push_back(prefix + stem);
    return _list(std::vector<std::string_view>(paths.begin(), paths.end()));
}

// A plain argument under --modern: the set it names, or, with a member's
// extension, the set without it; EXIT_OPEN_FAILED after a message that
// says what was looked for.
stop_status _resolve_plain(const std::string& argument, resolved_set& set)
{
    // "roads.shp" tries the base "roads.shp" first, then "roads".
    std::vector<std::string> bases = {argument};
    if (std::optional<std::string> stem = archive_plain_stem(argument)) bases.push_back(std::move(*stem));
    for (const std::string& base : bases) {
        if (!_plain_set_exists(base)) continue;
        set.base = base;
        set.shown = base;
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const std::string& base : bases) {
        for (const char* extension : {".shp", ".dbf"}) names.push_back(varlo_escape(base + extension));
    }
    // Joined as "a, b, c and d": for "roads.shp" the names are roads.shp.shp, roads.shp.dbf,
    // roads.shp and roads.dbf. There are always at least two names.
    std::string looked_for = names.front();
    for (std::size_t i = 1; i < names.size(); ++i)
        looked_for += (i + 1 < names.size() ? ", " : " and ") + names[i];
    std::string folder;
    if (_is(argument, S_IFDIR)) {
        const std::string sets = _folder_sets(argument);
        folder = "; `" + varlo_escape(argument) + "' is a folder holding " +
                 (sets.empty() ? std::string("no set") : "the sets " + sets);
    }
    varlo_message(nullptr, "No shapefile set `%s': looked for %s%s.\n", varlo_escape(argument).c_str(),
                  looked_for.c_str(), folder.c_str());
    return EXIT_OPEN_FAILED;
}

}  // namespace

temporary_directory::~temporary_directory()
{
    remove();
}

// The moved-from owner is emptied so that only one destructor removes the directory.
temporary_directory::temporary_directory(temporary_directory&& other) noexcept : path_(std::move(other.path_))
{
    other.path_.clear();
}

temporary_directory& temporary_directory::operator=(temporary_directory&& other) noexcept
{
    // A self-move would otherwise remove the directory and then keep its path; the directory held
    // before is removed first.
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

bool temporary_directory::make()
{
    // Making again first removes the directory already held.
    remove();
    std::error_code error;
    std::filesystem::path root = std::filesystem::temp_directory_path(error);
    // temp_directory_path reads TMPDIR on POSIX; when it fails, /tmp is used.
    if (error) root = "/tmp";
    std::string name = (root / "varlofeed-XXXXXX").string();
    // mkdtemp fills in the Xs in place in the string's own buffer, so `name` holds the new path.
    if (::mkdtemp(name.data()) == nullptr) return false;  // made with mode 0700
    path_ = std::move(name);
    return true;
}

void temporary_directory::remove() noexcept
{
    if (path_.empty()) return;
    std::error_code ignored;
    // Errors are ignored, and the path is cleared either way so nothing is removed twice.
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

std::optional<std::string> archive_plain_stem(std::string_view argument)
{
    std::string_view stem;
    const std::optional<member_kind> kind = _member_kind(argument, stem);
    // An empty optional equals no kind, so a name without a member extension and one ending in
    // .prj or .cpg both give none.
    if (kind != SHP && kind != SHX && kind != DBF) return std::nullopt;
    return std::string(stem);
}

// Only the archive part; a set named inside it is dropped.
std::optional<std::string> archive_path(std::string_view argument)
{
    std::optional<_archive_argument> split = _split(argument);
    if (!split) return std::nullopt;
    return std::move(split->archive);
}

stop_status archive_resolve(const std::string& argument, const archive_needs& needs, resolved_set& set,
                            const archive_limits& limits)
{
    // Covers allocations of every step below, the extraction buffer included.
    try {
        const std::optional<_archive_argument> split = _split(argument);
        if (!split) {
            // Without plain_set the argument is not checked here; opening it later reports what is
            // missing.
            if (needs.plain_set) return _resolve_plain(argument, set);
            set.base = argument;
            set.shown = argument;
            return std::nullopt;
        }
        return _resolve_archive(*split, needs, set, limits);
    } catch (const std::bad_alloc&) {
        rirezeda::varlo_out_of_memory(nullptr, "Couldn't allocate memory to read archive `%s'\n",
                                      argument.c_str());
        return EXIT_NO_MEMORY;
    }
}

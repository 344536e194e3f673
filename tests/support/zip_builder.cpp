/*
 * Builds zip archives for tests with libzip and then edits their headers in place. write_zip adds
 * members from memory with the chosen compression and discards the archive on any failure.
 * patch_member follows the end record to the central directory and rewrites one member's fields in
 * both its central and its local header.
 */
#include "zip_builder.h"

#include <zip.h>

#include <stdexcept>

namespace fixture {

void write_zip(const std::filesystem::path& file, const std::vector<zip_member>& members)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open " + file.string() + ": " + std::to_string(error));
    const auto fail = [&](const std::string& what) {
        // The message is taken before zip_discard, which frees the archive that zip_strerror reads
        // from.
        const std::string reason = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(reason);
    };
    for (const zip_member& member : members) {
        // The content lives in `members` until zip_close has written it.
        zip_source_t* source = zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
        if (source == nullptr) fail("zip_source_buffer");
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed here;
            // one it accepted belongs to the archive.
            zip_source_free(source);
            fail("zip_file_add " + member.name);
        }
        const zip_int32_t method = member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
            fail("zip_set_file_compression");
        }
    }
    if (zip_close(archive) != 0) fail("zip_close " + file.string());
}

std::vector<zip_member> set_members(const std::filesystem::path& base, const std::string& folder)
{
    std::vector<zip_member> members;
    // Only these five extensions are packed, in this order; a missing member is skipped, so a set
    // without .prj or .cpg still zips.
    for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        std::filesystem::path file = base;
        file += extension;
        if (!std::filesystem::exists(file)) continue;
        // folder is joined as given, so it needs its own trailing '/' to place the members in a
        // directory.
        members.push_back({folder + file.filename().string(), read_file(file)});
    }
    return members;
}

namespace {

std::uint32_t le32(const bytes& b, std::size_t at)
{
    if (at + 4 > b.size()) throw std::runtime_error("zip cut short");
    return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(b[at + 2]) << 16 | std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t le16(const bytes& b, std::size_t at)
{
    return le32(b, at) & 0xFFFF;
}

std::string name_at(const bytes& b, std::size_t at, std::size_t length)
{
    if (at + length > b.size()) throw std::runtime_error("zip cut short");
    return std::string(reinterpret_cast<const char*>(b.data() + at), length);
}

}  // namespace

void patch_member(bytes& zip, const std::string& name, const member_patch& patch)
{
    // The archive as libzip writes it: no comment, no data descriptors.
    const std::size_t end = zip.size() - 22;
    // End record: the entry count is at +10 and the central directory offset at +16.
    const std::size_t entries = le16(zip, end + 10);
    std::size_t at = le32(zip, end + 16);
    for (std::size_t i = 0; i < entries; ++i) {
        // Central header: the name length is at +28, the extra length at +30, the comment length
        // at +32, the local header offset at +42 and the name at +46.
        const std::size_t name_length = le16(zip, at + 28);
        if (name_at(zip, at + 46, name_length) == name) {
            const std::size_t local = le32(zip, at + 42);
            if (patch.flags) {
                // Both copies are patched so they agree: flags at +8 and +6, method at +10 and +8,
                // uncompressed size at +24 and +22.
                put_le16(zip, at + 8, *patch.flags);
                put_le16(zip, local + 6, *patch.flags);
            }
            if (patch.method) {
                put_le16(zip, at + 10, *patch.method);
                put_le16(zip, local + 8, *patch.method);
            }
            if (patch.size) {
                put_le32(zip, at + 24, *patch.size);
                put_le32(zip, local + 22, *patch.size);
            }
            return;
        }
        // The next central header starts after the 46 fixed bytes and this entry's name, extra and
        // comment fields.
        at += 46 + name_length + le16(zip, at + 30) + le16(zip, at + 32);
    }
    throw std::runtime_error("no member " + name);
}

}  // namespace fixture

// Builds zip archives for tests with libzip itself, from members given in
// code or from the files of a set the fixture builder wrote; and patches
// an archive's headers where a test needs one that libzip would not write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace fixture {

struct zip_member {
    std::string name;  // the path in the archive
    bytes content;
    bool stored = false;  // true: no compression; false: deflate
};

// Writes `members`, in order, as a zip archive at `file`; throws
// std::runtime_error when libzip fails, which fails the calling test.
void write_zip(const std::filesystem::path& file, const std::vector<zip_member>& members);

// The members of the set at `base` (base.shp, .shx, .dbf, .prj, .cpg, those
// that exist), each named `folder` + its file name.
std::vector<zip_member> set_members(const std::filesystem::path& base, const std::string& folder = "");

// Header fields to overwrite in a member, where a test needs an archive
// that libzip would not write.
struct member_patch {
    std::optional<std::uint16_t> flags;   // general-purpose flags (bit 0: encrypted)
    std::optional<std::uint16_t> method;  // compression method
    std::optional<std::uint32_t> size;    // stated uncompressed size
};

// Patches the member `name` in both its local header and its central
// directory entry. Throws std::runtime_error when there is no such member.
void patch_member(bytes& zip, const std::string& name, const member_patch& patch);

}  // namespace fixture

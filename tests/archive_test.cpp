// Sets read from zip archives: the members found in any folder and letter
// case and copied byte for byte into a private directory that goes with
// its owner; a set chosen by name among several; hostile archives refused
// with their message, nothing left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "exit_status.h"
#include "fixture_builder.h"
#include "message_capture.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using fixture::zip_member;

fixture::shp_layout two_points()
{
    return fixture::shapes_of(1, {fixture::point_at(1.5, 0.75), fixture::point_at(-2.25, -1.125)});
}

fixture::dbf_layout two_names()
{
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 8, 0}};
    table.rows = {{"first"}, {"second"}};
    return table;
}

// A scratch directory holding a set `roads` (with .prj and .cpg) to zip,
// with TMPDIR pointed at a folder of its own, so a test sees every
// directory an extraction makes and that none is left.
class ArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr) old_tmpdir_ = old;
        fs::create_directory(dir_.path() / "tmp");
        ::setenv("TMPDIR", (dir_.path() / "tmp").c_str(), 1);
        fs::create_directory(dir_.path() / "set");
        base_ = dir_.write_set("set/roads", two_points(), two_names());
        dir_.write("set/roads.prj", fixture::text("GEOGCS[\"x\"]"));
        dir_.write("set/roads.cpg", fixture::text("1252"));
    }

    void TearDown() override
    {
        if (old_tmpdir_) {
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Writes an archive named `name` into the scratch directory.
    std::string zip(const std::string& name, const std::vector<zip_member>& members) const
    {
        const fs::path file = dir_.path() / name;
        fixture::write_zip(file, members);
        return file.string();
    }

    std::size_t temporary_directories() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.path() / "tmp"), {}));
    }

    fixture::scratch_dir dir_;
    fs::path base_;  // the plain set
    std::optional<std::string> old_tmpdir_;
};

// Members renamed: `folder` before each, extensions in upper case when
// `upper`.
std::vector<zip_member> renamed(std::vector<zip_member> members, const std::string& folder, bool upper)
{
    for (zip_member& member : members) {
        if (upper) {
            for (char& c : member.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        member.name = folder + member.name;
    }
    return members;
}

TEST_F(ArchiveTest, ExtractsTheSetFromAnyFolderAndLetterCase)
{
    struct layout {
        const char* folder;
        bool upper;
        const char* stem;  // the set's name in the archive
    };
    for (const layout& l : {layout{"", false, "roads"}, layout{"data/2024/", true, "data/2024/ROADS"},
                            layout{"win\\", false, "win\\roads"}}) {
        SCOPED_TRACE(l.stem);
        std::vector<zip_member> members = renamed(fixture::set_members(base_), l.folder, l.upper);
        // Neither a resource fork nor an unrelated file is a set.
        members.push_back({"__MACOSX/._roads.shp", fixture::text("fork")});
        members.push_back({"readme.txt", fixture::text("about")});
        members.front().stored = true;
        const std::string archive = zip("roads.zip", members);
        std::string directory;
        {
            resolved_set set;
            fixture::message_capture messages;
            ASSERT_EQ(std::nullopt, archive_resolve(archive, {}, set)) << messages.text();
            EXPECT_EQ("", messages.text());
            EXPECT_EQ(archive + "/" + l.stem, set.shown);
            directory = set.directory.path();
            EXPECT_EQ(fs::path(set.base).parent_path(), fs::path(directory));
            EXPECT_EQ(l.upper ? "ROADS" : "roads", fs::path(set.base).filename());
            EXPECT_EQ(fs::perms::owner_all, fs::status(directory).permissions());
            for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
                EXPECT_EQ(fixture::read_file(base_.string() + extension), fixture::read_file(set.base + extension))
                    << extension;
            }
            EXPECT_EQ(5, std::distance(fs::directory_iterator(directory), {}));
        }
        EXPECT_FALSE(fs::exists(directory));
    }
}

// Several sets: refused with their list unless one is named, by its path
// in the archive or its base name, with or without a member's extension.
TEST_F(ArchiveTest, ChoosesTheNamedSetAmongSeveral)
{
    std::vector<zip_member> members = fixture::set_members(base_, "a/");
    for (zip_member& member : fixture::set_members(base_, "b/")) {
        member.name.replace(2, 5, "rivers");
        members.push_back(member);
    }
    const std::string archive = zip("two.zip", members);
    struct choice {
        std::string inner;
        int status;
        std::string result;  // the base name chosen, or the message
    };
    const std::vector<choice> choices = {
        {"", EXIT_USAGE,
         "Archive `" + archive + "' holds 2 sets: `a/roads', `b/rivers'; name one, as in `" + archive +
             "/a/roads'.\n"},
        {"/rivers", -1, "rivers"},
        {"/B/Rivers.SHP", -1, "rivers"},
        {"/a/roads/", -1, "roads"},
        {"/lakes", EXIT_USAGE,
         "Archive `" + archive + "' holds no set `lakes'; its sets: `a/roads', `b/rivers'.\n"},
    };
    for (const choice& c : choices) {
        SCOPED_TRACE(c.inner);
        resolved_set set;
        fixture::message_capture messages;
        EXPECT_EQ(c.status, archive_resolve(archive + c.inner, {}, set).value_or(-1));
        EXPECT_EQ(c.result, c.status == -1 ? fs::path(set.base).filename().string() : messages.text());
    }
    EXPECT_EQ(0u, temporary_directories());
}

TEST_F(ArchiveTest, ArgumentsNamingArchives)
{
    const std::string archive = zip("roads.zip", fixture::set_members(base_));
    fs::create_directory(dir_.path() / "folder.zip");
    const std::string folder = (dir_.path() / "folder.zip").string();
    const std::string plain = base_.string();
    EXPECT_EQ(archive, archive_path(archive));
    EXPECT_EQ(archive, archive_path(archive + "/roads"));
    EXPECT_EQ(dir_.path() / "missing.ZIP", archive_path((dir_.path() / "missing.ZIP").string()));
    EXPECT_EQ(std::nullopt, archive_path(folder));  // a folder of that name holds plain sets
    EXPECT_EQ(std::nullopt, archive_path(folder + "/roads"));
    EXPECT_EQ(std::nullopt, archive_path(plain));
    resolved_set set;
    EXPECT_EQ(std::nullopt, archive_resolve(plain, {}, set));
    EXPECT_EQ(plain, set.base);
    EXPECT_EQ("", set.directory.path());
}

// Under --modern a plain argument may carry a member's extension, in any
// letter case: it names the set without it, unless a set of the literal
// name exists. A name of no set is refused (the messages are golden).
TEST_F(ArchiveTest, PlainArgumentsNameTheirSetWithOrWithoutAnExtension)
{
    dir_.write_set("set/odd", two_points(), std::nullopt);     // odd.shp, odd.shx
    dir_.write_set("set/odd.shp", std::nullopt, two_names());  // odd.shp.dbf
    const std::string folder = (dir_.path() / "set").string() + "/";
    struct plain_case {
        const char* argument;
        const char* base;  // null: refused
    };
    const std::vector<plain_case> cases = {
        {"roads", "roads"},
        {"roads.shp", "roads"},
        {"roads.SHX", "roads"},
        {"roads.Dbf", "roads"},
        {"odd", "odd"},
        {"odd.shp", "odd.shp"},      // the literal name first
        {"odd.shp.dbf", "odd.shp"},
        {"roads.prj", nullptr},      // not a member the set is named by
        {"nowhere.shp", nullptr},
        {"", nullptr},               // the folder
    };
    archive_needs needs;
    needs.plain_set = true;
    for (const plain_case& c : cases) {
        SCOPED_TRACE(c.argument);
        fixture::message_capture messages;
        resolved_set set;
        const int status = archive_resolve(folder + c.argument, needs, set).value_or(-1);
        if (c.base == nullptr) {
            EXPECT_EQ(EXIT_OPEN_FAILED, status);
            EXPECT_EQ(0u, messages.text().find("No shapefile set `" + folder + c.argument + "': looked for "))
                << messages.text();
            continue;
        }
        EXPECT_EQ(-1, status) << messages.text();
        EXPECT_EQ(folder + c.base, set.base);
        EXPECT_EQ(set.base, set.shown);
    }
}

// Each defect alone, in an archive of the whole set: refused with its
// message and status, before any member is extracted or with what was
// extracted removed.
TEST_F(ArchiveTest, RefusesHostileArchives)
{
    using fixture::member_patch;
    const std::vector<zip_member> set = fixture::set_members(base_);
    const auto with = [&](std::vector<zip_member> extra) {
        extra.insert(extra.begin(), set.begin(), set.end());
        return extra;
    };
    const auto patched = [&](std::vector<zip_member> all, const char* member, member_patch patch) {
        return [=, this](const std::string& file) {
            fixture::write_zip(file, all);
            fixture::bytes bytes = fixture::read_file(file);
            fixture::patch_member(bytes, member, patch);
            dir_.write(fs::path(file).filename().string(), bytes);
        };
    };
    const auto members = [](std::vector<zip_member> m) {
        return [=](const std::string& file) { fixture::write_zip(file, m); };
    };
    const std::uint32_t shp_bytes = static_cast<std::uint32_t>(set.front().content.size());
    struct defect {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string message;  // after "Archive `FILE'", or the whole of it with FILE
        int status = EXIT_OPEN_FAILED;
        archive_needs needs = {};
        archive_limits limits = {};
    };
    const std::vector<defect> defects = {
        {"not a zip archive",
         [&](const std::string& f) { dir_.write(fs::path(f).filename(), fixture::text("PK no")); },
         "Couldn't read archive `FILE': it is not a zip archive.\n"},
        {"cut short",
         [&](const std::string& f) {
             fixture::write_zip(f, set);
             const fixture::bytes whole = fixture::read_file(f);
             dir_.write(fs::path(f).filename(), fixture::cut(whole, whole.size() - 10));
         },
         "Couldn't read archive `FILE': it is not a zip archive.\n"},
        {"no such file", [](const std::string&) {},
         "Couldn't open archive `FILE': Error 2: No such file or directory\n"},
        {"a path that goes up", members(with({{"data/../../roads.txt", fixture::text("x")}})),
         ": member `data/../../roads.txt' has a path that climbs out (absolute, or `..'): refusing the "
         "archive.\n"},
        {"an absolute path", members(with({{"/tmp/roads.shp", fixture::text("x")}})),
         ": member `/tmp/roads.shp' has a path that climbs out (absolute, or `..'): refusing the archive.\n"},
        // libzip reads names of other control bytes as code page 437
        // (arrows and such); these it passes on.
        {"a name that would drive the terminal", members(with({{"../\r\n\t.txt", fixture::text("x")}})),
         ": member `../\\x0D\\x0A\\x09.txt' has a path that climbs out (absolute, or `..'): refusing the "
         "archive.\n"},
        {"a drive letter", members(with({{"C:\\roads.shp", fixture::text("x")}})),
         ": member `C:\\roads.shp' has a path that climbs out (absolute, or `..'): refusing the archive.\n"},
        {"too many entries",
         members(with({{"a.txt", {}}, {"b.txt", {}}})),
         " holds 7 entries, more than 6: refusing it.\n",
         EXIT_OPEN_FAILED,
         {},
         {6, 1000, 1u << 20}},
        {"an encrypted member", patched(set, "roads.dbf", {1, std::nullopt, std::nullopt}),
         ": member `roads.dbf' is encrypted: refusing it.\n"},
        {"an unread compression method", patched(set, "roads.shx", {std::nullopt, 14, std::nullopt}),
         ": member `roads.shx' is compressed by method 14, which is not read (stored, deflate and bzip2 are).\n"},
        {"a member that inflates past its stated size",
         patched(set, "roads.shp", {std::nullopt, std::nullopt, 10}),
         ": member `roads.shp' inflates past its stated 10 bytes: refusing it.\n"},
        {"a member shorter than stated", patched(set, "roads.shp", {std::nullopt, std::nullopt, shp_bytes + 1}),
         ": member `roads.shp' ends after " + std::to_string(shp_bytes) + " of its stated " +
             std::to_string(shp_bytes + 1) + " bytes.\n"},
        {"a stated size a thousand times its compressed bytes",
         patched(set, "roads.shp", {std::nullopt, std::nullopt, 0x7FFFFFFF}),
         ": member `roads.shp' states 2147483647 bytes "},
        {"a set without its table", members({set[0], set[1]}), ": the set `roads' has no .dbf member.\n"},
        {"no set at all", members({{"roads.prj", fixture::text("x")}, {"notes.txt", {}}}),
         " holds no shapefile set (no .shp or .dbf member).\n"},
        {"two members of a kind", members(with({{"ROADS.SHP", set[0].content}})),
         " holds two .shp members of the set `roads': refusing it.\n"},
    };
    for (const defect& d : defects) {
        SCOPED_TRACE(d.what);
        const std::string file = (dir_.path() / "hostile.zip").string();
        fs::remove(file);
        d.make(file);
        fixture::message_capture messages;
        resolved_set resolved;
        EXPECT_EQ(d.status, archive_resolve(file, d.needs, resolved, d.limits).value_or(-1));
        std::string expected = d.message;
        if (const std::size_t at = expected.find("FILE"); at != std::string::npos) {
            expected.replace(at, 4, file);
        } else {
            expected = "Archive `" + file + "'" + expected;
        }
        EXPECT_EQ(expected, messages.text().substr(0, expected.size()));
        EXPECT_NE(std::string::npos, messages.text().find('\n'));
        resolved = resolved_set();
        EXPECT_EQ(0u, temporary_directories());
    }
}

// What a set must bring follows the options: the shapes alone pass where
// the table is not needed.
TEST_F(ArchiveTest, NeedsFollowThePlainSet)
{
    const std::vector<zip_member> set = fixture::set_members(base_);
    const std::string archive = zip("shapes.zip", {set[0]});
    fixture::message_capture messages;
    resolved_set shapes_only;
    EXPECT_EQ(std::nullopt, archive_resolve(archive, {true, false, false}, shapes_only));
    EXPECT_TRUE(fs::exists(shapes_only.base + ".shp"));
    resolved_set with_index;
    EXPECT_EQ(EXIT_OPEN_FAILED, archive_resolve(archive, {true, true, false}, with_index));
    EXPECT_EQ("Archive `" + archive + "': the set `roads' has no .shx member.\n", messages.text());
}

}  // namespace

/*
 * Checks set_member_read, which reads one member of a set from a base path plus an extension and
 * returns a status, the path it settled on, the text and an errno value. The cases show that the
 * lower-case extension is tried first and the upper-case one only when the lower is absent. They
 * also show that content is kept byte for byte, NULs included, that the size limit is inclusive,
 * and that no case prints a message.
 */
#include "set_member.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fixture_builder.h"
#include "message_capture.h"

using rirezeda::set_member;
using rirezeda::set_member_read;
using rirezeda::set_member_status;

TEST(SetMemberRead, ReadsTheMemberOrSaysWhyNot)
{
    struct member_case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name in the set's folder, content
        set_member_status status;
        std::string path;  // after the base name
        std::string text;
        int error;
    };
    const std::string eight(8, 'x');
    // The explicit length of 6 keeps both NUL bytes; a plain literal would stop at the first NUL.
    const std::string nuls("1252\0\0", 6);
    const member_case cases[] = {
        {"lower case", {{"s.cpg", "UTF-8\n"}}, set_member_status::read, ".cpg", "UTF-8\n", 0},
        {"upper case", {{"s.CPG", "1252"}}, set_member_status::read, ".CPG", "1252", 0},
        {"lower case first", {{"s.cpg", "a"}, {"s.CPG", "b"}}, set_member_status::read, ".cpg", "a", 0},
        {"NULs kept", {{"s.cpg", nuls}}, set_member_status::read, ".cpg", nuls, 0},
        {"empty", {{"s.cpg", ""}}, set_member_status::read, ".cpg", "", 0},
        {"the limit", {{"s.cpg", eight}}, set_member_status::read, ".cpg", eight, 0},
        {"past the limit", {{"s.cpg", eight + "x"}}, set_member_status::too_large, ".cpg", "", 0},
        {"absent", {{"s.dbf", "x"}}, set_member_status::absent, ".cpg", "", 0},
        {"another base name", {{"ss.cpg", "x"}, {"S.cpg", "x"}}, set_member_status::absent, ".cpg", "", 0},
        // Only an absent member sends the search on to the upper-case name.
        {"a folder", {{"s.cpg/x", ""}, {"s.CPG", "b"}}, set_member_status::unreadable, ".cpg", "", EISDIR},
    };
    for (const auto& c : cases) {
        const fixture::scratch_dir dir;
        for (const auto& [name, content] : c.files) {
            // Making the parent folders lets a name like s.cpg/x turn s.cpg into a directory,
            // whose read fails with EISDIR.
            std::filesystem::create_directories((dir.path() / name).parent_path());
            dir.write(name, fixture::text(content));
        }
        const std::string base = (dir.path() / "s").string();
        const fixture::message_capture messages;
        // With a limit of 8, the eight-byte file is read in full and a ninth byte gives too_large
        // with empty text.
        const set_member member = set_member_read(base, ".cpg", 8);
        EXPECT_EQ(c.status, member.status) << c.what;
        EXPECT_EQ(base + c.path, member.path) << c.what;
        EXPECT_EQ(c.text, member.text) << c.what;
        EXPECT_EQ(c.error, member.error) << c.what;
        EXPECT_EQ("", messages.text()) << c.what;
    }
    // A member that cannot be opened (a link to itself) is not absent either.
    const fixture::scratch_dir dir;
    // A link to itself fails to open with ELOOP, so the lower-case path is reported unreadable and
    // s.CPG is never read.
    std::filesystem::create_symlink("s.cpg", dir.path() / "s.cpg");
    dir.write("s.CPG", fixture::text("1252"));
    const set_member member = set_member_read((dir.path() / "s").string(), ".cpg", 8);
    EXPECT_EQ(set_member_status::unreadable, member.status);
    EXPECT_EQ(ELOOP, member.error);
    EXPECT_EQ((dir.path() / "s.cpg").string(), member.path);
}

// The command over sets in zip archives: the same output as the unzipped
// set, in both outputs, the table named after the set; a set named among
// several; refusals before any output; the archive never overwritten; no
// extracted file left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"
#include "golden_cases.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using fixture::golden_case;
using fixture::scratch_dir;

const char* const WGS84_PRJ =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// A set `roads` of two polygons, with a .prj and a .cpg, written at `base`.
void write_roads(const scratch_dir& dir, const std::string& base)
{
    fixture::shp_layout shapes;
    shapes.shape_type = 5;
    for (const double x : {0.0, 20.5}) {
        fixture::shape s;
        s.type = 5;
        s.parts = {0};
        s.points = {{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}};
        shapes.shapes.push_back(s);
    }
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 12, 0}, {"LANES", 'N', 3, 0}};
    table.rows = {{"Caf\xE9 road", "2"}, {"O'Brien", ""}};
    dir.write_set(base, shapes, table);
    dir.write(base + ".prj", fixture::text(WGS84_PRJ));
    dir.write(base + ".cpg", fixture::text("1252"));
}

// roads.zip, the set in a folder of the archive.
void roads_zip(const scratch_dir& dir)
{
    fs::create_directory(dir.path() / "plain");
    write_roads(dir, "plain/roads");
    fixture::write_zip(dir.path() / "roads.zip", fixture::set_members(dir.path() / "plain/roads", "export/"));
}

// two.zip: the set twice, as `roads` and as `rivers`.
void two_sets_zip(const scratch_dir& dir)
{
    roads_zip(dir);
    std::vector<fixture::zip_member> members = fixture::set_members(dir.path() / "plain/roads");
    for (fixture::zip_member& member : fixture::set_members(dir.path() / "plain/roads")) {
        member.name.replace(0, 5, "rivers");
        members.push_back(member);
    }
    fixture::write_zip(dir.path() / "two.zip", members);
}

// evil.zip: the set and a member whose path climbs out.
void evil_zip(const scratch_dir& dir)
{
    roads_zip(dir);
    std::vector<fixture::zip_member> members = fixture::set_members(dir.path() / "plain/roads");
    members.push_back({"../../etc/roads.txt", fixture::text("x")});
    fixture::write_zip(dir.path() / "evil.zip", members);
}

}  // namespace

std::vector<golden_case> archive_golden_cases()
{
    return {
        {"archive_set", roads_zip, {"roads.zip"}},
        {"archive_set_modern", roads_zip, {"--modern", "--no-progress", "roads.zip"}},
        {"archive_named_set", two_sets_zip, {"--modern", "--no-progress", "-n", "two.zip/rivers"}},
        {"archive_several_sets_refused", two_sets_zip, {"two.zip"}},
        // The plain set would be written first without the archive's check.
        {"archive_hostile_refused_before_output", evil_zip, {"plain/roads", "evil.zip"}},
        {"archive_output_is_the_archive", roads_zip, {"-o", "roads.zip", "roads.zip"}},
    };
}

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Byte for byte the output of the unzipped set, its messages naming the
// set in the archive; the archive untouched; the extracted files gone
// after runs that end well and runs that are refused.
TEST(ArchiveRun, WritesWhatTheUnzippedSetWrites)
{
    scratch_dir dir;
    roads_zip(dir);
    evil_zip(dir);
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const char* old = std::getenv("TMPDIR");
    const std::string old_tmpdir = old != nullptr ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const fixture::bytes archive = fixture::read_file(dir.path() / "roads.zip");
    for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                    {"-i", "-G"},
                                                    {"--modern", "--no-progress"},
                                                    {"--modern", "--no-progress", "--to-srid=3857"},
                                                    {"--modern", "-i", "-G", "-S"}}) {
        std::vector<std::string> plain = options;
        plain.push_back("plain/roads");
        std::vector<std::string> zipped = options;
        zipped.push_back("roads.zip");
        const fixture::command_result expected = fixture::run_varlofeed(plain, dir.path());
        const fixture::command_result got = fixture::run_varlofeed(zipped, dir.path());
        EXPECT_EQ(0, got.status) << got.err;
        EXPECT_EQ(expected.out, got.out);
        EXPECT_EQ(expected.err, replaced(got.err, "roads.zip/export/roads", "plain/roads"));
    }
    EXPECT_EQ(3, fixture::run_varlofeed({"--modern", "evil.zip"}, dir.path()).status);
    EXPECT_EQ(archive, fixture::read_file(dir.path() / "roads.zip"));
    EXPECT_TRUE(fs::is_empty(tmp));
    if (old != nullptr) {
        ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

}  // namespace

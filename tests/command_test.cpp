// Tests of the whole command with the default output: its golden cases
// (attributes, options, refusals, damaged tables, shapes; run by
// golden_test.cpp), the output file, and every failed allocation of a run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_runner.h"
#include "entry_points.h"
#include "failing_allocator.h"
#include "fuzz_support.h"
#include "fixture_builder.h"
#include "golden_cases.h"
#include "message_capture.h"

namespace {

using fixture::dbf_layout;
using fixture::field;
using fixture::golden_case;
using fixture::scratch_dir;

// A table with every field type, and values that need care: quotes,
// backslashes, tabs and newlines, blank and unreadable numbers, a deleted
// row, logical values that are not T or F.
dbf_layout every_type_table()
{
    dbf_layout t;
    t.fields = {{"NAME", 'C', 16, 0}, {"CODE", 'N', 5, 0},   {"POP", 'N', 10, 0}, {"AREA", 'N', 10, 2},
                {"RATIO", 'F', 12, 4}, {"BUILT", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
    t.rows = {
        {"Main St", "42", "1234567890", "12.5", "0.1250", "20240131", "T"},
        {"O'Brien \\ Sons", "-7", "0", "", "1e3", "        ", "F"},
        {"tab\there", "**", "9999999999", "-0.005", "-2.5", "19991231", "?"},
        {"line\nbreak", "abc", "", "3.14159", "0", "20000229", " "},
        {"", "0", "12", "1.005", "123456.7890", "2024", "'"},
    };
    // The third row carries the deletion flag '*', so this table also holds a deleted row
    // alongside the awkward values.
    t.deleted = {' ', ' ', '*', ' ', ' '};
    return t;
}

// The name of the first field can be changed, so two sets can differ only in the case of that
// field's name, as "NAME" and "name" do in small_sets.
dbf_layout small_table(const std::string& name_field = "NAME")
{
    dbf_layout t;
    t.fields = {{name_field, 'C', 10, 0}, {"N", 'N', 4, 0}};
    // Three values differ from each other only in case or by a longer suffix, which gives the
    // query cases near-misses to tell apart.
    t.rows = {{"alpha", "1"}, {"Beta", "2"}, {"main st", "3"}, {"MAIN ST", "4"}, {"Main Street", "5"}};
    return t;
}

// The set has a table and no shapes, since std::nullopt is passed for the shapes.
void attribute_set(const scratch_dir& dir)
{
    dir.write_set("places", std::nullopt, every_type_table());
}

void small_sets(const scratch_dir& dir)
{
    // Both sets are named under "dir/", so that directory is made here before either set is
    // written.
    std::filesystem::create_directory(dir.path() / "dir");
    dir.write_set("dir/roads", std::nullopt, small_table());
    // This set's text field is named "name" where the other has "NAME". One query spans both
    // files, and the collision cases use the lower-case spelling.
    dir.write_set("dir/rivers", std::nullopt, small_table("name"));
}

// DBF cases: every output form, every option, every failure.
std::vector<golden_case> attribute_cases()
{
    // Each case gives a name, a setup that writes its files (nullptr where none are needed), and
    // the arguments. The arguments are run from the scratch directory, so plain set names such as
    // "places" resolve there.
    return {
        {"dbf_schema", attribute_set, {"-S", "-n", "places"}},
        {"dbf_sql", attribute_set, {"-S", "places"}},
        {"dbf_delimited", attribute_set, {"-S", "-i", "-G", "places"}},
        {"dbf_options_table_remap_key", attribute_set,
         {"-S", "-t", "towns", "-r", "name=street", "-r", "POP=people=count", "-a", "row_id", "places"}},
        {"dbf_primary_key", attribute_set, {"-S", "-p", "CODE", "-g", "ignored", "places"}},
        {"dbf_no_schema", attribute_set, {"-S", "-s", "places"}},
        {"dbf_options_after_files", attribute_set, {"places", "-S", "--no-schema"}},
        {"dbf_no_schema_no_data", attribute_set, {"-S", "-s", "-n", "places"}},
        {"dbf_two_files_one_table", small_sets, {"-S", "dir/roads", "dir/rivers"}},
        {"dbf_query_two_files", small_sets, {"-S", "-s", "-q", "name=main st", "dir/roads", "dir/rivers"}},
        {"dbf_query_value_with_equals", small_sets, {"-S", "-s", "-q", "NAME=a=b", "dir/roads"}},
        {"dbf_query_numeric_field", small_sets, {"-S", "-s", "-q", "N=3", "dir/roads"}},
        {"dbf_long_options", attribute_set,
         {"--no-shp", "--table=t", "--remap", "CODE=code2", "--auto-increment-key=k", "--no-data", "places"}},
        {"dbf_ignored_d_option", attribute_set, {"-d", "-S", "-n", "places"}},
        // Failures.
        {"usage_help", nullptr, {"--help"}},
        {"usage_question_mark", nullptr, {"-?", "whatever"}},
        {"usage_unknown_option", nullptr, {"-h", "places"}},
        {"usage_ambiguous_option", nullptr, {"--geom=x", "places"}},
        {"usage_missing_argument", nullptr, {"places", "-t"}},
        {"usage_help_with_argument", nullptr, {"--help=yes"}},
        {"usage_no_file", nullptr, {"-S"}},
        {"fail_output_unopenable", attribute_set, {"-o", "no/such/dir/out.sql", "-S", "places"}},
        {"fail_output_is_input", attribute_set, {"-o", "places.dbf", "-S", "places"}},
        {"fail_remap_without_equals", attribute_set, {"-S", "-r", "NAME", "places"}},
        {"fail_both_keys", attribute_set, {"-S", "-a", "k", "-p", "CODE", "places"}},
        {"fail_no_shp_no_dbf", attribute_set, {"-S", "-D", "places"}},
        {"fail_delimited_without_text", attribute_set, {"-S", "-i", "places"}},
        {"fail_missing_files", attribute_set, {"-S", "places", "nowhere"}},
        {"fail_query_without_equals", attribute_set, {"-S", "-q", "NAME", "places"}},
        {"fail_query_unknown_field", small_sets, {"-S", "-q", "colour=red", "dir/roads"}},
        {"fail_query_ignored_without_data", small_sets, {"-S", "-n", "-q", "colour", "dir/roads"}},
        {"fail_names_checked_before_query", small_sets, {"-S", "-a", "name", "-q", "colour", "dir/roads"}},
        {"fail_key_collides_with_field", small_sets, {"-S", "-a", "name", "dir/roads"}},
        {"fail_remap_collides", small_sets, {"-S", "-r", "N=Name", "dir/roads"}},
        {"fail_name_too_long", attribute_set, {"-S", "-a", std::string(206, 'k'), "places"}},
        {"name_longest_allowed", attribute_set, {"-S", "-n", "-a", std::string(205, 'k'), "places"}},
        {"table_name_has_no_limit", attribute_set, {"-S", "-n", "-t", std::string(300, 't'), "places"}},
        {"fail_backquote_name_too_long", attribute_set, {"-S", "-a", std::string(103, '`'), "places"}},
        {"fail_write_error", attribute_set, {"-S", "-o", "/dev/full", "places"}},
        // Names from files and options end neither the identifier nor the string.
        {"quoting_backquotes",
         [](const scratch_dir& dir) {
             // Backquotes, quotes and backslashes appear in a field name, in a text value and in
             // logical bytes. Together with the backquoted table, remap and key names in the
             // arguments, they exercise both kinds of quoting.
             dbf_layout t;
             t.fields = {{"A`B", 'C', 4, 0}, {"FLAG", 'L', 1, 0}};
             t.rows = {{"x'\\", "\\"}, {"", "'"}};
             dir.write_set("odd", std::nullopt, t);
         },
         {"-S", "-t", "ta`ble", "-r", "FLAG=f`lag", "-a", "i`d", "odd"}},
    };
}

// A logical byte may be anything, a NUL included: never written raw.
TEST(CommandQuoting, LogicalNulIsEscapedInBothForms)
{
    const scratch_dir dir;
    dbf_layout t;
    t.fields = {{"FLAG", 'L', 1, 0}};
    t.rows = {{"T"}};
    auto bytes = fixture::dbf_bytes(t);
    // The offset is 32 header bytes, one 32-byte field descriptor, the 1-byte terminator and the
    // row's 1-byte deletion flag, so 32 + 32 + 1 + 1 = 66 is the first byte of the row's only
    // value.
    bytes[32 + 32 + 1 + 1] = std::byte{0};  // the only value of the only row
    dir.write("nul.dbf", bytes);
    // The expected text below holds no CREATE statement, so -s leaves out the schema here. The
    // second run uses -i with -G for the delimited line.
    const auto sql = fixture::run_varlofeed({"-S", "-s", "nul"}, dir.path());
    const auto delimited = fixture::run_varlofeed({"-S", "-i", "-G", "nul"}, dir.path());
    // NULL, and \N in the delimited form, fill the auto-increment column that comes before the
    // table's own field.
    EXPECT_EQ("INSERT INTO `nul` VALUES (NULL, '\\0'\n);\n", sql.out);
    EXPECT_EQ("\\N\t\\0\n", delimited.out);
    EXPECT_EQ(0, sql.status);
}

// The client drops a carriage return that ends an input line, even inside
// quotes: in SQL form it travels as \r. The delimited form keeps it raw.
TEST(CommandQuoting, CarriageReturnIsEscapedInSqlOnly)
{
    const scratch_dir dir;
    dbf_layout t;
    t.fields = {{"TEXT", 'C', 6, 0}};
    t.rows = {{"a\r\nb\r"}};
    dir.write_set("cr", std::nullopt, t);
    const auto sql = fixture::run_varlofeed({"-S", "-s", "cr"}, dir.path());
    const auto delimited = fixture::run_varlofeed({"-S", "-i", "-G", "cr"}, dir.path());
    // In SQL form each CR becomes \r while the LF stays a raw newline inside the quotes.
    EXPECT_EQ("INSERT INTO `cr` VALUES (NULL, 'a\\r\nb\\r'\n);\n", sql.out);
    // The delimited form does the opposite: the CR stays raw and the LF becomes \n.
    EXPECT_EQ("\\N\ta\r\\nb\r\n", delimited.out);
}

// Output file: created at once, holds exactly what standard output would.
TEST(CommandOutput, OutputFileHoldsTheText)
{
    const scratch_dir dir;
    attribute_set(dir);
    const auto to_stdout = fixture::run_varlofeed({"-S", "places"}, dir.path());
    const auto to_file = fixture::run_varlofeed({"-S", "-o", "out.sql", "places"}, dir.path());
    // With -o, nothing reaches standard output.
    EXPECT_EQ("", to_file.out);
    EXPECT_EQ(to_stdout.out, fixture::read_text(dir.path() / "out.sql"));
    // A dash as the output name means standard output.
    const auto dash = fixture::run_varlofeed({"-S", "-o", "-", "places"}, dir.path());
    EXPECT_EQ(to_stdout.out, dash.out);
    // A check that fails after -o leaves the file empty.
    const auto refused = fixture::run_varlofeed({"-o", "early.sql", "-S", "-D", "places"}, dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "early.sql"));
    EXPECT_EQ("", fixture::read_text(dir.path() / "early.sql"));
}

// Damaged tables: what is lost decides the status; every pass ends. Each
// is read alone, as t.dbf, twice.
golden_case damaged_table(const char* name, std::function<fixture::bytes()> make)
{
    // The same set is named twice, so the second pass shows whether the run goes on after the
    // first one meets the damage.
    return {name, [make](const scratch_dir& dir) { dir.write("t.dbf", make()); }, {"-S", "t", "t"}};
}

fixture::bytes table_bytes()
{
    return fixture::dbf_bytes(small_table());
}

std::vector<golden_case> damaged_table_cases()
{
    return {
        // No end marker: nothing is lost, the message stays.
        damaged_table("dbf_missing_end_marker", [] { auto b = table_bytes(); b.pop_back(); return b; }),
        // The last record cut short: records were lost.
        damaged_table("dbf_cut_record", [] { auto b = table_bytes(); b.resize(b.size() - 4); return b; }),
        // A header record length of 0 and of 1: seeking and reading agree anyway.
        damaged_table("dbf_header_record_length_zero",
                      [] { auto t = small_table(); t.record_length = 0; return fixture::dbf_bytes(t); }),
        damaged_table("dbf_header_record_length_one",
                      [] { auto t = small_table(); t.record_length = 1; return fixture::dbf_bytes(t); }),
        // Version byte of a table with memo.
        damaged_table("dbf_version_83",
                      [] { auto t = small_table(); t.version = 0x83; return fixture::dbf_bytes(t); }),
        damaged_table("dbf_short_header", [] { return fixture::cut(table_bytes(), 10); }),
        damaged_table("dbf_cut_descriptor", [] { return fixture::cut(table_bytes(), 50); }),
        damaged_table("dbf_memo_field",
                      [] { auto t = small_table(); t.fields[1].type = 'M'; return fixture::dbf_bytes(t); }),
        damaged_table("dbf_unknown_field_type",
                      [] { auto t = small_table(); t.fields[1].type = 'I'; return fixture::dbf_bytes(t); }),
        // An overflowing number is no SQL literal: written as 0.
        damaged_table("dbf_infinite_number", [] {
            dbf_layout t;
            t.fields = {{"BIG", 'N', 20, 3}, {"NAN", 'F', 6, 1}};
            // The rows hold values past the double range and the NaN and infinity spellings, none
            // of which has an SQL literal.
            t.rows = {{"1e999", "nan"}, {"-1e400", "-inf"}};
            return fixture::dbf_bytes(t);
        }),
    };
}

}  // namespace

// ---- sets with shapes --------------------------------------------------------

namespace {

using fixture::point_at;
using fixture::shape_of;
using fixture::shapes_of;
using fixture::shp_layout;
using fixture::xy;

// A KIND column is added whose value is "pick" on rows where i % 3 == 1 and "skip" elsewhere. For
// example, the 19 rows of every_type_set give picks at rows 1, 4, 7, 10, 13 and 16. The picks are
// never adjacent, which the query cases rely on.
dbf_layout numbered_table(std::size_t rows)
{
    dbf_layout t = fixture::named_rows(rows);
    t.fields.push_back({"KIND", 'C', 4, 0});
    for (std::size_t i = 0; i < rows; ++i) t.rows[i].push_back(i % 3 == 1 ? "pick" : "skip");
    return t;
}

// One set per shape type, each with a row per shape.
shp_layout every_shape_type()
{
    // The square is listed clockwise and the hole counterclockwise.
    const std::vector<xy> square_cw = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<xy> hole_ccw = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.25, 0.25}};
    std::vector<xy> ring_with_hole = square_cw;
    // Concatenating them with part starts {0, 5} gives one polygon whose second ring is a hole.
    ring_with_hole.insert(ring_with_hole.end(), hole_ccw.begin(), hole_ccw.end());
    std::vector<xy> two_outer = square_cw;
    // The second ring is the same clockwise square moved by (+5, -0.5), so this polygon has two
    // outer rings and no hole.
    for (const xy p : square_cw) two_outer.push_back({p.x + 5, p.y - 0.5});
    // Codes 0 to 31 are the standard shapefile shape types: null, the plain, Z and M variants of
    // point, polyline, polygon and multipoint, and multipatch. The file's header says polygon
    // while its records vary. The last three shapes hold coordinates that sit near the sixth
    // decimal or are far apart in scale, and a polygon with no parts and no points.
    return shapes_of(5, {
                            shape_of(0),
                            shape_of(1, {}, {{1.5, -2}}),
                            shape_of(3, {0, 3}, {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5.0000004}}),
                            shape_of(5, {0, 5}, ring_with_hole),
                            shape_of(5, {0, 5}, two_outer),
                            shape_of(5, {0}, hole_ccw),
                            shape_of(8, {}, {{1, 2}, {3, 4}}),
                            shape_of(11, {}, {{1, 2}}),
                            shape_of(13, {0}, {{0, 0}, {1, 1}}),
                            shape_of(15, {0}, square_cw),
                            shape_of(18, {}, {{1, 2}}),
                            shape_of(21, {}, {{1, 2}}),
                            shape_of(23, {0}, {{0, 0}, {1, 1}}),
                            shape_of(25, {0}, square_cw),
                            shape_of(28, {}, {{1, 2}}),
                            shape_of(31, {0}, square_cw),
                            shape_of(1, {}, {{-0.0000004, 2.5000006}}),
                            shape_of(3, {0}, {{1e9, -1e-9}}),
                            shape_of(5, {}, {}),
                        });
}

void every_type_set(const scratch_dir& dir)
{
    const shp_layout shapes = every_shape_type();
    // The table gets one row per shape, so every record has a row.
    dir.write_set("shapes", shapes, numbered_table(shapes.shapes.size()));
}

void points_set(const scratch_dir& dir, std::size_t shapes, std::size_t rows)
{
    // Point i sits at (i, i / 4); for example, i = 2 gives (2, 0.5).
    const auto place = [](std::size_t i) { return xy{double(i), double(i) / 4}; };
    // Shape and row counts are passed separately, so a set can hold more shapes than rows or the
    // reverse.
    dir.write_set("pts", fixture::points(shapes, place), numbered_table(rows));
}

std::vector<golden_case> shape_cases()
{
    return {
        {"shp_every_type", every_type_set, {"shapes"}},
        {"shp_every_type_as_text", every_type_set, {"-G", "shapes"}},
        {"shp_every_type_delimited", every_type_set, {"-i", "-G", "shapes"}},
        {"shp_every_type_no_index", every_type_set, {"-X", "-s", "shapes"}},
        {"shp_no_dbf", every_type_set, {"-D", "-G", "-p", "geo_as_text", "shapes"}},
        {"shp_no_dbf_auto_key", every_type_set, {"-D", "-n", "-g", "the_geom", "shapes"}},
        {"shp_query_not_adjacent", every_type_set, {"-s", "-q", "kind=PICK", "shapes"}},
        {"shp_query_not_adjacent_no_index", every_type_set, {"-s", "-X", "-q", "kind=PICK", "shapes"}},
        {"shp_geometry_collides", every_type_set, {"-n", "-r", "KIND=geo", "shapes"}},
        {"fail_query_without_dbf", every_type_set, {"-D", "-s", "-q", "KIND=nomatch", "shapes"}},
        {"shp_more_shapes_than_rows", [](const scratch_dir& d) { points_set(d, 5, 3); }, {"-s", "pts", "pts"}},
        {"shp_more_shapes_than_rows_query", [](const scratch_dir& d) { points_set(d, 5, 3); },
         {"-s", "-q", "kind=pick", "pts"}},
        {"shp_more_rows_than_shapes", [](const scratch_dir& d) { points_set(d, 3, 5); }, {"-s", "pts"}},
        {"shp_more_rows_than_shapes_query", [](const scratch_dir& d) { points_set(d, 3, 5); },
         {"-s", "-q", "kind=pick", "pts"}},
        {"shp_more_rows_than_shapes_no_index", [](const scratch_dir& d) { points_set(d, 3, 5); },
         {"-s", "-X", "-q", "kind=pick", "pts"}},
        {"shp_empty_set", [](const scratch_dir& d) { points_set(d, 0, 0); }, {"pts"}},
        {"shp_missing_index", [](const scratch_dir& d) {
             points_set(d, 2, 2);
             // Only the index is removed; the shapes and the table stay.
             std::filesystem::remove(d.path() / "pts.shx");
         }, {"pts"}},
        {"shp_missing_index_excluded", [](const scratch_dir& d) {
             points_set(d, 2, 2);
             std::filesystem::remove(d.path() / "pts.shx");
         }, {"-X", "-s", "pts"}},
        {"shp_missing_shapes", [](const scratch_dir& d) {
             points_set(d, 2, 2);
             std::filesystem::remove(d.path() / "pts.shp");
         }, {"pts"}},
        {"shp_missing_table", [](const scratch_dir& d) {
             points_set(d, 2, 2);
             std::filesystem::remove(d.path() / "pts.dbf");
         }, {"pts"}},
        {"shp_extension_given", [](const scratch_dir& d) { points_set(d, 1, 1); }, {"pts.shp"}},
        {"shp_undefined_type", [](const scratch_dir& d) {
             // A record of type 2, which is no defined shape type, sits between two points in a
             // point file.
             d.write_set("u", shapes_of(1, {point_at(1, 1), shape_of(2, {}, {{2, 2}}), point_at(3, 3)}),
                         numbered_table(3));
         }, {"-s", "u", "u"}},
        {"shp_cut_record", [](const scratch_dir& d) {
             points_set(d, 3, 3);
             auto bytes = fixture::read_file(d.path() / "pts.shp");
             // Five bytes are cut from the end of the last point record.
             d.write("pts.shp", fixture::cut(bytes, bytes.size() - 5));
         }, {"-s", "pts"}},
        {"shp_corrupt_counts", [](const scratch_dir& d) {
             auto bad = shape_of(3, {0}, {{0, 0}, {1, 1}});
             // The point count claims a million points while the content holds two.
             bad.point_count = 1000000;
             d.write_set("c", shapes_of(3, {shape_of(3, {0}, {{0, 0}, {2, 2}}), bad}), numbered_table(2));
         }, {"-s", "c"}},
    };
}

}  // namespace

std::vector<fixture::golden_case> command_golden_cases()
{
    std::vector<golden_case> all = attribute_cases();
    // The attribute cases come first, then the damaged tables and then the shapes. Each list is
    // built by calling the function the pointer names.
    for (auto* table : {&damaged_table_cases, &shape_cases}) {
        std::vector<golden_case> more = table();
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

namespace {

// The output is never one of the inputs, under any of its names: the run
// is refused before anything is written and every input stays as it was.
TEST(CommandOutput, OutputOntoAnInputIsRefused)
{
    const scratch_dir dir;
    points_set(dir, 2, 2);
    // The hard link gives pts.dbf a second name that does not look like an input.
    std::filesystem::create_hard_link(dir.path() / "pts.dbf", dir.path() / "link.sql");
    // This reads all three members as bytes, so each refusal can be checked to leave every input
    // unchanged.
    const auto members = [&] {
        std::vector<fixture::bytes> all;
        for (const char* name : {"pts.shp", "pts.shx", "pts.dbf"}) all.push_back(fixture::read_file(dir.path() / name));
        return all;
    };
    const auto before = members();
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"-o", "pts.shp", "pts"}, "Output file `pts.shp' is the input file `pts.shp': refusing to overwrite it.\n"},
        {{"-o", "./pts.shx", "-s", "pts"},
         "Output file `./pts.shx' is the input file `pts.shx': refusing to overwrite it.\n"},
        // Another name for the table, in the second set named.
        {{"-o", "link.sql", "other", "pts"},
         "Output file `link.sql' is the input file `pts.dbf': refusing to overwrite it.\n"},
    };
    for (const auto& c : cases) {
        // args[1] is the output name for each case.
        SCOPED_TRACE(c.args[1]);
        const auto result = fixture::run_varlofeed(c.args, dir.path());
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(before, members());
    }
}

// A second -o replaces the first, which is created but not emptied; no
// output descriptor outlives the run.
TEST(CommandOutput, EveryOutputDescriptorIsClosed)
{
    const scratch_dir dir;
    points_set(dir, 2, 2);
    // The first output already holds "x", to show whether opening it empties it.
    dir.write("first.sql", {std::byte{'x'}});
    const auto first = dir.path() / "first.sql";
    const auto second = dir.path() / "second.sql";
    // This runs in this process with full paths. The descriptor count is only meaningful within
    // the same process.
    fuzz::command_line line({"-o", first.string(), "-o", second.string(), (dir.path() / "pts").string()});
    // If the run left a descriptor open, it would take the lowest free number and this value would
    // change.
    const int free_before = fuzz::lowest_free_descriptor();
    EXPECT_EQ(0, fuzz::run_varlofeed(line));
    EXPECT_EQ(free_before, fuzz::lowest_free_descriptor()) << "an output descriptor was left open";
    // The replaced first output still holds its old "x" byte, so it was opened without being
    // emptied.
    EXPECT_EQ("x", fixture::read_text(first));
    EXPECT_EQ(fixture::run_varlofeed({"pts"}, dir.path()).out, fixture::read_text(second));
}

// Each allocation of a run, made to fail in turn: the run ends as out of
// memory (status 2, after one message that says so), or, where the failure
// is taken in (a read buffer done without), as a success with the whole
// output; never as another failure or a success with a part missing. Run
// in this process, where allocations can be made to fail; --modern too.
TEST(CommandOutOfMemory, EveryFailedAllocationEndsWithStatus2OrTheWholeOutput)
{
    const scratch_dir dir;
    every_type_set(dir);
    // The in-process runs need full paths, while the reference runs below are given the scratch
    // directory.
    const std::string set = (dir.path() / "shapes").string();
    const std::string sql = (dir.path() / "out.sql").string();
    const std::vector<std::vector<std::string>> runs = {
        {"shapes"},
        {"-X", "-q", "kind=pick", "shapes"},
        {"-S", "-i", "-G", "-r", "NAME=label", "shapes"},
        {"--modern", "--no-progress", "shapes"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        // The reference output comes from a normal run with no failures.
        const std::string expected = fixture::run_varlofeed(args, dir.path()).out;
        std::vector<std::string> in_process = {"-o", sql};
        // Every run ends with the set name, which is dropped here and replaced by its full path
        // after "-o" and the other arguments.
        in_process.insert(in_process.end(), args.begin(), args.end() - 1);
        in_process.push_back(set);
        fuzz::command_line line(in_process);
        // n counts up from the first allocation. The loop ends at the first n that the run never
        // reaches, so every allocation it makes has been failed once.
        for (std::size_t n = 1;; ++n) {
            // The capture holds up to 1 << 16 = 65536 bytes of messages.
            const fixture::message_capture messages(1 << 16);
            int status = -1;
            bool failed = false;
            {
                // Failure is armed only inside this block. The test's own strings built below are
                // allocated after it ends, so they do not fail.
                const fixture::failing_allocation failure(n);
                status = fuzz::run_varlofeed(line);
                failed = failure.happened();
            }
            const std::string trace = "allocation " + std::to_string(n) + " failed; messages:\n" + messages.text();
            if (status == 0) {
                // A success must hold the whole reference output, not part of it.
                EXPECT_EQ(expected, fixture::read_text(sql)) << trace;
            } else {
                EXPECT_EQ(2, status) << trace;
                // A failed run must name "memory" exactly once: this finds the first mention and
                // the next line checks that no second one follows.
                const std::size_t first = messages.text().find("memory");
                EXPECT_NE(std::string::npos, first) << trace;
                EXPECT_EQ(std::string::npos, messages.text().find("memory", first + 1)) << trace;
            }
            // If the nth allocation was never reached, the run made fewer than n allocations and
            // all of them have been tried.
            if (!failed) break;
        }
    }
}

}  // namespace

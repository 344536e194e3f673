// Tests of the --modern output through the command. Its golden cases (run
// by golden_test.cpp): the statement layout, the column types, the NULL
// rules and the warnings for values a type cannot hold, the MariaDB and
// MySQL forms with and without an SRID, queries, the names of sets and the
// option checks. Then the progress line, the statement size and what a
// query compares.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"
#include "golden_cases.h"

namespace {

using fixture::dbf_layout;
using fixture::scratch_dir;
using fixture::shape;
using fixture::shape_of;
using fixture::shp_layout;

// One row per rule: values, blanks, asterisks, zero and impossible dates,
// logicals of every letter, numbers wider than their decimals, 20 digits.
dbf_layout rules_table()
{
    dbf_layout t;
    t.fields = {{"NAME", 'C', 12, 0}, {"SMALL", 'N', 9, 0},  {"MID", 'N', 18, 0}, {"HUGE", 'N', 20, 0},
                {"SHARE", 'N', 8, 3},  {"RATIO", 'F', 12, 4}, {"SEEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    t.rows = {
        {"plain", "42", "123456789012345678", "12345678901234567890", "1.5", "0.25", "20240229", "T"},
        {"", "", "", "", "", "", "", "?"},                                       // blank: NULL everywhere
        {"   ", "*********", "**", "********************", "********", "****", "00000000", " "},
        {"O'Brien \\", "-0", "-12", "-99999999999999999999", "12345678", "1e3", "19991231", "f"},
        {"bad", "12a", "1.2.3", "--1", "x", "1e", "20230231", "X"},              // invalid: NULL, warned
        {"y", "+7", "0", "00000000000000000001", "-0.000", "-1.5E-3", "2024013", "y"},
        {"n", "999999999", "1", "1", ".5", "5.", "20000101", "N"},
    };
    return t;
}

// Points west of the date line, at thirds: exact coordinates show.
shp_layout points(std::size_t count)
{
    return fixture::points(count,
                           [](std::size_t i) { return fixture::xy{0.1 * double(i) - 180, 1.0 / 3 + double(i)}; });
}

// Shapes of several types: exact coordinates, parts, rings, NULL, Z.
shp_layout mixed_shapes()
{
    shape point_z = shape_of(11, {}, {{0.1, 0.2}});
    point_z.z = {7};
    return fixture::shapes_of(
        5, {fixture::point_at(0.1, -0.30000000000000004), shape_of(8, {}, {{1, 2}, {3, 4}}),
            shape_of(3, {0, 2}, {{0, 0}, {1, 1}, {5, 5}, {6, 7}}),
            shape_of(5, {0, 5}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {5, 0}, {5, 1}, {6, 1}, {6, 0}, {5, 0}}),
            shape_of(0), point_z});
}

void rules_set(const scratch_dir& dir)
{
    const dbf_layout table = rules_table();
    dir.write_set("rules", points(table.rows.size()), table);
}

void mixed_set(const scratch_dir& dir)
{
    const shp_layout shapes = mixed_shapes();
    dir.write_set("mixed", shapes, fixture::named_rows(shapes.shapes.size()));
}

// A name and texts with bytes above 127, and a .cpg declaring `code_page`.
void latin_set(const scratch_dir& dir, const char* code_page)
{
    dbf_layout t;
    t.fields = {{"NAM\xC9", 'C', 10, 0}, {"N", 'N', 3, 0}};
    t.rows = {{"caf\xE9", "1"}, {"plain", "2"}, {"\xC3\xA9t\xC3\xA9", "3"}};
    dir.write_set("latin", std::nullopt, t);
    dir.write("latin.cpg", fixture::text(code_page));
}

void mixed_set_with_prj(const scratch_dir& dir, const char* prj)
{
    mixed_set(dir);
    dir.write("mixed.prj", fixture::text(prj));
}

// Two fields whose names differ only in case.
void case_twins_set(const scratch_dir& dir)
{
    dbf_layout t;
    t.fields = {{"ABC", 'C', 4, 0}, {"abc", 'C', 4, 0}};
    t.rows = {{"up", "low"}};
    dir.write_set("twins", points(1), t);
}

// A folder `data' holding two sets: one of shapes, one of a table alone.
void folder_of_sets(const scratch_dir& dir)
{
    std::filesystem::create_directory(dir.path() / "data");
    rules_set(dir);
    std::filesystem::rename(dir.path() / "rules.shp", dir.path() / "data/roads.shp");
    std::filesystem::rename(dir.path() / "rules.dbf", dir.path() / "data/rivers.dbf");
}

}  // namespace

std::vector<fixture::golden_case> modern_golden_cases()
{
    return {
        // Attributes and statement layout.
        {"modern_rules", rules_set, {"--modern", "rules"}},
        {"modern_rules_two_rows_per_insert", rules_set, {"-M", "--rows-per-insert=2", "rules"}},
        {"modern_rules_one_row_per_insert", rules_set, {"--modern", "--rows-per-insert", "1", "-s", "rules"}},
        {"modern_rules_delimited", rules_set, {"--modern", "-i", "-G", "rules"}},
        {"modern_rules_as_text", rules_set, {"--modern", "-G", "-n", "rules"}},
        {"modern_rules_primary_key", rules_set, {"--modern", "-p", "SMALL", "-n", "-r", "OK=fine", "rules"}},
        {"modern_rules_query", rules_set, {"--modern", "-s", "-q", "NAME=y", "rules"}},
        // A query the sets cannot answer writes nothing; one that matches no
        // record keeps the table (status 6) unless --accept-empty.
        {"modern_query_unknown_field", rules_set, {"--modern", "-q", "NAMES=y", "rules"}},
        {"modern_query_without_equals", rules_set, {"--modern", "-q", "NAME", "rules"}},
        {"modern_query_value_not_a_date", rules_set, {"--modern", "-q", "SEEN=2023-02-29", "rules"}},
        {"modern_query_without_dbf", [](const scratch_dir& d) {
             rules_set(d);
             std::filesystem::remove(d.path() / "rules.dbf");
         }, {"--modern", "-q", "NAME=y", "rules"}},
        {"modern_query_matched_none", rules_set, {"--modern", "-q", "SMALL=43", "rules"}},
        {"modern_query_matched_none_accepted", rules_set,
         {"--modern", "--accept-empty", "-q", "SMALL=43", "rules"}},
        {"modern_query_matched_none_data_only", rules_set, {"--modern", "-s", "-q", "SMALL=43", "rules"}},
        // -r renames the field spelled as given, else those matching ignoring case.
        {"modern_remap_exact_spelling", case_twins_set, {"--modern", "-n", "-r", "ABC=upper", "twins"}},
        {"modern_remap_either_spelling_refused", case_twins_set, {"--modern", "-n", "-r", "Abc=x", "twins"}},
        {"modern_two_sets_one_table", [](const scratch_dir& d) {
             rules_set(d);
             d.write_set("names", points(2), fixture::named_rows(2));
         }, {"--modern", "--no-progress", "-t", "t", "rules", "names"}},
        // Texts and names in UTF-8: from a declared code page, and read as
        // ISO-8859-1 (with a warning) where they are not valid in it.
        {"modern_text_code_page", [](const scratch_dir& d) { latin_set(d, "1252"); }, {"--modern", "-S", "latin"}},
        {"modern_text_invalid_in_declared_encoding", [](const scratch_dir& d) { latin_set(d, "UTF-8"); },
         {"--modern", "-S", "latin"}},
        {"modern_text_encoding_option", [](const scratch_dir& d) { latin_set(d, "UTF-8"); },
         {"--modern", "-S", "--encoding=ISO-8859-7", "-i", "-G", "latin"}},
        // Records are named from 1, as the key numbers them, in the
        // command's warnings and the shape reader's; a fault of a field is
        // shown for 3 records, then counted at the end of the set.
        {"modern_warnings_named_from_1_and_counted", [](const scratch_dir& d) {
             dbf_layout t;
             t.fields = {{"CODE", 'N', 4, 0}, {"NAME", 'C', 6, 0}};
             t.rows = {{"x1", "caf\xE9"}, {"2", "ok"},       {"x3", "\xE9t\xE9"},
                       {"x4", "\xE0"},    {"x5", "\xE8re"}, {"x6", "fine"}};
             std::vector<shape> shapes(t.rows.size(), shape_of(5, {0}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}));
             // Record 2's second ring holds 3 points: left out with a warning.
             shapes[1] = shape_of(5, {0, 5}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {5, 5}, {5, 6}, {5, 5}});
             d.write_set("bad", fixture::shapes_of(5, shapes), t);
             d.write("bad.cpg", fixture::text("UTF-8"));
         }, {"--modern", "-s", "bad"}},
        {"modern_no_dbf", [](const scratch_dir& d) {
             mixed_set(d);
             std::filesystem::remove(d.path() / "mixed.dbf");
         }, {"--modern", "mixed"}},
        {"modern_no_dbf_excluded", mixed_set, {"--modern", "-D", "-n", "mixed"}},
        {"modern_no_schema_no_data", rules_set, {"--modern", "-s", "-n", "rules"}},
        {"modern_attributes_only", rules_set, {"--modern", "-S", "-s", "--rows-per-insert=3", "rules"}},
        // Geometries, servers and SRIDs.
        {"modern_mariadb", mixed_set, {"--modern", "mixed"}},
        {"modern_mariadb_srid", mixed_set, {"--modern", "--srid=2154", "mixed"}},
        {"modern_mysql", mixed_set, {"--modern", "--server=mysql", "mixed"}},
        {"modern_mysql_srid", mixed_set, {"--modern", "--server", "mysql", "--srid", "4326", "mixed"}},
        {"modern_prj_mariadb", [](const scratch_dir& d) { mixed_set_with_prj(d, fixture::WGS84_PRJ); },
         {"--modern", "mixed"}},
        {"modern_prj_mysql", [](const scratch_dir& d) { mixed_set_with_prj(d, fixture::WGS84_PRJ); },
         {"--modern", "--server=mysql", "-n", "mixed"}},
        {"modern_prj_overridden", [](const scratch_dir& d) { mixed_set_with_prj(d, fixture::WGS84_PRJ); },
         {"--modern", "--srid=0", "-s", "mixed"}},
        {"modern_prj_unknown", [](const scratch_dir& d) { mixed_set_with_prj(d, "LOCAL_CS[\"somewhere\"]"); },
         {"--modern", "-s", "mixed"}},
        {"modern_geometry_delimited", mixed_set, {"--modern", "-i", "-G", "mixed"}},
        // Identification and refusals.
        {"modern_version", nullptr, {"--version"}},
        {"modern_refused_server_without_modern", rules_set, {"--server=mysql", "rules"}},
        {"modern_refused_srid_without_modern", rules_set, {"--srid=4326", "rules"}},
        {"modern_refused_encoding_without_modern", rules_set, {"--encoding=CP1252", "rules"}},
        {"modern_refused_rows_without_modern", rules_set, {"--rows-per-insert=5", "rules"}},
        {"modern_refused_progress_without_modern", rules_set, {"--progress", "rules"}},
        {"modern_refused_server_value", rules_set, {"--modern", "--server=oracle", "rules"}},
        {"modern_refused_srid_value", rules_set, {"--modern", "--srid=-1", "rules"}},
        {"modern_refused_srid_text", rules_set, {"--modern", "--srid=4326x", "rules"}},
        {"modern_refused_srid_too_large", rules_set, {"--modern", "--srid=2147483648", "rules"}},
        {"modern_refused_rows_zero", rules_set, {"--modern", "--rows-per-insert=0", "rules"}},
        {"modern_refused_rows_empty", rules_set, {"--modern", "--rows-per-insert=", "rules"}},
        {"modern_refused_encoding_value", rules_set, {"--modern", "--encoding=NO-SUCH-CODE", "rules"}},
        // LOAD DATA lines carry the geometry as hex WKB; --wkt writes the exact text.
        {"modern_delimited_hex_wkb", rules_set, {"--modern", "-i", "rules"}},
        {"modern_wkt", mixed_set, {"--modern", "--wkt", "mixed"}},
        {"modern_missing_set", rules_set, {"--modern", "rules", "nowhere"}},
        {"modern_set_named_by_member", rules_set, {"--modern", "-n", "rules.SHP"}},
        {"modern_missing_set_named_by_member", rules_set, {"--modern", "nowhere.dbf"}},
        {"modern_output_is_member_of_set_named_by_member", rules_set,
         {"--modern", "-o", "rules.dbf", "rules.shp"}},
        {"modern_folder_is_no_set", folder_of_sets, {"--modern", "data"}},
        // The servers take names of 64 characters at most: longer ones are
        // refused before any output, whatever their length.
        {"modern_refused_long_table", rules_set, {"--modern", "-t", std::string(300, 't'), "rules"}},
        {"modern_refused_long_key", rules_set, {"--modern", "-a", std::string(65, 'k'), "rules"}},
        {"modern_longest_names", rules_set,
         {"--modern", "-n", "-t", std::string(64, 't'), "-g",
          [] {
              std::string accents;  // 64 characters in 128 bytes
              for (int i = 0; i < 64; ++i) accents += "\xC3\xA9";
              return accents;
          }(),
          "rules"}},
        // A field named ID leaves the key that nobody named to the next free name.
        {"modern_key_renamed_past_id_fields", [](const scratch_dir& d) {
             dbf_layout t;
             t.fields = {{"ID", 'N', 4, 0}, {"id_1", 'C', 4, 0}};
             t.rows = {{"7", "x"}};
             d.write_set("ids", points(1), t);
         }, {"--modern", "ids"}},
        // A blank in the end marker's place: the header's count ends the
        // table, every record is loaded, and a note says the blank was
        // ignored.
        {"modern_table_blank_for_end_marker", [](const scratch_dir& d) {
             const dbf_layout t = fixture::named_rows(3);
             d.write_set("blank", points(3), t);
             fixture::bytes table = fixture::dbf_bytes(t);
             table.back() = std::byte{' '};
             d.write("blank.dbf", table);
         }, {"--modern", "blank"}},
        {"modern_key_named_id_refused", [](const scratch_dir& d) {
             dbf_layout t;
             t.fields = {{"ID", 'N', 4, 0}};
             t.rows = {{"7"}};
             d.write_set("ids", points(1), t);
         }, {"--modern", "-a", "id", "ids"}},
    };
}

namespace {

// The progress goes to standard error only: the SQL text and the messages
// are the same with it forced on, off, or left to the terminal test (a
// test's standard error is no terminal). Forced onto a file it writes plain
// lines, and ends with one that counts the records.
TEST(ModernProgress, ForcedLineLeavesTheOutputAlone)
{
    const scratch_dir dir;
    rules_set(dir);
    const auto plain = fixture::run_varlofeed({"--modern", "rules"}, dir.path());
    const auto quiet = fixture::run_varlofeed({"--modern", "--no-progress", "rules"}, dir.path());
    const auto shown = fixture::run_varlofeed({"--modern", "--progress", "rules"}, dir.path());
    const auto last_wins = fixture::run_varlofeed({"--modern", "--progress", "--no-progress", "rules"}, dir.path());
    EXPECT_EQ(0, shown.status);
    EXPECT_EQ(quiet.out, shown.out);
    EXPECT_EQ(quiet.err, plain.err);
    EXPECT_EQ(quiet.err, last_wins.err);
    // Every message line is still there, whole, with the line drawn or not.
    std::size_t start = 0;
    while (start < quiet.err.size()) {
        const std::size_t end = quiet.err.find('\n', start);
        const std::string line = quiet.err.substr(start, end - start + 1);
        EXPECT_NE(std::string::npos, shown.err.find(line)) << line;
        start = end + 1;
    }
    EXPECT_EQ(std::string::npos, shown.err.find_first_of("\r\033")) << shown.err;
    EXPECT_TRUE(std::regex_search(shown.err, std::regex("\nvarlofeed: 7 records in [0-9]+\\.[0-9] s(, [0-9,]+ records/s)?\n$")))
        << shown.err;
}

// A query compares what a field holds: numbers as numbers, dates as dates,
// logicals as logicals; an empty value matches the records without one.
TEST(ModernQuery, ComparesWhatTheFieldHolds)
{
    const scratch_dir dir;
    rules_set(dir);
    struct query_case {
        const char* query;
        std::vector<std::string> names;  // the NAME of each row written, NULL as \N
    };
    const std::vector<query_case> cases = {
        {"SMALL=42.000", {"plain"}},
        {"SMALL=7", {"y"}},             // stored +7
        {"SMALL=0", {"O'Brien \\\\"}},  // stored -0
        {"SMALL= ", {"\\N", "\\N"}},    // blank and asterisks, not 12a
        {"SHARE=1.50", {"plain"}},
        {"SHARE=0", {"y"}},                // stored -0.000
        {"SHARE=0.5", {"n"}},              // stored .5
        {"RATIO=1000", {"O'Brien \\\\"}},  // stored 1e3
        {"RATIO=-0.0015", {"y"}},          // stored -1.5E-3
        {"SEEN=2024-02-29", {"plain"}},
        {"SEEN=19991231", {"O'Brien \\\\"}},
        {"OK=true", {"plain", "y"}},
        {"OK=N", {"O'Brien \\\\", "n"}},  // stored f and N
        {"OK=?", {"\\N", "\\N"}},
        {"NAME=PLAIN", {"plain"}},  // texts as the default output compares them
    };
    for (const query_case& c : cases) {
        const auto run = fixture::run_varlofeed({"--modern", "-S", "-i", "-q", c.query, "rules"}, dir.path());
        EXPECT_EQ(0, run.status) << c.query << "\n" << run.err;
        std::vector<std::string> names;
        for (std::size_t start = 0; start < run.out.size();) {
            const std::size_t end = run.out.find('\n', start);
            const std::string line = run.out.substr(start, end - start);
            const std::size_t name = line.find('\t') + 1;
            names.push_back(line.substr(name, line.find('\t', name) - name));
            start = end + 1;
        }
        EXPECT_EQ(c.names, names) << c.query;
    }
}

// Statements stay far below max_allowed_packet: long texts close a
// statement before it passes 1 MiB, whatever --rows-per-insert allows.
TEST(ModernBatching, StatementsStayUnderOneMebibyte)
{
    const scratch_dir dir;
    dbf_layout t;
    t.fields = {{"TEXT", 'C', 254, 0}};
    const std::size_t rows = 6000;
    for (std::size_t i = 0; i < rows; ++i) t.rows.push_back({std::string(250, i % 2 == 0 ? '\'' : 'a')});
    dir.write_set("wide", std::nullopt, t);
    const auto result = fixture::run_varlofeed({"--modern", "-S", "-s", "--rows-per-insert=100000", "wide"},
                                               dir.path());
    ASSERT_EQ(0, result.status) << result.err;
    std::size_t statements = 0;
    std::size_t start = result.out.find("INSERT INTO");
    while (start != std::string::npos) {
        const std::size_t end = result.out.find(";\n", start);
        ASSERT_NE(std::string::npos, end);
        EXPECT_LE(end - start, std::size_t{1} << 20);
        ++statements;
        start = result.out.find("INSERT INTO", end);
    }
    EXPECT_GE(statements, 2u);
    EXPECT_LE(statements, 4u);
}

}  // namespace

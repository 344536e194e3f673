// Golden tests of the whole command: each case builds its input set in a
// scratch directory, runs the built binary there, and compares standard
// output, standard error and the exit status byte for byte with
// tests/golden/<case>.{stdout,stderr,status}. Regenerate with
// VARLO_UPDATE_GOLDEN=1 and read the diff.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"

namespace {

using fixture::dbf_spec;
using fixture::field;
using fixture::scratch_dir;

// A table with every field type, and values that need care: quotes,
// backslashes, tabs and newlines, blank and unreadable numbers, a deleted
// row, logical values that are not T or F.
dbf_spec every_type_table()
{
    dbf_spec t;
    t.fields = {{"NAME", 'C', 16, 0}, {"CODE", 'N', 5, 0},   {"POP", 'N', 10, 0}, {"AREA", 'N', 10, 2},
                {"RATIO", 'F', 12, 4}, {"BUILT", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
    t.rows = {
        {"Main St", "42", "1234567890", "12.5", "0.1250", "20240131", "T"},
        {"O'Brien \\ Sons", "-7", "0", "", "1e3", "        ", "F"},
        {"tab\there", "**", "9999999999", "-0.005", "-2.5", "19991231", "?"},
        {"line\nbreak", "abc", "", "3.14159", "0", "20000229", " "},
        {"", "0", "12", "1.005", "123456.7890", "2024", "'"},
    };
    t.deleted = {' ', ' ', '*', ' ', ' '};
    return t;
}

dbf_spec small_table(const std::string& name_field = "NAME")
{
    dbf_spec t;
    t.fields = {{name_field, 'C', 10, 0}, {"N", 'N', 4, 0}};
    t.rows = {{"alpha", "1"}, {"Beta", "2"}, {"main st", "3"}, {"MAIN ST", "4"}, {"Main Street", "5"}};
    return t;
}

struct golden_case {
    const char* name;
    std::function<void(const scratch_dir&)> setup;
    std::vector<std::string> args;
};

void PrintTo(const golden_case& c, std::ostream* os)
{
    *os << c.name;
}

void attribute_set(const scratch_dir& dir)
{
    dir.write_set("places", std::nullopt, every_type_table());
}

void small_sets(const scratch_dir& dir)
{
    std::filesystem::create_directory(dir.path() / "dir");
    dir.write_set("dir/roads", std::nullopt, small_table());
    dir.write_set("dir/rivers", std::nullopt, small_table("name"));
}

// DBF cases: every output form, every option, every failure.
const std::vector<golden_case> attribute_cases = {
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
    {"fail_remap_without_equals", attribute_set, {"-S", "-r", "NAME", "places"}},
    {"fail_both_keys", attribute_set, {"-S", "-a", "k", "-p", "CODE", "places"}},
    {"fail_no_shp_no_dbf", attribute_set, {"-S", "-D", "places"}},
    {"fail_delimited_without_text", attribute_set, {"-S", "-i", "places"}},
    {"fail_missing_files", attribute_set, {"-S", "places", "nowhere"}},
    {"fail_query_without_equals", attribute_set, {"-S", "-q", "NAME", "places"}},
    {"fail_query_unknown_field", small_sets, {"-S", "-q", "colour=red", "dir/roads"}},
    {"fail_query_ignored_without_data", small_sets, {"-S", "-n", "-q", "colour", "dir/roads"}},
    {"fail_key_collides_with_field", small_sets, {"-S", "-a", "name", "dir/roads"}},
    {"fail_remap_collides", small_sets, {"-S", "-r", "N=Name", "dir/roads"}},
    {"fail_name_too_long", attribute_set, {"-S", "-a", std::string(206, 'k'), "places"}},
    {"name_longest_allowed", attribute_set, {"-S", "-n", "-a", std::string(205, 'k'), "places"}},
    {"fail_backquote_name_too_long", attribute_set, {"-S", "-a", std::string(103, '`'), "places"}},
    {"fail_write_error", attribute_set, {"-S", "-o", "/dev/full", "places"}},
};

class AttributeCommand : public testing::TestWithParam<golden_case> {};

TEST_P(AttributeCommand, MatchesGolden)
{
    const golden_case& c = GetParam();
    const scratch_dir dir;
    if (c.setup) c.setup(dir);
    const fixture::command_result result = fixture::run_varlofeed(c.args, dir.path());
    EXPECT_EQ("", fixture::compare_golden(c.name, result));
}

INSTANTIATE_TEST_SUITE_P(Golden, AttributeCommand, testing::ValuesIn(attribute_cases),
                         [](const testing::TestParamInfo<golden_case>& info) { return info.param.name; });

// Names from files and options end neither the identifier nor the string.
TEST(CommandQuoting, BackquotesInNamesAreDoubled)
{
    const scratch_dir dir;
    dbf_spec t;
    t.fields = {{"A`B", 'C', 4, 0}, {"FLAG", 'L', 1, 0}};
    t.rows = {{"x'\\", "\\"}, {"", "'"}};
    dir.write_set("odd", std::nullopt, t);
    const auto result =
        fixture::run_varlofeed({"-S", "-t", "ta`ble", "-r", "FLAG=f`lag", "-a", "i`d", "odd"}, dir.path());
    EXPECT_EQ("", fixture::compare_golden("quoting_backquotes", result));
}

// A logical byte may be anything, a NUL included: never written raw.
TEST(CommandQuoting, LogicalNulIsEscapedInBothForms)
{
    const scratch_dir dir;
    dbf_spec t;
    t.fields = {{"FLAG", 'L', 1, 0}};
    t.rows = {{"T"}};
    auto bytes = fixture::dbf_bytes(t);
    bytes[32 + 32 + 1 + 1] = std::byte{0};  // the only value of the only row
    dir.write("nul.dbf", bytes);
    const auto sql = fixture::run_varlofeed({"-S", "-s", "nul"}, dir.path());
    const auto delimited = fixture::run_varlofeed({"-S", "-i", "-G", "nul"}, dir.path());
    EXPECT_EQ("INSERT INTO `nul` VALUES (NULL, '\\0'\n);\n", sql.out);
    EXPECT_EQ("\\N\t\\0\n", delimited.out);
    EXPECT_EQ(0, sql.status);
}

// Output file: created at once, holds exactly what standard output would.
TEST(CommandOutput, OutputFileHoldsTheText)
{
    const scratch_dir dir;
    attribute_set(dir);
    const auto to_stdout = fixture::run_varlofeed({"-S", "places"}, dir.path());
    const auto to_file = fixture::run_varlofeed({"-S", "-o", "out.sql", "places"}, dir.path());
    EXPECT_EQ("", to_file.out);
    EXPECT_EQ(to_stdout.out, fixture::read_text(dir.path() / "out.sql"));
    const auto dash = fixture::run_varlofeed({"-S", "-o", "-", "places"}, dir.path());
    EXPECT_EQ(to_stdout.out, dash.out);
    // A check that fails after -o leaves the file empty.
    const auto refused = fixture::run_varlofeed({"-o", "early.sql", "-S", "-D", "places"}, dir.path());
    EXPECT_EQ(1, refused.status);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "early.sql"));
    EXPECT_EQ("", fixture::read_text(dir.path() / "early.sql"));
}

// Damaged tables: what is lost decides the status; every pass ends.
struct damaged_table {
    const char* name;
    std::function<fixture::bytes()> make;
};

fixture::bytes table_bytes()
{
    return fixture::dbf_bytes(small_table());
}

const std::vector<damaged_table> damaged_tables = {
    // No end marker: nothing is lost, the message stays.
    {"dbf_missing_end_marker", [] { auto b = table_bytes(); b.pop_back(); return b; }},
    // The last record cut short: records were lost.
    {"dbf_cut_record", [] { auto b = table_bytes(); b.resize(b.size() - 4); return b; }},
    // A header record length of 0 and of 1: seeking and reading agree anyway.
    {"dbf_header_record_length_zero", [] { auto t = small_table(); t.record_length = 0; return fixture::dbf_bytes(t); }},
    {"dbf_header_record_length_one", [] { auto t = small_table(); t.record_length = 1; return fixture::dbf_bytes(t); }},
    // Version byte of a table with memo.
    {"dbf_version_83", [] { auto t = small_table(); t.version = 0x83; return fixture::dbf_bytes(t); }},
    {"dbf_short_header", [] { return fixture::cut(table_bytes(), 10); }},
    {"dbf_cut_descriptor", [] { return fixture::cut(table_bytes(), 50); }},
    {"dbf_memo_field", [] { auto t = small_table(); t.fields[1].type = 'M'; return fixture::dbf_bytes(t); }},
    {"dbf_unknown_field_type", [] { auto t = small_table(); t.fields[1].type = 'I'; return fixture::dbf_bytes(t); }},
    // An overflowing number is no SQL literal: written as 0.
    {"dbf_infinite_number", [] {
         dbf_spec t;
         t.fields = {{"BIG", 'N', 20, 3}, {"NAN", 'F', 6, 1}};
         t.rows = {{"1e999", "nan"}, {"-1e400", "-inf"}};
         return fixture::dbf_bytes(t);
     }},
};

void PrintTo(const damaged_table& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedTable : public testing::TestWithParam<damaged_table> {};

TEST_P(DamagedTable, MatchesGolden)
{
    const damaged_table& c = GetParam();
    const scratch_dir dir;
    dir.write("t.dbf", c.make());
    const auto result = fixture::run_varlofeed({"-S", "t", "t"}, dir.path());
    EXPECT_EQ("", fixture::compare_golden(c.name, result));
}

INSTANTIATE_TEST_SUITE_P(Golden, DamagedTable, testing::ValuesIn(damaged_tables),
                         [](const testing::TestParamInfo<damaged_table>& info) { return info.param.name; });

}  // namespace

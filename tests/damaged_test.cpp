// Damaged and hostile sets: each golden case (run by golden_test.cpp) breaks
// one thing in an otherwise good set of three members and pins what the
// converter does about it, byte for byte
// (tests/golden/damaged_<case>.{stdout,stderr,status}). The status
// tells what was lost: 0 all written, 3 a member could not be opened, 4 a
// pass ended early on a damaged record or a member mismatch. A second file
// argument, where given, shows that the run goes on after the damage.
//
// After them, a sweep that cuts each member of a small set at every length
// and checks that every run ends with the status and the records that the
// cut leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"
#include "golden_cases.h"

namespace {

using fixture::bytes;
using fixture::dbf_layout;
using fixture::scratch_dir;
using fixture::shape;
using fixture::shp_layout;

constexpr std::size_t MAIN_HEADER = 100;    // .shp and .shx
constexpr std::size_t RECORD_HEADER = 8;    // record number, content length
constexpr std::size_t INDEX_ENTRY = 8;      // offset, content length
constexpr std::uint32_t MAX_INT32 = 0x7FFFFFFF;
constexpr std::uint32_t MINUS_ONE = 0xFFFFFFFF;

constexpr std::int32_t POINT = 1;
constexpr std::int32_t POLYLINE = 3;
constexpr std::int32_t POLYGON = 5;
constexpr std::int32_t MULTIPOINT = 8;

// Polyline k runs from (k, 0) to (k + 1, 1): one part, two points.
shape line(int k)
{
    return fixture::shape_of(POLYLINE, {0}, {{double(k), 0}, {double(k + 1), 1}});
}

// Two parts of two points each, for the part-start cases.
shape two_part_line()
{
    return fixture::shape_of(POLYLINE, {0, 2}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
}

shp_layout lines()
{
    return fixture::shapes_of(POLYLINE, {line(0), line(1), line(2)});
}

dbf_layout rows(std::size_t count)
{
    return fixture::named_rows(count, 4);
}

// Where record k starts in the .shp.
std::size_t record_at(const shp_layout& layout, std::size_t k)
{
    std::size_t at = MAIN_HEADER;
    for (std::size_t i = 0; i < k; ++i) at += RECORD_HEADER + fixture::shape_content(layout.shapes[i]).size();
    return at;
}

// Where index entry k starts in the .shx.
std::size_t entry_at(std::size_t k)
{
    return MAIN_HEADER + INDEX_ENTRY * k;
}

// The set "d": three polylines and three rows, `change` applied to the
// shapes first. A good set "ok" of one point and one row lies beside it.
void set_of(const scratch_dir& dir, const std::function<void(shp_layout&)>& change, const dbf_layout& table = rows(3))
{
    shp_layout layout = lines();
    if (change) change(layout);
    dir.write_set("d", layout, table);
    dir.write_set("ok", fixture::shapes_of(POINT, {fixture::point_at(7, 7)}), rows(1));
}

// The good set "d" with its record 1 replaced.
std::function<void(const scratch_dir&)> record_1(shape s)
{
    return [s](const scratch_dir& dir) { set_of(dir, [&](shp_layout& layout) { layout.shapes[1] = s; }); };
}

// The good set "d" with the table replaced.
std::function<void(const scratch_dir&)> table(std::function<void(dbf_layout&)> change)
{
    return [change](const scratch_dir& dir) {
        dbf_layout t = rows(3);
        change(t);
        set_of(dir, nullptr, t);
    };
}

// The good set "d" with one member's bytes edited after it was written.
std::function<void(const scratch_dir&)> member(const char* extension,
                                               std::function<void(bytes&, const shp_layout&)> edit)
{
    return [extension, edit](const scratch_dir& dir) {
        set_of(dir, nullptr);
        const std::string name = std::string("d.") + extension;
        bytes b = fixture::read_file(dir.path() / name);
        edit(b, lines());
        dir.write(name, b);
    };
}

std::function<void(const scratch_dir&)> cut(const char* extension,
                                            std::function<std::size_t(const shp_layout&, std::size_t)> length)
{
    return member(extension, [length](bytes& b, const shp_layout& layout) {
        b = fixture::cut(b, length(layout, b.size()));
    });
}

// The .shp cut `into` bytes into record 1.
std::function<void(const scratch_dir&)> shp_cut_in_record_1(std::size_t into)
{
    return cut("shp", [into](const shp_layout& layout, std::size_t) { return record_at(layout, 1) + into; });
}

// Record 1's header word at `word_at` (0 the number, 4 the content length).
std::function<void(const scratch_dir&)> shp_record_1_word(std::size_t word_at, std::uint32_t value)
{
    return member("shp", [word_at, value](bytes& b, const shp_layout& layout) {
        fixture::put_be32(b, record_at(layout, 1) + word_at, value);
    });
}

// Index entry 1's offset, in 16-bit words.
std::function<void(const scratch_dir&)> shx_entry_1_offset(std::function<std::uint32_t(const shp_layout&)> words)
{
    return member("shx", [words](bytes& b, const shp_layout& layout) {
        fixture::put_be32(b, entry_at(1), words(layout));
    });
}

shape with_counts(shape s, std::optional<std::int32_t> parts, std::optional<std::int32_t> points)
{
    s.part_count = parts;
    s.point_count = points;
    return s;
}

shape with_parts(std::vector<std::int32_t> starts)
{
    shape s = two_part_line();
    s.parts = std::move(starts);
    return s;
}

using damaged_case = fixture::golden_case;

const std::vector<std::string> D = {"-s", "d"};
const std::vector<std::string> D_OK = {"-s", "d", "ok"};
const std::vector<std::string> D_NO_INDEX = {"-s", "-X", "d"};

const std::vector<damaged_case> damaged_cases = {
    // ---- .shp: main header and records cut at every boundary ----
    // An empty .shp and one cut inside its main header: the set is not opened.
    {"damaged_shp_empty", cut("shp", [](const shp_layout&, std::size_t) { return 0; }), D_OK},
    {"damaged_shp_cut_main_header", cut("shp", [](const shp_layout&, std::size_t) { return MAIN_HEADER - 1; }), D},
    // Cut between records 0 and 1: the index points past the end.
    {"damaged_shp_cut_between_records", shp_cut_in_record_1(0), D_OK},
    // The same without the index: the file simply ends after record 0.
    {"damaged_shp_cut_between_records_no_index", shp_cut_in_record_1(0), D_NO_INDEX},
    // Cut inside record 1's header, read without the index (which would
    // find the record outside the file): inside the number, after it,
    // inside the content length, after it, inside the shape type.
    {"damaged_shp_cut_in_record_number", shp_cut_in_record_1(2), D_NO_INDEX},
    {"damaged_shp_cut_after_record_number", shp_cut_in_record_1(4), D_NO_INDEX},
    {"damaged_shp_cut_in_content_length", shp_cut_in_record_1(6), D_NO_INDEX},
    {"damaged_shp_cut_after_content_length", shp_cut_in_record_1(8), D_NO_INDEX},
    {"damaged_shp_cut_in_shape_type", shp_cut_in_record_1(10), D_NO_INDEX},
    // Cut inside record 1's content: through the index and without it.
    {"damaged_shp_cut_in_content", shp_cut_in_record_1(30), D_OK},
    {"damaged_shp_cut_in_content_no_index", shp_cut_in_record_1(30), D_NO_INDEX},
    // The last record short of one byte.
    {"damaged_shp_cut_last_byte", cut("shp", [](const shp_layout&, std::size_t size) { return size - 1; }), D},

    // ---- .shp: record content lengths ----
    {"damaged_shp_content_length_0", shp_record_1_word(4, 0), D_OK},
    {"damaged_shp_content_length_1", shp_record_1_word(4, 1), D},
    // Unsigned: 0xFFFFFFFF words is no negative length but far past the end.
    {"damaged_shp_content_length_minus_1", shp_record_1_word(4, MINUS_ONE), D_OK},
    {"damaged_shp_content_length_max", shp_record_1_word(4, MAX_INT32), D},
    // Without the index, a filtered scan skips record 1 to reach record 2.
    {"damaged_shp_content_length_max_skipped", shp_record_1_word(4, MAX_INT32),
     {"-s", "-X", "-q", "NAME=r2", "d"}},
    // Shorter than the content: the counts no longer fit what is left.
    {"damaged_shp_content_length_short", shp_record_1_word(4, 40 - 8), D},
    // Longer than the content: through the index the record reads whole and
    // the next one is found by its entry; without the index the next record
    // header is looked for past the real one.
    {"damaged_shp_content_length_long", shp_record_1_word(4, 40 + 8), D},
    {"damaged_shp_content_length_long_no_index", shp_record_1_word(4, 40 + 8), D_NO_INDEX},

    // ---- .shp: part and point counts ----
    // No parts: a polyline of its points still (its starts are not needed).
    {"damaged_shp_part_count_0", record_1([] { shape s = line(1); s.parts = {}; return s; }()), D},
    // A polygon's points belong to its rings: two points and no part is a
    // corrupt record, and the pass ends there.
    {"damaged_shp_polygon_part_count_0", record_1([] {
         shape s = line(1);
         s.type = POLYGON;
         s.parts = {};
         return s;
     }()), D},
    {"damaged_shp_part_count_minus_1", record_1(with_counts(line(1), -1, std::nullopt)), D_OK},
    {"damaged_shp_part_count_max", record_1(with_counts(line(1), MAX_INT32, std::nullopt)), D},
    // No points, one part starting at point 0.
    {"damaged_shp_point_count_0", record_1([] { shape s = line(1); s.points = {}; return s; }()), D},
    {"damaged_shp_point_count_minus_1", record_1(with_counts(line(1), std::nullopt, -1)), D},
    {"damaged_shp_point_count_max", record_1(with_counts(line(1), std::nullopt, MAX_INT32)), D_OK},
    // Counts that each fit but not together.
    {"damaged_shp_counts_overflow_content", record_1(with_counts(line(1), 2, 2)), D},
    {"damaged_shp_multipoint_count_max", record_1([] {
         shape s = fixture::shape_of(MULTIPOINT);
         s.points = {{1, 1}};
         s.point_count = MAX_INT32;
         return s;
     }()), D},

    // ---- .shp: part starts ----
    {"damaged_shp_parts_out_of_order", record_1(with_parts({0, 3, 1})), D},
    {"damaged_shp_parts_first_not_0", record_1(with_parts({1, 2})), D},
    {"damaged_shp_parts_negative", record_1(with_parts({0, -1})), D},
    {"damaged_shp_parts_past_points", record_1(with_parts({0, 5})), D_OK},
    // A polygon's rings are cut at its part starts: the same checks hold.
    {"damaged_shp_polygon_parts_past_points", record_1([] {
         shape s = with_parts({0, 5});
         s.type = POLYGON;
         return s;
     }()), D},
    // Equal starts make an empty part; a start at the point count an empty
    // last part: both fit and are read.
    {"damaged_shp_polygon_empty_parts", record_1([] {
         shape s = with_parts({0, 2, 2, 4});
         s.type = POLYGON;
         return s;
     }()), D},

    // ---- .shp: record numbers and shape types ----
    // Numbers are not checked: repeated or out of sequence, records read normally.
    {"damaged_shp_record_number_repeated", shp_record_1_word(0, 1), D},
    {"damaged_shp_record_numbers_out_of_sequence",
     [](const scratch_dir& dir) {
         set_of(dir, [](shp_layout& layout) {
             layout.shapes[0].record_number = 3;
             layout.shapes[1].record_number = -7;
             layout.shapes[2].record_number = 0;
         });
     },
     D},
    {"damaged_shp_type_2", record_1(fixture::shape_of(2)), D},
    {"damaged_shp_type_max", record_1(fixture::shape_of(MAX_INT32)), D_OK},
    {"damaged_shp_type_minus_1", record_1(fixture::shape_of(-1)), D},
    // A filtered scan through the index never reads a record it does not pick.
    {"damaged_shp_type_2_not_picked", record_1(fixture::shape_of(2)), {"-s", "-q", "NAME=r2", "d"}},
    // A type code past the known ones in the main header changes nothing.
    {"damaged_shp_main_header_type_max", member("shp", [](bytes& b, const shp_layout&) {
         fixture::put_le32(b, 32, MAX_INT32);
     }), D},

    // ---- .shx ----
    {"damaged_shx_empty", cut("shx", [](const shp_layout&, std::size_t) { return 0; }), D_OK},
    {"damaged_shx_cut_main_header", cut("shx", [](const shp_layout&, std::size_t) { return MAIN_HEADER - 1; }), D},
    // Entries past the end of the .shp, by a little and by far.
    {"damaged_shx_offset_past_end", shx_entry_1_offset([](const shp_layout& layout) {
         return static_cast<std::uint32_t>((record_at(layout, 3) + 2) / 2);
     }), D_OK},
    {"damaged_shx_offset_max", shx_entry_1_offset([](const shp_layout&) { return MAX_INT32; }), D},
    {"damaged_shx_offset_minus_1", shx_entry_1_offset([](const shp_layout&) { return MINUS_ONE; }), D},
    // The last record header starting where too few bytes are left for it.
    {"damaged_shx_offset_in_last_record_header", shx_entry_1_offset([](const shp_layout& layout) {
         return static_cast<std::uint32_t>((record_at(layout, 3) - RECORD_HEADER + 2) / 2);
     }), D},
    // Backwards into the main header: its start and its last word.
    {"damaged_shx_offset_0", shx_entry_1_offset([](const shp_layout&) { return 0u; }), D},
    {"damaged_shx_offset_49", shx_entry_1_offset([](const shp_layout&) { return 49u; }), D_OK},
    // Entry 2 pointing back to record 0, a whole record: refused, so record
    // 0's shape is not written again with row 2.
    {"damaged_shx_offset_to_record_0", member("shx", [](bytes& b, const shp_layout& layout) {
         fixture::put_be32(b, entry_at(2), static_cast<std::uint32_t>(record_at(layout, 0) / 2));
     }), D},
    // Into the middle of record 0: its content is taken for a record header.
    {"damaged_shx_offset_into_record_0", shx_entry_1_offset([](const shp_layout& layout) {
         return static_cast<std::uint32_t>((record_at(layout, 0) + RECORD_HEADER + 4) / 2);
     }), D},
    // Content lengths in the index are not used: wrong ones change nothing.
    {"damaged_shx_lengths_wrong", member("shx", [](bytes& b, const shp_layout&) {
         fixture::put_be32(b, entry_at(0) + 4, 0);
         fixture::put_be32(b, entry_at(1) + 4, MINUS_ONE);
         fixture::put_be32(b, entry_at(2) + 4, 1);
     }), D},
    // Cut inside entry 1, in its offset and in its length.
    {"damaged_shx_cut_in_entry_offset", cut("shx", [](const shp_layout&, std::size_t) { return entry_at(1) + 2; }),
     D_OK},
    {"damaged_shx_cut_in_entry_length", cut("shx", [](const shp_layout&, std::size_t) { return entry_at(1) + 6; }), D},
    // Fewer entries than rows: the table runs on past the index.
    {"damaged_shx_fewer_entries", cut("shx", [](const shp_layout&, std::size_t) { return entry_at(2); }), D_OK},
    {"damaged_shx_fewer_entries_query", cut("shx", [](const shp_layout&, std::size_t) { return entry_at(2); }),
     {"-s", "-q", "NAME=r2", "d"}},
    {"damaged_shx_no_entries", cut("shx", [](const shp_layout&, std::size_t) { return entry_at(0); }), D},

    // ---- .dbf ----
    // Header lengths 0 and 1 give a field count of -1: no columns, and
    // record 0 starts at the stored header length.
    {"damaged_dbf_header_length_0", table([](dbf_layout& t) { t.header_length = 0; }), {"d"}},
    {"damaged_dbf_header_length_1", table([](dbf_layout& t) { t.header_length = 1; }), {"d"}},
    // A header length one descriptor short: the last field is not read, and
    // records start inside its descriptor.
    {"damaged_dbf_header_length_short", table([](dbf_layout& t) {
         t.fields.push_back({"CODE", 'N', 3, 0});
         for (auto& r : t.rows) r.push_back("42");
         t.header_length = 32 + 32 + 1;
     }), {"d"}},
    // A header length past the descriptors: the next one is read from the
    // terminator and the rows, its type letter from the flag of row 2.
    {"damaged_dbf_descriptors_past_header", table([](dbf_layout& t) {
         t = rows(6);
         t.deleted = {' ', ' ', 'X'};
         t.header_length = 32 + 32 * 2 + 1;
     }), {"d"}},
    // ... and past the end of the file.
    {"damaged_dbf_descriptors_past_end", table([](dbf_layout& t) { t.header_length = 32 + 32 * 9 + 1; }), D_OK},
    {"damaged_dbf_empty", cut("dbf", [](const shp_layout&, std::size_t) { return 0; }), D},
    {"damaged_dbf_cut_header", cut("dbf", [](const shp_layout&, std::size_t) { return 31; }), D_OK},
    {"damaged_dbf_cut_descriptor", cut("dbf", [](const shp_layout&, std::size_t) { return 32 + 20; }), D},
    // The descriptors whole, the terminator missing: no row at all.
    {"damaged_dbf_cut_terminator", cut("dbf", [](const shp_layout&, std::size_t) { return 32 + 32; }), D_OK},
    {"damaged_dbf_cut_in_record", cut("dbf", [](const shp_layout&, std::size_t) { return 32 + 32 + 1 + 5 + 2; }),
     D_OK},
    // Only the end marker missing: nothing is lost.
    {"damaged_dbf_cut_end_marker", cut("dbf", [](const shp_layout&, std::size_t size) { return size - 1; }), D},
    // A blank in the end marker's place reads as the start of one more
    // record, cut short (--modern stops at the header's count).
    {"damaged_dbf_blank_for_end_marker", member("dbf", [](bytes& b, const shp_layout&) { b.back() = std::byte{' '}; }),
     D},
    // The header's record-length word and record count are not used for reading.
    {"damaged_dbf_record_length_max", table([](dbf_layout& t) { t.record_length = 0xFFFF; }), D},
    {"damaged_dbf_record_length_0", table([](dbf_layout& t) { t.record_length = 0; }), D},
    {"damaged_dbf_record_count_0", table([](dbf_layout& t) { t.record_count = 0; }), D},
    {"damaged_dbf_record_count_max", table([](dbf_layout& t) { t.record_count = MINUS_ONE; }), D},
    // Field lengths at both ends of their byte.
    {"damaged_dbf_field_length_0", table([](dbf_layout& t) {
         t.fields.insert(t.fields.begin(), {"EMPTY", 'C', 0, 0});
         for (auto& r : t.rows) r.insert(r.begin(), "");
     }), {"d"}},
    {"damaged_dbf_field_length_255", table([](dbf_layout& t) {
         t.fields.push_back({"LONG", 'C', 255, 0});
         for (auto& r : t.rows) r.push_back(std::string(254, 'x') + "y");
     }), {"d"}},
    {"damaged_dbf_number_length_255", table([](dbf_layout& t) {
         t.fields.push_back({"BIG", 'N', 255, 0});
         for (auto& r : t.rows) r.push_back("1" + std::string(250, '0'));
     }), D},
    // Rows of one byte (no field wider than 0): the end marker is not one
    // more row.
    {"damaged_dbf_only_field_length_0", table([](dbf_layout& t) {
         t.fields = {{"EMPTY", 'C', 0, 0}};
         t.rows = {{""}, {""}, {""}};
     }), D},
    // A header length of 0 would make every byte of the file a row of no
    // columns: the table is refused.
    {"damaged_dbf_header_length_0_attributes_only", table([](dbf_layout& t) { t.header_length = 0; }),
     {"-S", "-s", "d"}},
    // More rows than the .shp holds records, and fewer.
    {"damaged_dbf_more_rows", table([](dbf_layout& t) { t.rows.push_back({"r3"}); }), D_OK},
    {"damaged_dbf_fewer_rows", table([](dbf_layout& t) { t.rows.pop_back(); }), D_OK},
};

}  // namespace

std::vector<fixture::golden_case> damaged_golden_cases()
{
    return damaged_cases;
}

namespace {

// ---- every cut of every member ---------------------------------------------

// Three points and three rows: small enough to run once per byte.
shp_layout points()
{
    return fixture::points(3);
}

// The good output cut after `records` INSERT statements (the schema stays).
std::string first_records(const std::string& whole, std::size_t records)
{
    std::size_t at = whole.find("INSERT INTO ");
    for (std::size_t i = 0; i < records && at != std::string::npos; ++i) at = whole.find("INSERT INTO ", at + 1);
    return whole.substr(0, at);
}

// Every INSERT line is closed by a line ");" and the text ends a line.
bool well_formed(const std::string& sql)
{
    std::istringstream lines(sql);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        if (open && line != ");") return false;
        open = line.rfind("INSERT INTO ", 0) == 0;
    }
    return !open && (sql.empty() || sql.back() == '\n');
}

struct cut_outcome {
    int status;
    std::size_t records;   // INSERTs written, the first ones of the good run
};

// Cuts one member at every length below its size, runs the converter with
// `options` on it, and checks that the run ends with `expect(length, size)`:
// the status and the records the cut leaves.
void cut_everywhere(const char* extension, const std::vector<std::string>& options,
                    const std::function<cut_outcome(std::size_t, std::size_t)>& expect)
{
    const scratch_dir dir;
    const shp_layout layout = points();
    dir.write_set("p", layout, rows(3));
    const std::string name = std::string("p.") + extension;
    const bytes whole = fixture::read_file(dir.path() / name);
    std::vector<std::string> args = options;
    args.push_back("p");
    const fixture::command_result good = fixture::run_varlofeed(args, dir.path());
    ASSERT_EQ(0, good.status) << good.err;
    ASSERT_EQ(good.out, first_records(good.out, expect(whole.size(), whole.size()).records));
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(name + " cut to " + std::to_string(length) + " bytes");
        dir.write(name, fixture::cut(whole, length));
        const fixture::command_result run = fixture::run_varlofeed(args, dir.path());
        const cut_outcome wanted = expect(length, whole.size());
        EXPECT_TRUE(well_formed(run.out)) << run.out;
        EXPECT_EQ(wanted.status, run.status) << run.err;
        // A set that is not opened writes nothing, not even the schema.
        EXPECT_EQ(wanted.status == 3 ? "" : first_records(good.out, wanted.records), run.out);
        if (run.status != 0) {
            EXPECT_NE("", run.err);
        }
        if (testing::Test::HasFailure()) return;   // the first failing cut is enough to read
    }
}

cut_outcome whole_shp_records(std::size_t length, std::size_t size)
{
    const std::size_t record = RECORD_HEADER + fixture::shape_content(points().shapes[0]).size();
    if (length < MAIN_HEADER) return {3, 0};
    return {length == size ? 0 : 4, (length - MAIN_HEADER) / record};
}

TEST(DamagedCuts, ShpAtEveryLength)
{
    cut_everywhere("shp", {}, whole_shp_records);
}

TEST(DamagedCuts, ShpAtEveryLengthWithoutIndex)
{
    cut_everywhere("shp", {"-X"}, whole_shp_records);
}

// Without the index, reaching the last record skips the ones before it.
TEST(DamagedCuts, ShpAtEveryLengthSkippingToLastRecord)
{
    cut_everywhere("shp", {"-X", "-q", "NAME=r2"}, [](std::size_t length, std::size_t size) -> cut_outcome {
        if (length < MAIN_HEADER) return {3, 0};
        return {length == size ? 0 : 4, length == size ? 1u : 0u};
    });
}

TEST(DamagedCuts, ShxAtEveryLength)
{
    cut_everywhere("shx", {}, [](std::size_t length, std::size_t size) -> cut_outcome {
        if (length < MAIN_HEADER) return {3, 0};
        return {length == size ? 0 : 4, (length - MAIN_HEADER) / INDEX_ENTRY};
    });
}

TEST(DamagedCuts, DbfAtEveryLength)
{
    constexpr std::size_t descriptors_end = 32 + 32;   // one field
    constexpr std::size_t rows_start = descriptors_end + 1;
    constexpr std::size_t row = 1 + 4;
    cut_everywhere("dbf", {}, [](std::size_t length, std::size_t size) -> cut_outcome {
        if (length < descriptors_end) return {3, 0};
        // Only the end marker missing loses nothing.
        const std::size_t rows_left = length < rows_start ? 0 : (length - rows_start) / row;
        return {length + 1 >= size ? 0 : 4, rows_left};
    });
}

}  // namespace

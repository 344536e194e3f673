// make_seeds DIR: writes the starting inputs of every fuzz target from the
// fixture builder, one file per input, under DIR/dbf, DIR/shx, DIR/shp and
// DIR/command, and zip archives of sets under DIR/archive. All are
// well-formed; the fuzzer damages them itself.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "command_input.h"
#include "fixture_builder.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;

// Views the fixture's bytes as a string so that write_seed and compose can take them.
std::string as_string(const fixture::bytes& b)
{
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

void write_seed(const fs::path& dir, const std::string& name, const std::string& content)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Nothing in main catches this, so a failed write ends the program instead of leaving a
    // partial corpus.
    if (!out) throw std::runtime_error("make_seeds: cannot write " + (dir / name).string());
}

// Tables: every field type, with blanks, NULs, deleted rows and numbers of
// every shape; an empty table; one without its end marker.
std::vector<fixture::dbf_layout> tables()
{
    fixture::dbf_layout every_type;
    every_type.fields = {{"NAME", 'C', 12}, {"BORN", 'D', 8},    {"AREA", 'F', 12, 3},
                         {"COUNT", 'N', 6}, {"OPEN", 'L', 1},   {"NOTE", 'C', 1}};
    // The rows cover a leap day, an all-zero date, an exponent in a numeric field, the logicals
    // '?' and 'Y', and empty cells.
    every_type.rows = {{"Alpha", "19991231", "12.500", "42", "T", "x"},
                       {"Beta  two", "20240229", "-0.125", "-7", "F", ""},
                       {"", "", "", "", "?", " "},
                       {"Gamma", "00000000", "1e10", "999999", "Y", "z"}};
    // One flag per row: the second row carries '*', the deleted mark.
    every_type.deleted = {' ', '*', ' ', ' '};

    fixture::dbf_layout empty;
    // This table has a field but no rows.
    empty.fields = {{"ID", 'N', 4}};

    fixture::dbf_layout no_marker;
    no_marker.fields = {{"KEY", 'C', 4}, {"VALUE", 'N', 8, 2}};
    no_marker.rows = {{"a", "1.00"}, {"b", "2.50"}};
    no_marker.end_marker = false;

    fixture::dbf_layout one_field;
    one_field.fields = {{"ID", 'N', 3}};
    for (int i = 0; i < 5; ++i) one_field.rows.push_back({std::to_string(i)});
    return {every_type, empty, no_marker, one_field};
}

// Every point gets z equal to its index and m equal to half of it. That lets the same layout serve
// the plain, Z and M variants of a type. A null shape has no points, so its z and m stay empty.
fixture::shape make_shape(std::int32_t type, std::vector<std::int32_t> parts, std::vector<fixture::xy> points)
{
    fixture::shape s;
    s.type = type;
    s.parts = std::move(parts);
    s.points = std::move(points);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        s.z.push_back(static_cast<double>(i));
        s.m.push_back(static_cast<double>(i) / 2);
    }
    return s;
}

// Two shapes of the type and a null shape, for every shape type.
std::vector<fixture::shp_layout> shape_files()
{
    const std::vector<fixture::xy> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const std::vector<fixture::xy> two_rings = {{0, 0},  {0, 10}, {10, 10}, {10, 0}, {0, 0},
                                                {2, 2},  {4, 2},  {4, 4},   {2, 4},  {2, 2}};
    const std::vector<fixture::xy> line = {{1.5, -2.25}, {3, 4}, {5.125, 6}};
    std::vector<fixture::shp_layout> files;
    // Shape types 1, 11 and 21 are the Point, PointZ and PointM types.
    for (const std::int32_t type : {1, 11, 21}) {
        fixture::shp_layout file;
        file.shape_type = type;
        file.shapes = {make_shape(type, {}, {{1.5, 2.5}}), make_shape(type, {}, {{-180, 90}}),
                       make_shape(0, {}, {})};
        files.push_back(file);
    }
    // Types 8, 18 and 28 are MultiPoint in its three variants; the second shape has a single
    // point.
    for (const std::int32_t type : {8, 18, 28}) {
        fixture::shp_layout file;
        file.shape_type = type;
        file.shapes = {make_shape(type, {}, line), make_shape(type, {}, {{0, 0}}), make_shape(0, {}, {})};
        files.push_back(file);
    }
    // Types 3, 13 and 23 are PolyLine. Parts {0, 2} split the four points into two parts of two.
    for (const std::int32_t type : {3, 13, 23}) {
        fixture::shp_layout file;
        file.shape_type = type;
        file.shapes = {make_shape(type, {0}, line), make_shape(type, {0, 2}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}),
                       make_shape(0, {}, {})};
        files.push_back(file);
    }
    // Types 5, 15 and 25 are Polygon and 31 is MultiPatch. Parts {0, 5} make two_rings an outer
    // ring and an inner ring of five points each, each ring closed on its start.
    for (const std::int32_t type : {5, 15, 25, 31}) {
        fixture::shp_layout file;
        file.shape_type = type;
        file.shapes = {make_shape(type, {0}, square), make_shape(type, {0, 5}, two_rings), make_shape(0, {}, {})};
        files.push_back(file);
    }
    // A default layout with no shapes, which makes the fourteenth spec (index 13).
    fixture::shp_layout empty;
    files.push_back(empty);
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The archive directory is made further down, just before its files.
    for (const char* target : {"dbf", "shx", "shp", "command"}) fs::create_directories(root / target);

    const std::vector<fixture::dbf_layout> table_specs = tables();
    const std::vector<fixture::shp_layout> shape_specs = shape_files();
    int count = 0;
    for (std::size_t i = 0; i < table_specs.size(); ++i) {
        write_seed(root / "dbf", "table-" + std::to_string(i), as_string(fixture::dbf_bytes(table_specs[i])));
        ++count;
    }
    for (std::size_t i = 0; i < shape_specs.size(); ++i) {
        // The index keeps names apart when layouts share a type; for example, index 3 is type 8
        // and gives "type-8-3". The .shp and .shx of one layout share a name in their own
        // directories.
        const std::string name = "type-" + std::to_string(shape_specs[i].shape_type) + "-" + std::to_string(i);
        write_seed(root / "shp", name, as_string(fixture::shp_bytes(shape_specs[i])));
        write_seed(root / "shx", name, as_string(fixture::shx_bytes(shape_specs[i])));
        count += 2;
    }

    // Whole sets: each shape file with a table of as many rows (and one
    // with a row too few), under option bits that walk through -X, -D, -S,
    // -q, -G, -i, a second pass over the set and -s.
    const std::vector<std::uint8_t> option_bits = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x30, 0x40, 0x80, 0x18};
    fixture::dbf_layout rows;
    rows.fields = {{"NAME", 'C', 8}, {"SIZE", 'N', 5, 1}, {"SEEN", 'D', 8}, {"OK", 'L', 1}};
    rows.rows = {{"first", "1.5", "20200101", "T"}, {"second", "-2.0", "20211231", "F"},
                 {"third", "", "", "?"}};
    fixture::dbf_layout short_rows = rows;
    short_rows.rows.pop_back();
    for (std::size_t i = 0; i < shape_specs.size(); ++i) {
        // The fourteen specs cycle through the ten bit patterns, so sets 10 to 13 reuse the first
        // four. 0x18 is -q with -G, and 0x30 is -G with -i.
        const std::uint8_t bits = option_bits[i % option_bits.size()];
        // Sets 3, 7 and 11 get a table one row short of their three shapes.
        const fixture::dbf_layout& table = i % 4 == 3 ? short_rows : rows;
        // The key field is the one at index i % 4 of NAME, SIZE, SEEN and OK. The value is only
        // used when bit 0x08 is set. For example, set 4 has bits 0x08, field 0 and value "second",
        // which carves into -q NAME=second and matches the second row.
        const std::vector<std::uint8_t> input =
            fuzz::compose(bits, static_cast<std::uint8_t>(i % 4), i % 2 == 0 ? "second" : "",
                          as_string(fixture::shp_bytes(shape_specs[i])),
                          as_string(fixture::shx_bytes(shape_specs[i])), as_string(fixture::dbf_bytes(table)));
        write_seed(root / "command", "set-" + std::to_string(i),
                   std::string(reinterpret_cast<const char*>(input.data()), input.size()));
        ++count;
    }
    // Archives: one set at the top, one in a folder in upper case with a
    // stored member, two sets (one named `roads`), a set without its table.
    fs::create_directories(root / "archive");
    // The third field is set only on the .shx member. With upper set, the whole path is
    // upper-cased, so "data/2024/roads.shp" becomes "DATA/2024/ROADS.SHP".
    const auto members = [&](std::size_t shapes, const std::string& base, bool upper) {
        std::vector<fixture::zip_member> m = {
            {base + ".shp", fixture::shp_bytes(shape_specs[shapes])},
            {base + ".shx", fixture::shx_bytes(shape_specs[shapes]), true},
            {base + ".dbf", fixture::dbf_bytes(rows)},
            {base + ".cpg", fixture::text("1252")}};
        if (upper) {
            for (fixture::zip_member& member : m) {
                for (char& c : member.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        return m;
    };
    // Spec 0 holds points and spec 9 holds polygons, so the two sets in this archive differ in
    // type.
    std::vector<fixture::zip_member> two = members(0, "roads", false);
    for (fixture::zip_member& member : members(9, "maps/rivers", false)) two.push_back(member);
    std::vector<fixture::zip_member> no_table = members(5, "roads", false);
    // Removes the .dbf, which relies on its third place in the list the lambda builds.
    no_table.erase(no_table.begin() + 2);
    const std::vector<std::pair<const char*, std::vector<fixture::zip_member>>> archives = {
        {"one-set", members(1, "set", false)},
        {"folder", members(12, "data/2024/roads", true)},
        {"two-sets", two},
        {"no-table", no_table},
    };
    for (const auto& [name, archive] : archives) {
        fixture::write_zip(root / "archive" / name, archive);
        ++count;
    }
    // The count covers every file written, archives included.
    std::printf("%d seeds in %s\n", count, root.c_str());
    return 0;
}

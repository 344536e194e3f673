/*
 * Describes the examples' sample set in code: four polygon parcels and a table of C, N, F, D and L
 * fields. Writes its three members by passing those descriptions to the fixture builder, so the
 * committed files can be rebuilt and compared byte for byte.
 */
#include "sample_set.h"

#include <fstream>

namespace fixture {

namespace {

void write_file(const std::filesystem::path& path, const bytes& content)
{
    // Binary mode keeps the built bytes as they are, with no line-ending translation.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

}  // namespace

shp_layout sample_shapes()
{
    shp_layout spec;
    // Type 5 is POLYGON, in the main header and in every shape below.
    spec.shape_type = 5;
    spec.shapes = {
        // A square parcel, outer ring clockwise.
        shape_of(5, {0}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
        // A parcel with a courtyard: the hole runs counter-clockwise.
        shape_of(5, {0, 5}, {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0},
                             {22, 2}, {28, 2}, {28, 8}, {22, 8}, {22, 2}}),
        // Two separate pieces of one parcel.
        shape_of(5, {0, 4}, {{40, 0}, {40, 4}, {44, 0}, {40, 0}, {50, 5}, {50, 9.5}, {54.25, 5}, {50, 5}}),
        // Coordinates of a real projection, with fractions.
        shape_of(5, {0},
                 {{-73.985656, 40.748433}, {-73.984, 40.7491}, {-73.9831, 40.7479}, {-73.985656, 40.748433}}),
    };
    return spec;
}

dbf_layout sample_table()
{
    dbf_layout t;
    // Widths hold every row's text: CODE's 5 takes 12345, and AREA's 12 with 3 decimals takes
    // 100.000. D is written 8 wide and L 1 wide whatever the length.
    t.fields = {{"NAME", 'C', 24, 0},  {"CODE", 'N', 5, 0},  {"OWNERS", 'N', 10, 0}, {"AREA", 'N', 12, 3},
                {"RATIO", 'F', 10, 4}, {"SURVEYED", 'D', 8, 0}, {"BUILT", 'L', 1, 0}};
    // The names with an apostrophe and a backslash and the L values T, F, ? and Y go in as
    // written, blank-padded to their field widths.
    t.rows = {
        {"Square lot", "101", "1", "100.000", "0.2500", "20240131", "T"},
        {"Courtyard house", "102", "3", "64.000", "0.6400", "20190615", "F"},
        {"O'Neill's two fields", "103", "2", "20.062", "1.5000", "20221005", "?"},
        {"Corner \\ plaza", "104", "12345", "0.875", "-0.0125", "20001231", "Y"},
    };
    return t;
}

void write_sample(const std::filesystem::path& directory)
{
    write_file(directory / "sample.shp", shp_bytes(sample_shapes()));
    // The index comes from a second call to sample_shapes(), which builds the same layout, so its
    // offsets match the .shp just written.
    write_file(directory / "sample.shx", shx_bytes(sample_shapes()));
    write_file(directory / "sample.dbf", dbf_bytes(sample_table()));
}

}  // namespace fixture

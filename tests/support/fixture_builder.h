// Builds shapefile members (.dbf, .shp, .shx) byte for byte from a compact
// description in code, so that every test holds exactly the bytes it needs;
// knobs break one thing at a time. Files go into a scratch directory that is
// removed when its owner goes out of scope, pass or fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

using bytes = std::vector<std::byte>;

// ---- DBF -----------------------------------------------------------------

struct field {
    std::string name;        // written zero-padded into the 11 name bytes (cut at 11)
    char type = 'C';         // type letter as stored
    std::uint8_t length = 0;
    std::uint8_t decimals = 0;
};

struct dbf_layout {
    std::vector<field> fields;
    // One row per record, one text per field. Each text is written into the
    // field's width: C, D and L left-aligned and blank-padded; F and N
    // right-aligned and blank-padded; longer texts are cut. Tests that need
    // other bytes edit the result.
    std::vector<std::vector<std::string>> rows;
    std::vector<char> deleted;                    // flag byte per row; ' ' when missing
    std::uint8_t version = 0x03;
    std::optional<std::uint16_t> header_length;   // default 32 + 32 * fields + 1
    std::optional<std::uint16_t> record_length;   // default 1 + sum of widths
    std::optional<std::uint32_t> record_count;    // default rows.size()
    bool end_marker = true;                       // the final 0x1A
    std::size_t header_padding = 0;   // zero bytes after the 0x0D terminator, counted in the header length
    std::size_t record_padding = 0;   // '#' bytes after each record's fields, counted in the record length
};

// The bytes a field takes in a record: D 8 and L 1 whatever the length.
std::size_t field_width(const field& f);

bytes dbf_bytes(const dbf_layout& spec);

// ---- SHP / SHX -------------------------------------------------------------

struct xy {
    double x;
    double y;
};

struct shape {
    std::int32_t type = 0;             // shape type code as stored
    std::vector<std::int32_t> parts;   // part starts (POLYLINE, POLYGON, MULTIPATCH)
    std::vector<std::int32_t> part_types;  // MULTIPATCH: one per part; a ring (5) past the end
    std::vector<xy> points;
    std::vector<double> z;             // Z types: written when non-empty (else zeros)
    std::vector<double> m;             // M values: written when non-empty (else zeros)
    std::optional<std::int32_t> record_number;   // default index + 1
    std::optional<std::int32_t> content_words;   // override the stored content length
    std::optional<std::int32_t> part_count;      // override the stored part count
    std::optional<std::int32_t> point_count;     // override the stored point count
    bytes raw_content;                 // when non-empty: the content as it stands
};

struct shp_layout {
    std::int32_t shape_type = 1;       // header shape type
    std::vector<shape> shapes;
    std::int32_t file_code = 9994;
    std::int32_t version = 1000;
};

// The content bytes of one shape (shape type first), laid out by its type.
bytes shape_content(const shape& s);

bytes shp_bytes(const shp_layout& spec);
// The index for the same records: offsets and content lengths in words.
bytes shx_bytes(const shp_layout& spec);

// A 100-byte main header for a file of `file_bytes` bytes.
bytes main_header(std::int32_t shape_type, std::int64_t file_bytes, std::int32_t file_code = 9994,
                  std::int32_t version = 1000);

// ---- sets in a few words -----------------------------------------------------

// A shape of `type` with its part starts and points; the knobs left unset.
shape shape_of(std::int32_t type, std::vector<std::int32_t> parts = {}, std::vector<xy> points = {});
// A POINT at (x, y).
shape point_at(double x, double y);
// The point lists one after another: the points of a shape of several parts.
std::vector<xy> joined(const std::vector<std::vector<xy>>& pieces);
// `shapes` under the main header type `shape_type`.
shp_layout shapes_of(std::int32_t shape_type, std::vector<shape> shapes);
// `count` POINT shapes, shape k at place(k); by default at (k, -k).
shp_layout points(std::size_t count, const std::function<xy(std::size_t)>& place = nullptr);

// `count` rows of one text field NAME, `width` bytes wide: row k holds "r<k>".
dbf_layout named_rows(std::size_t count, std::uint8_t width = 8);
// `count` rows of one number field NR, 4 digits wide or as wide as `count`:
// row k holds k + 1.
dbf_layout numbered_rows(std::size_t count);

// The .prj of WGS 84 as the common desktop GIS writes it: ESRI's WKT on one line.
inline constexpr const char* WGS84_PRJ =
    R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
    R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";

// ---- byte helpers ----------------------------------------------------------

bytes text(std::string_view s);
// The UTF-8 text `utf8` in the code page `page` (an iconv name), as a table
// in that page stores it; throws std::runtime_error when the page cannot
// hold it, which fails the calling test.
std::string encoded(const char* page, std::string_view utf8);
// Upper-case hexadecimal of the bytes, two digits each, as SQL's HEX()
// writes them.
std::string hex(std::string_view data);
// The put_ helpers write at byte `at`, growing `b` with zeros when it is
// shorter, so they can append as well as patch.
void put_le32(bytes& b, std::size_t at, std::uint32_t v);
void put_be32(bytes& b, std::size_t at, std::uint32_t v);
void put_le16(bytes& b, std::size_t at, std::uint16_t v);
void put_le_double(bytes& b, std::size_t at, double v);
bytes cut(bytes b, std::size_t length);   // the first `length` bytes
// The whole content of `file`; throws std::runtime_error when it cannot be
// opened, which fails the calling test.
bytes read_file(const std::filesystem::path& file);

// ---- scratch directory -----------------------------------------------------

class scratch_dir {
public:
    scratch_dir();                      // a new empty directory under the temp folder
    ~scratch_dir();                     // removes it and all it holds
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to path()/name and returns the full path.
    std::filesystem::path write(const std::string& name, const bytes& content) const;
    // Writes base.shp, base.shx and base.dbf (each only when given) and
    // returns path()/base, the base name to hand to the converter.
    std::filesystem::path write_set(const std::string& base, const std::optional<shp_layout>& shapes,
                                    const std::optional<dbf_layout>& table) const;
    // The bytes of write_set(base, points(count, place),
    // numbered_rows(count)), made a record at a time: for sets of millions
    // of records, whose layouts would take hundreds of megabytes.
    std::filesystem::path write_point_set(const std::string& base, std::size_t count,
                                          const std::function<xy(std::size_t)>& place = nullptr) const;

private:
    std::filesystem::path path_;
};

}  // namespace fixture

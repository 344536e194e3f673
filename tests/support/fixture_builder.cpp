/*
 * Builds shapefile sets byte by byte for tests. A dbf_layout becomes a .dbf table, and an
 * shp_layout becomes matching .shp and .shx files, with each shape encoded by its type code.
 * Optional fields in the layouts override counts, lengths and record headers, so tests can write
 * files whose headers disagree with their contents. The byte helpers write little- and big-endian
 * integers and doubles at any offset, growing the buffer as needed. scratch_dir owns a temporary
 * directory that the writers fill and that is removed on destruction. write_point_set streams
 * large point sets to disk in chunks instead of building them whole.
 */
#include "fixture_builder.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <system_error>

namespace fixture {

namespace {

// A fixed last-update date keeps every table, and so every golden output
// that shows it, the same from one run to the next.
constexpr std::array<std::uint8_t, 3> DBF_DATE = {126, 12, 12};
// A .dbf starts with a 32-byte header followed by one 32-byte descriptor per field, and each
// descriptor begins with an 11-byte name area.
constexpr std::size_t DBF_HEADER_BYTES = 32;
constexpr std::size_t DBF_DESCRIPTOR_BYTES = 32;
constexpr std::size_t DBF_NAME_BYTES = 11;
// 0x0D closes the list of field descriptors and 0x1A follows the last row.
constexpr std::byte DBF_TERMINATOR{0x0D};
constexpr std::byte DBF_END{0x1A};

// The .shp and .shx main headers are 100 bytes each; every .shp record has an 8-byte header, and
// every .shx entry is 8 bytes.
constexpr std::size_t MAIN_HEADER_BYTES = 100;
constexpr std::size_t RECORD_HEADER_BYTES = 8;
constexpr std::size_t INDEX_ENTRY_BYTES = 8;
// The part type written for a multipatch part whose type is not given.
constexpr std::int32_t MULTIPATCH_RING = 5;

// Shapefile type codes. The Z types carry both z and m values, the M types only m.
enum shape_type_code : std::int32_t {
    SHAPE_NULL = 0,
    SHAPE_POINT = 1,
    SHAPE_POLYLINE = 3,
    SHAPE_POLYGON = 5,
    SHAPE_MULTIPOINT = 8,
    SHAPE_POINTZ = 11,
    SHAPE_POLYLINEZ = 13,
    SHAPE_POLYGONZ = 15,
    SHAPE_MULTIPOINTZ = 18,
    SHAPE_POINTM = 21,
    SHAPE_POLYLINEM = 23,
    SHAPE_POLYGONM = 25,
    SHAPE_MULTIPOINTM = 28,
    SHAPE_MULTIPATCH = 31,
};

// Grows but never shrinks, so writing into the middle of a buffer keeps its tail.
void _ensure_size(bytes& b, std::size_t size) {
    if (b.size() < size) b.resize(size);
}

// `b` must already hold at + s.size() bytes.
void _copy_chars(std::string_view s, bytes& b, std::size_t at) {
    std::transform(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char c) { return static_cast<std::byte>(c); });
}

// Writes at the current end; put_le32 grows the buffer by four bytes.
void _append_le32(bytes& b, std::int32_t v) {
    put_le32(b, b.size(), static_cast<std::uint32_t>(v));
}

void _append_double(bytes& b, double v) {
    put_le_double(b, b.size(), v);
}

void _append_xy(bytes& b, const xy& p) {
    _append_double(b, p.x);
    _append_double(b, p.y);
}

struct range {
    double low = 0.0;
    double high = 0.0;
};

// An empty span gives 0 to 0, the range written when no shape has z or m values.
range _range_of(std::span<const double> values) {
    if (values.empty()) return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {*low, *high};
}

struct box {
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
};

// The first point seeds the box, so the box is not stretched to take in the origin; `any` records
// whether seeding has happened.
void _widen(box& b, bool& any, const xy& p) {
    if (!any) {
        b = {p.x, p.y, p.x, p.y};
        any = true;
        return;
    }
    b.xmin = std::min(b.xmin, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.xmax = std::max(b.xmax, p.x);
    b.ymax = std::max(b.ymax, p.y);
}

box _box_of(std::span<const xy> points) {
    box b;
    bool any = false;
    for (const xy& p : points) _widen(b, any, p);
    return b;
}

void _append_box(bytes& b, const box& bx) {
    _append_double(b, bx.xmin);
    _append_double(b, bx.ymin);
    _append_double(b, bx.xmax);
    _append_double(b, bx.ymax);
}

// One value per point: the given value, or zero past the end of what was
// given, so a shape without z or m still has the layout its type asks for.
std::vector<double> _per_point(const std::vector<double>& given, std::size_t count) {
    std::vector<double> out(count, 0.0);
    // Given values beyond `count` are dropped.
    std::copy_n(given.begin(), std::min(given.size(), count), out.begin());
    return out;
}

void _append_measure_block(bytes& b, const std::vector<double>& given, std::size_t count) {
    // Writes the range, then one value per point: z {5} for three points gives the values {5, 0,
    // 0} and the range 0 to 5.
    const std::vector<double> values = _per_point(given, count);
    const range r = _range_of(values);
    _append_double(b, r.low);
    _append_double(b, r.high);
    for (double v : values) _append_double(b, v);
}

double _first_or_zero(const std::vector<double>& values) {
    return values.empty() ? 0.0 : values.front();
}

// A stored value wins even when it contradicts the data, which is how tests write inconsistent
// counts and lengths.
std::int32_t _count(std::optional<std::int32_t> stored, std::size_t actual) {
    return stored ? *stored : static_cast<std::int32_t>(actual);
}

void _append_point_shape(bytes& b, const shape& s, bool with_z, bool with_m) {
    // A point shape with no points is written at 0,0, so the record keeps its fixed size.
    _append_xy(b, s.points.empty() ? xy{0.0, 0.0} : s.points.front());
    if (with_z) _append_double(b, _first_or_zero(s.z));
    if (with_m) _append_double(b, _first_or_zero(s.m));
}

void _append_multipoint(bytes& b, const shape& s, bool with_z, bool with_m) {
    // Layout: box, point count, the points, then the z block and the m block.
    _append_box(b, _box_of(s.points));
    _append_le32(b, _count(s.point_count, s.points.size()));
    for (const xy& p : s.points) _append_xy(b, p);
    if (with_z) _append_measure_block(b, s.z, s.points.size());
    if (with_m) _append_measure_block(b, s.m, s.points.size());
}

void _append_parts_shape(bytes& b, const shape& s, bool with_z, bool with_m,
                         bool with_part_types) {
    // Layout: box, part count, point count, part start indices, multipatch part types, points,
    // then the z and m blocks.
    _append_box(b, _box_of(s.points));
    _append_le32(b, _count(s.part_count, s.parts.size()));
    _append_le32(b, _count(s.point_count, s.points.size()));
    for (std::int32_t start : s.parts) _append_le32(b, start);
    if (with_part_types) {
        for (std::size_t i = 0; i < s.parts.size(); ++i) {
            // A part with no given type is written as a ring.
            _append_le32(b, i < s.part_types.size() ? s.part_types[i] : MULTIPATCH_RING);
        }
    }
    for (const xy& p : s.points) _append_xy(b, p);
    if (with_z) _append_measure_block(b, s.z, s.points.size());
    if (with_m) _append_measure_block(b, s.m, s.points.size());
}

// Record `index` (from 0) of the .shp: its header, then `content`.
void _append_record(bytes& out, std::size_t index, const shape& s, const bytes& content)
{
    const std::size_t at = out.size();
    _ensure_size(out, at + RECORD_HEADER_BYTES);
    // Record numbers count from 1 unless the shape overrides them. The length is in 16-bit words,
    // so a 20-byte point content stores 10.
    put_be32(out, at, static_cast<std::uint32_t>(_count(s.record_number, index + 1)));
    put_be32(out, at + 4, static_cast<std::uint32_t>(_count(s.content_words, content.size() / 2)));
    out.insert(out.end(), content.begin(), content.end());
}

// The .shx entry of a record at byte `offset` of the .shp.
void _append_index_entry(bytes& out, std::size_t offset, const shape& s, std::size_t content_bytes)
{
    const std::size_t at = out.size();
    // The offset is stored in 16-bit words: the first record, at byte 100, stores 50.
    put_be32(out, at, static_cast<std::uint32_t>(offset / 2));
    put_be32(out, at + 4, static_cast<std::uint32_t>(_count(s.content_words, content_bytes / 2)));
}

// The whole file is built first so the main header can carry its length.
bytes _shp_records(const shp_layout& layout) {
    bytes out;
    for (std::size_t i = 0; i < layout.shapes.size(); ++i) {
        _append_record(out, i, layout.shapes[i], shape_content(layout.shapes[i]));
    }
    return out;
}

void _put_extent(bytes& header, const box& bx, const range& z, const range& m)
{
    const std::array<double, 8> extent = {bx.xmin, bx.ymin, bx.xmax, bx.ymax, z.low, z.high, m.low, m.high};
    // The eight doubles fill header bytes 36 to 99: the box at 36, the z range at 68 and the m
    // range at 84, with i = 7 writing bytes 92 to 99.
    for (std::size_t i = 0; i < extent.size(); ++i) put_le_double(header, 36 + 8 * i, extent[i]);
}

// Both files carry the extent of every shape, whatever its record says.
void _put_extent(bytes& header, const shp_layout& layout) {
    box bx;
    bool any = false;
    // Only the values actually given are gathered, so the zeros _per_point pads in never widen the
    // z or m range.
    std::vector<double> zs;
    std::vector<double> ms;
    for (const shape& s : layout.shapes) {
        for (const xy& p : s.points) _widen(bx, any, p);
        zs.insert(zs.end(), s.z.begin(), s.z.end());
        ms.insert(ms.end(), s.m.begin(), s.m.end());
    }
    _put_extent(header, bx, _range_of(zs), _range_of(ms));
}

// One row of `layout`'s fields, after its flag byte: each text in its
// field's width, numbers right-aligned, longer texts cut.
void _append_row(bytes& out, const dbf_layout& layout, const std::vector<std::string>& row, char flag)
{
    out.push_back(static_cast<std::byte>(flag));
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const field& f = layout.fields[i];
        const std::size_t width = field_width(f);
        // A missing value becomes an empty field, and a longer one is cut to the width, so the
        // start computed below never falls before the field.
        const std::string_view value =
            (i < row.size() ? std::string_view(row[i]) : std::string_view()).substr(0, width);
        const bool right_aligned = f.type == 'F' || f.type == 'N';
        const std::size_t at = out.size();
        out.resize(at + width, std::byte{' '});
        // With width 4 and value "12", an N field gets "  12" and a C field gets "12  ".
        const std::size_t start = right_aligned ? at + width - value.size() : at;
        _copy_chars(value, out, start);
    }
    // The padding fills the record_padding bytes that dbf_bytes counts into the record length.
    out.resize(out.size() + layout.record_padding, std::byte{'#'});
}

// Appends `b` to `file`, then empties it.
void _flush_to(std::ofstream& file, bytes& b)
{
    file.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // Emptied so the next chunk starts again at offset 0 of the buffer, while the file keeps its
    // position.
    b.clear();
}

}  // namespace

// ---- DBF -------------------------------------------------------------------

std::size_t field_width(const field& f) {
    // Date fields are always 8 wide and logical fields 1, whatever length their descriptor
    // carries.
    switch (f.type) {
        case 'D': return 8;
        case 'L': return 1;
        default: return f.length;
    }
}

bytes dbf_bytes(const dbf_layout& layout) {
    // One flag byte per row, plus the padding, plus each field's width.
    std::size_t record_bytes = 1 + layout.record_padding;
    for (const field& f : layout.fields) record_bytes += field_width(f);
    const std::size_t terminator_at = DBF_HEADER_BYTES + DBF_DESCRIPTOR_BYTES * layout.fields.size();
    // One field gives a 65-byte header: 32 + 32 + the terminator.
    const std::size_t header_bytes = terminator_at + 1 + layout.header_padding;

    bytes out(header_bytes, std::byte{0});
    out[0] = std::byte{layout.version};
    for (std::size_t i = 0; i < DBF_DATE.size(); ++i) out[1 + i] = std::byte{DBF_DATE[i]};
    // Each header count can be overridden to disagree with the rows actually written.
    put_le32(out, 4, layout.record_count.value_or(static_cast<std::uint32_t>(layout.rows.size())));
    put_le16(out, 8, layout.header_length.value_or(static_cast<std::uint16_t>(header_bytes)));
    put_le16(out, 10, layout.record_length.value_or(static_cast<std::uint16_t>(record_bytes)));

    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const field& f = layout.fields[i];
        const std::size_t at = DBF_HEADER_BYTES + DBF_DESCRIPTOR_BYTES * i;
        // Names longer than 11 bytes are cut; shorter ones stay zero-filled.
        const std::size_t name_bytes = std::min(f.name.size(), DBF_NAME_BYTES);
        _copy_chars(std::string_view(f.name).substr(0, name_bytes), out, at);
        out[at + 11] = static_cast<std::byte>(f.type);
        out[at + 16] = std::byte{f.length};
        out[at + 17] = std::byte{f.decimals};
    }
    out[terminator_at] = DBF_TERMINATOR;

    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
        // A row's flag comes from `deleted` where given; otherwise it is a space, marking a live
        // row.
        _append_row(out, layout, layout.rows[r], r < layout.deleted.size() ? layout.deleted[r] : ' ');
    }
    // With end_marker false the file ends right after the last row.
    if (layout.end_marker) out.push_back(DBF_END);
    return out;
}

// ---- SHP / SHX -------------------------------------------------------------

bytes shape_content(const shape& s) {
    // Raw content replaces the whole encoding, type word included.
    if (!s.raw_content.empty()) return s.raw_content;
    bytes out;
    _append_le32(out, s.type);
    switch (s.type) {
        case SHAPE_POINT: _append_point_shape(out, s, false, false); break;
        case SHAPE_POINTZ: _append_point_shape(out, s, true, true); break;
        case SHAPE_POINTM: _append_point_shape(out, s, false, true); break;
        case SHAPE_MULTIPOINT: _append_multipoint(out, s, false, false); break;
        case SHAPE_MULTIPOINTZ: _append_multipoint(out, s, true, true); break;
        case SHAPE_MULTIPOINTM: _append_multipoint(out, s, false, true); break;
        case SHAPE_POLYLINE:
        case SHAPE_POLYGON: _append_parts_shape(out, s, false, false, false); break;
        case SHAPE_POLYLINEZ:
        case SHAPE_POLYGONZ: _append_parts_shape(out, s, true, true, false); break;
        case SHAPE_POLYLINEM:
        case SHAPE_POLYGONM: _append_parts_shape(out, s, false, true, false); break;
        case SHAPE_MULTIPATCH: _append_parts_shape(out, s, true, true, true); break;
        default: break;   // NULL and unknown codes: the type alone
    }
    return out;
}

bytes main_header(std::int32_t shape_type, std::int64_t file_bytes, std::int32_t file_code,
                  std::int32_t version) {
    bytes out(MAIN_HEADER_BYTES, std::byte{0});
    put_be32(out, 0, static_cast<std::uint32_t>(file_code));
    // The length is stored in 16-bit words: a 128-byte file (the header plus one 28-byte point
    // record) stores 64.
    put_be32(out, 24, static_cast<std::uint32_t>(file_bytes / 2));
    put_le32(out, 28, static_cast<std::uint32_t>(version));
    put_le32(out, 32, static_cast<std::uint32_t>(shape_type));
    return out;
}

bytes shp_bytes(const shp_layout& layout) {
    // The records are built first because the header needs the total length.
    const bytes records = _shp_records(layout);
    const auto total = static_cast<std::int64_t>(MAIN_HEADER_BYTES + records.size());
    bytes out = main_header(layout.shape_type, total, layout.file_code, layout.version);
    _put_extent(out, layout);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

bytes shx_bytes(const shp_layout& layout) {
    const auto total =
        static_cast<std::int64_t>(MAIN_HEADER_BYTES + INDEX_ENTRY_BYTES * layout.shapes.size());
    bytes out = main_header(layout.shape_type, total, layout.file_code, layout.version);
    _put_extent(out, layout);
    std::size_t offset = MAIN_HEADER_BYTES;   // bytes into the .shp
    for (const shape& s : layout.shapes) {
        // Each content is encoded again only to learn its size. The offset walks the .shp the way
        // shp_bytes lays it out, so the two files agree even for raw content.
        const std::size_t content_bytes = shape_content(s).size();
        _append_index_entry(out, offset, s, content_bytes);
        // Two point records get the offsets 100 and 128.
        offset += RECORD_HEADER_BYTES + content_bytes;
    }
    return out;
}

// ---- byte helpers ----------------------------------------------------------

shape shape_of(std::int32_t type, std::vector<std::int32_t> parts, std::vector<xy> points) {
    shape s;
    s.type = type;
    s.parts = std::move(parts);
    s.points = std::move(points);
    return s;
}

shape point_at(double x, double y) {
    return shape_of(SHAPE_POINT, {}, {{x, y}});
}

std::vector<xy> joined(const std::vector<std::vector<xy>>& pieces) {
    std::vector<xy> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

shp_layout shapes_of(std::int32_t shape_type, std::vector<shape> shapes) {
    shp_layout layout;
    layout.shape_type = shape_type;
    layout.shapes = std::move(shapes);
    return layout;
}

shp_layout points(std::size_t count, const std::function<xy(std::size_t)>& place) {
    shp_layout layout;
    layout.shape_type = SHAPE_POINT;
    for (std::size_t k = 0; k < count; ++k) {
        // By default point k goes to (k, -k).
        const xy p = place ? place(k) : xy{double(k), -double(k)};
        layout.shapes.push_back(point_at(p.x, p.y));
    }
    return layout;
}

namespace {

// The width of numbered_rows' field: 4, or the digits of `count`.
std::uint8_t _number_width(std::size_t count)
{
    // A count of 7 gives 4 and a count of 123456 gives 6, so the largest number always fits.
    return static_cast<std::uint8_t>(std::max<std::size_t>(4, std::to_string(count).size()));
}

}  // namespace

dbf_layout named_rows(std::size_t count, std::uint8_t width) {
    dbf_layout t;
    t.fields = {{"NAME", 'C', width, 0}};
    // Rows are named r0, r1 and so on, while numbered_rows counts from 1.
    for (std::size_t k = 0; k < count; ++k) t.rows.push_back({"r" + std::to_string(k)});
    return t;
}

dbf_layout numbered_rows(std::size_t count) {
    dbf_layout t;
    t.fields = {{"NR", 'N', _number_width(count), 0}};
    for (std::size_t k = 0; k < count; ++k) t.rows.push_back({std::to_string(k + 1)});
    return t;
}

bytes text(std::string_view s) {
    bytes out(s.size());
    _copy_chars(s, out, 0);
    return out;
}

std::string encoded(const char* page, std::string_view utf8) {
    const iconv_t handle = ::iconv_open(page, "UTF-8");
    if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv page ") + page);
    // The buffer is sized generously; a result that does not fit makes iconv fail, and the call
    // throws.
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());  // iconv's signature; the bytes are not written
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    // The second call, with null input, flushes any pending shift state of a stateful page.
    const bool done = ::iconv(handle, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1) &&
                      ::iconv(handle, nullptr, nullptr, &to, &to_left) != static_cast<std::size_t>(-1);
    ::iconv_close(handle);
    if (!done) throw std::runtime_error(std::string(utf8) + " does not fit " + page);
    // to_left is the unused tail, so the resize keeps exactly the converted bytes.
    out.resize(out.size() - to_left);
    return out;
}

std::string hex(std::string_view data)
{
    // Two upper-case digits per byte, high nibble first: byte 0xAB gives "AB".
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

void put_le32(bytes& b, std::size_t at, std::uint32_t v) {
    _ensure_size(b, at + 4);
    // Least significant byte first; put_be32 writes the most significant byte first, for the file
    // codes, lengths and offsets stored big-endian.
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFFu);
}

void put_be32(bytes& b, std::size_t at, std::uint32_t v) {
    _ensure_size(b, at + 4);
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::byte>((v >> (8 * (3 - i))) & 0xFFu);
}

void put_le16(bytes& b, std::size_t at, std::uint16_t v) {
    _ensure_size(b, at + 2);
    b[at] = static_cast<std::byte>(v & 0xFFu);
    b[at + 1] = static_cast<std::byte>((v >> 8) & 0xFFu);
}

void put_le_double(bytes& b, std::size_t at, double v) {
    static_assert(sizeof(double) == 8);
    _ensure_size(b, at + 8);
    // The host is little-endian, so the IEEE pattern is copied as it is.
    std::memcpy(b.data() + at, &v, sizeof v);
}

bytes cut(bytes b, std::size_t length) {
    // A length at or past the end leaves the bytes as they are.
    if (length < b.size()) b.resize(length);
    return b;
}

bytes read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Unlike read_text, a missing file throws rather than reading as empty.
    if (!in) throw std::runtime_error("fixture: cannot open " + file.string());
    const std::vector<char> chars{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    bytes out(chars.size());
    _copy_chars(std::string_view(chars.data(), chars.size()), out, 0);
    return out;
}

// ---- scratch directory -----------------------------------------------------

scratch_dir::scratch_dir() {
    // mkdtemp replaces the XXXXXX in place and creates the directory, so the string must be
    // writable.
    std::string name = (std::filesystem::temp_directory_path() / "varlofeed-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "fixture: mkdtemp " + name);
    }
    path_ = name;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;   // a destructor must not throw; a leftover is harmless
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path scratch_dir::write(const std::string& name, const bytes& content) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after close, so a failure while flushing also throws.
    if (!out) throw std::runtime_error("fixture: cannot write " + file.string());
    return file;
}

std::filesystem::path scratch_dir::write_set(const std::string& base,
                                             const std::optional<shp_layout>& shapes,
                                             const std::optional<dbf_layout>& table) const {
    if (shapes) {
        write(base + ".shp", shp_bytes(*shapes));
        write(base + ".shx", shx_bytes(*shapes));
    }
    if (table) write(base + ".dbf", dbf_bytes(*table));
    // Returned without an extension, as the base path that names the set.
    return path_ / base;
}

std::filesystem::path scratch_dir::write_point_set(const std::string& base, std::size_t count,
                                                   const std::function<xy(std::size_t)>& place) const
{
    // The same default placement as points().
    const auto at = [&place](std::size_t k) { return place ? place(k) : xy{double(k), -double(k)}; };
    box bx;
    bool any = false;
    for (std::size_t k = 0; k < count; ++k) _widen(bx, any, at(k));
    // All point records are the same size, so record k starts at byte 100 + record_bytes * k; with
    // 20-byte content that is 100 + 28k.
    const std::size_t record_bytes = RECORD_HEADER_BYTES + shape_content(point_at(0, 0)).size();
    // Both headers are sized from `count` up front, because the streamed records never pass
    // through shp_bytes. The two-argument call takes main_header's default file code and version.
    bytes shp = main_header(SHAPE_POINT, static_cast<std::int64_t>(MAIN_HEADER_BYTES + record_bytes * count));
    bytes shx = main_header(SHAPE_POINT, static_cast<std::int64_t>(MAIN_HEADER_BYTES + INDEX_ENTRY_BYTES * count));
    // Point sets carry no z or m, so both ranges are 0 to 0.
    _put_extent(shp, bx, {}, {});
    _put_extent(shx, bx, {}, {});
    // A zero-row table yields just the header. Its record_count claims every row and its field is
    // widened for the largest number; the rows are appended below and the end marker comes last.
    dbf_layout table = numbered_rows(0);
    table.fields[0].length = _number_width(count);
    table.record_count = static_cast<std::uint32_t>(count);
    table.end_marker = false;
    bytes dbf = dbf_bytes(table);

    std::ofstream shp_file(path_ / (base + ".shp"), std::ios::binary | std::ios::trunc);
    std::ofstream shx_file(path_ / (base + ".shx"), std::ios::binary | std::ios::trunc);
    std::ofstream dbf_file(path_ / (base + ".dbf"), std::ios::binary | std::ios::trunc);
    // Chunks of 1 MiB keep memory bounded for large counts. All three buffers are flushed together
    // whenever the .shp buffer reaches that size.
    constexpr std::size_t CHUNK = 1 << 20;
    for (std::size_t k = 0; k < count; ++k) {
        const xy p = at(k);
        const shape s = point_at(p.x, p.y);
        _append_index_entry(shx, MAIN_HEADER_BYTES + record_bytes * k, s, record_bytes - RECORD_HEADER_BYTES);
        _append_record(shp, k, s, shape_content(s));
        _append_row(dbf, table, {std::to_string(k + 1)}, ' ');
        if (shp.size() >= CHUNK) {
            _flush_to(shp_file, shp);
            _flush_to(shx_file, shx);
            _flush_to(dbf_file, dbf);
        }
    }
    // The end marker goes after the last streamed row, since the header was built with end_marker
    // off.
    dbf.push_back(DBF_END);
    _flush_to(shp_file, shp);
    _flush_to(shx_file, shx);
    _flush_to(dbf_file, dbf);
    // Closing flushes what is left; a stream in a failed state means some write did not reach its
    // file.
    for (std::ofstream* file : {&shp_file, &shx_file, &dbf_file}) {
        file->close();
        if (!*file) throw std::runtime_error("fixture: cannot write the set " + (path_ / base).string());
    }
    return path_ / base;
}

}  // namespace fixture

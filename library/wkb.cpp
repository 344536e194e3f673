#include "wkb.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "message.h"
#include "varlo.h"

namespace rirezeda {

namespace {

// The geometry type codes are those of the binary form.
static_assert(GEOMETRY_POINT == 1 && GEOMETRY_LINESTRING == 2 && GEOMETRY_POLYGON == 3 &&
              GEOMETRY_MULTIPOINT == 4 && GEOMETRY_MULTILINESTRING == 5 && GEOMETRY_MULTIPOLYGON == 6 &&
              GEOMETRY_GEOMETRYCOLLECTION == 7);
// A point list goes out as its doubles, x then y, one after the other.
static_assert(sizeof(point) == 2 * sizeof(double));

constexpr std::uint8_t LITTLE_ENDIAN_ORDER = 1;
constexpr std::size_t HEADER_BYTES = 1 + 4;  // byte order, type
constexpr std::size_t COUNT_BYTES = 4;
constexpr std::size_t POINT_BYTES = 2 * sizeof(double);

// Counts would only overflow for more than 4 G points or parts; a record's
// counts are 32-bit in the file, so every count fits.
std::uint32_t _count_of(std::size_t n)
{
    return static_cast<std::uint32_t>(n);
}

// The eight digits of four bytes, lowest byte first, each byte's high
// digit before its low one, made in one 64-bit word and stored at once:
// on the polygon benchmark set a fifth faster than a look-up of each byte's
// two digits in a table.
void _hex_digits_of_4(char* out, std::uint32_t bytes)
{
    constexpr std::uint64_t EACH_BYTE = 0x0101010101010101;
    const auto spread = [](std::uint64_t nibbles) {
        nibbles = (nibbles | nibbles << 16) & 0x0000FFFF0000FFFF;
        return (nibbles | nibbles << 8) & 0x00FF00FF00FF00FF;
    };
    const std::uint64_t low = spread(bytes & 0x0F0F0F0Fu);
    const std::uint64_t high = spread((bytes >> 4) & 0x0F0F0F0Fu);
    const std::uint64_t nibbles = high | low << 8;  // one nibble a byte, in writing order
    // A nibble of 10 or more carries into bit 4 when 6 is added: those get
    // 'A' - '0' - 10 more.
    const std::uint64_t letters = ((nibbles + 6 * EACH_BYTE) >> 4) & EACH_BYTE;
    std::uint64_t digits = nibbles + '0' * EACH_BYTE + letters * ('A' - '0' - 10);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i, digits >>= 8) swapped = swapped << 8 | (digits & 0xFF);
        digits = swapped;
    }
    std::memcpy(out, &digits, sizeof digits);
}

// The walk below runs twice over a geometry: once with this sink to size
// the output, then with a writer into the space made for it.
struct size_sink {
    std::size_t bytes = 0;

    void header(std::uint32_t) { bytes += HEADER_BYTES; }
    void count(std::uint32_t) { bytes += COUNT_BYTES; }
    void points(std::span<const point> points) { bytes += points.size() * POINT_BYTES; }
    // Each point as a POINT of its own, as a multipoint holds them.
    void point_members(std::span<const point> points) { bytes += points.size() * (HEADER_BYTES + POINT_BYTES); }
};

// Writes little-endian bytes at `cursor`, as two hexadecimal digits each
// (`Hex`) or as they are.
template <bool Hex>
struct byte_sink {
    char* cursor;

    template <typename Unsigned>
    void little_endian(Unsigned value)
    {
        if constexpr (Hex && sizeof(Unsigned) == 1) {
            cursor = varlo_hex_byte(cursor, value);
        } else if constexpr (Hex) {
            for (std::size_t i = 0; i < sizeof(Unsigned); i += 4) {
                _hex_digits_of_4(cursor, static_cast<std::uint32_t>(value >> (8 * i)));
                cursor += 8;
            }
        } else if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(cursor, &value, sizeof(Unsigned));
            cursor += sizeof(Unsigned);
        } else {
            for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
                *cursor++ = static_cast<char>(value & 0xFF);
                value = static_cast<Unsigned>(value >> 8);
            }
        }
    }

    void header(std::uint32_t type)
    {
        little_endian(LITTLE_ENDIAN_ORDER);
        little_endian(type);
    }
    void count(std::uint32_t n) { little_endian(n); }
    void points(std::span<const point> points)
    {
        if constexpr (!Hex && std::endian::native == std::endian::little) {
            std::memcpy(cursor, points.data(), points.size() * POINT_BYTES);
            cursor += points.size() * POINT_BYTES;
        } else {
            for (const point& p : points) {
                little_endian(std::bit_cast<std::uint64_t>(p.x));
                little_endian(std::bit_cast<std::uint64_t>(p.y));
            }
        }
    }
    void point_members(std::span<const point> points)
    {
        for (const point& p : points) {
            header(GEOMETRY_POINT);
            this->points({&p, 1});
        }
    }
};

template <typename Sink>
void _rings(Sink& sink, const std::vector<linearring>& rings)
{
    sink.header(GEOMETRY_POLYGON);
    sink.count(_count_of(rings.size()));
    for (const linearring& ring : rings) {
        sink.count(_count_of(ring.points.size()));
        sink.points(ring.points);
    }
}

// Chooses the type as wkt_write_exact does. False, before anything went to
// the sink, for a geometry written as the empty collection: a NULL shape, a
// body that does not match its type, or nothing in it.
template <typename Sink>
bool _geometry(const geometry* g, Sink& sink)
{
    switch (g->type) {
    case GEOMETRY_POINT:
        if (const auto* body = std::get_if<geometry_point>(&g->body)) {
            sink.header(GEOMETRY_POINT);
            sink.points({&body->point, 1});
            return true;
        }
        return false;
    case GEOMETRY_LINESTRING:
        if (const auto* body = std::get_if<geometry_linestring>(&g->body); body && !body->points.empty()) {
            sink.header(GEOMETRY_LINESTRING);
            sink.count(_count_of(body->points.size()));
            sink.points(body->points);
            return true;
        }
        return false;
    case GEOMETRY_MULTIPOINT:
        if (const auto* body = std::get_if<geometry_multipoint>(&g->body); body && !body->points.empty()) {
            sink.header(GEOMETRY_MULTIPOINT);
            sink.count(_count_of(body->points.size()));
            sink.point_members(body->points);
            return true;
        }
        return false;
    case GEOMETRY_MULTILINESTRING:
        if (const auto* body = std::get_if<geometry_multilinestring>(&g->body);
            body && !body->linestrings.empty()) {
            sink.header(GEOMETRY_MULTILINESTRING);
            sink.count(_count_of(body->linestrings.size()));
            for (const geometry_linestring& line : body->linestrings) {
                sink.header(GEOMETRY_LINESTRING);
                sink.count(_count_of(line.points.size()));
                sink.points(line.points);
            }
            return true;
        }
        return false;
    case GEOMETRY_POLYGON:
        if (const auto* body = std::get_if<geometry_polygon>(&g->body); body && !body->linearrings.empty()) {
            _rings(sink, body->linearrings);
            return true;
        }
        return false;
    case GEOMETRY_MULTIPOLYGON:
        if (const auto* body = std::get_if<geometry_multipolygon>(&g->body); body && !body->polygons.empty()) {
            sink.header(GEOMETRY_MULTIPOLYGON);
            sink.count(_count_of(body->polygons.size()));
            for (const geometry_polygon& polygon : body->polygons) {
                _rings(sink, polygon.linearrings);
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

template <typename Sink>
void _geometry_or_empty(const geometry* g, Sink& sink)
{
    if (!_geometry(g, sink)) {
        sink.header(GEOMETRY_GEOMETRYCOLLECTION);
        sink.count(0);
    }
}

template <bool Hex>
bool _append(const geometry* g, std::string& out)
{
    if (g == nullptr) {
        return true;
    }
    const std::size_t before = out.size();
    try {
        // One allocation at most, geometric as any append; a failed resize
        // leaves the string as it was.
        out.resize(before + (Hex ? 2 : 1) * wkb_size(g));
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("WKB", "Out of memory\n");
        return false;
    }
    byte_sink<Hex> sink{out.data() + before};
    _geometry_or_empty(g, sink);
    return true;
}

}  // namespace

std::size_t wkb_size(const geometry* g)
{
    if (g == nullptr) {
        return 0;
    }
    size_sink sink;
    _geometry_or_empty(g, sink);
    return sink.bytes;
}

bool wkb_write_hex(const geometry* g, std::string& out)
{
    return _append<true>(g, out);
}

bool wkb_write(const geometry* g, std::string& out)
{
    return _append<false>(g, out);
}

}  // namespace rirezeda

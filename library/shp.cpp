/*
 * Reads shape records from a .shp file one at a time and decodes them into geometry objects.
 * shp_open reads the main header and rewinds to record 0; shp_read_next reads an 8-byte record
 * header, the 4-byte shape type and the content into a reused buffer, and _shp_decode dispatches
 * on the type, checking every count against the content before copying. shp_record_seek places the
 * reader either through the linked .shx index or by skipping records. The reader's position,
 * at_end and failed are shared by all steps: position counts records, at_end stops reads, failed
 * marks lost records.
 */
#include "shp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "message.h"
#include "owners.h"
#include "shp_decode.h"
#include "varlo.h"

namespace rirezeda {

// The pieces both sets of decoders use (declared in shp_decode.h).

std::int32_t _shp_record_named(const shp* reader) {
    // Messages can count records from 1 under SHAPEFILE_NAMES_FROM_1; position counts from 0, so
    // position 4 is printed as record 5.
    return (reader->flags & SHAPEFILE_NAMES_FROM_1) != 0 ? reader->position + 1 : reader->position;
}

[[gnu::format(printf, 2, 3)]] void _shp_corrupt(shp* reader, const char* what, ...) {
    // The details are a fixed text and a few numbers, far below the buffer.
    std::array<char, 256> details;
    va_list args;
    va_start(args, what);
    // vsnprintf cuts anything longer to 255 characters plus NUL.
    std::vsnprintf(details.data(), details.size(), what, args);
    va_end(args);
    varlo_message("SHP", "Corrupt record %i: %s\n", _shp_record_named(reader), details.data());
    // Every refusal marks the reader failed, which _shp_read_record uses to tell a refused record
    // from a failed allocation.
    reader->failed = true;
}

void _shp_read_points(std::vector<point>& into, bytes source, std::size_t count) {
    // The caller has checked that source holds count * POINT_SIZE bytes; a count of 0 resizes to
    // empty and skips the copy.
    into.resize(count);
    if (count > 0) {
        std::memcpy(into.data(), source.data(), count * POINT_SIZE);
    }
}

void _shp_read_box(geometry& g, bytes body) {
    // The box is the first 32 bytes of the content after the shape type: minx, miny, maxx, maxy as
    // little-endian doubles.
    g.mbr_minx = varlo_le<double>(body, 0);
    g.mbr_miny = varlo_le<double>(body, 8);
    g.mbr_maxx = varlo_le<double>(body, 16);
    g.mbr_maxy = varlo_le<double>(body, 24);
}

geometry_owner _shp_read_point(shp* reader, const char* kind, bytes body, bool z)
{
    // A Z point needs 8 more bytes, which are checked for but not copied; only the x and y bytes
    // go into the geometry.
    const std::size_t needed = POINT_SIZE + (z ? 8 : 0);
    if (body.size() < needed) {
        _shp_corrupt(reader, "%s content holds %zu bytes after the shape type, needs %zu", kind, body.size(),
                     needed);
        return nullptr;
    }
    geometry_owner g(geometry_init(GEOMETRY_POINT));
    // A null from geometry_init is returned as is; _shp_read_record treats a null with failed
    // still clear as out of memory.
    if (g) {
        std::memcpy(&std::get<geometry_point>(g->body).point, body.data(), POINT_SIZE);
    }
    return g;
}

geometry_owner _shp_read_multipoint(shp* reader, const char* kind, bytes body, bool z)
{
    // The point count follows the box, and the points follow the count.
    constexpr std::size_t POINTS_AT = BOX_SIZE + 4;
    if (body.size() < POINTS_AT) {
        _shp_corrupt(reader, "%s content holds %zu bytes after the shape type, needs %zu", kind, body.size(),
                     POINTS_AT);
        return nullptr;
    }
    const std::int32_t count = varlo_le<std::int32_t>(body, BOX_SIZE);
    const std::uint64_t point_bytes = z ? POINT_SIZE + 8 : POINT_SIZE;
    const std::uint64_t fixed_bytes = z ? 16 : 0;
    // The size is computed in 64 bits, so a count near 2^31 times a point's size cannot wrap and
    // simply fails the comparison; Z types also need 16 bytes for the z range after the points.
    // Example: a plain MULTIPOINT with count 3 needs 3 * POINT_SIZE bytes past POINTS_AT.
    if (count < 0 || static_cast<std::uint64_t>(count) * point_bytes + fixed_bytes > body.size() - POINTS_AT) {
        _shp_corrupt(reader, "%s point count %i does not fit its %zu bytes of points", kind, count,
                     body.size() - POINTS_AT);
        return nullptr;
    }
    geometry_owner g(geometry_init(GEOMETRY_MULTIPOINT));
    if (g) {
        _shp_read_box(*g, body);
        // Only the x,y points right after the count are copied; for Z types the z data after them
        // is left unread.
        _shp_read_points(std::get<geometry_multipoint>(g->body).points, body.subspan(POINTS_AT),
                         static_cast<std::size_t>(count));
    }
    return g;
}

bool _shp_read_parts(shp* reader, const char* kind, bytes body, parts_view& view, parts_layout layout) {
    // The part starts follow the box, the part count and the point count.
    constexpr std::size_t STARTS_AT = BOX_SIZE + 8;
    if (body.size() < STARTS_AT) {
        _shp_corrupt(reader, "%s content holds %zu bytes after the shape type, needs %zu", kind,
                     body.size(), STARTS_AT);
        return false;
    }
    const std::int32_t parts = varlo_le<std::int32_t>(body, BOX_SIZE);
    const std::int32_t points = varlo_le<std::int32_t>(body, BOX_SIZE + 4);
    const std::uint64_t room = body.size() - STARTS_AT;
    const std::uint64_t part_bytes = layout.part_types ? 8 : 4;
    const std::uint64_t point_bytes = layout.z ? POINT_SIZE + 8 : POINT_SIZE;
    const std::uint64_t fixed_bytes = layout.z ? 16 : 0;
    // Each count is cast only after the negative check and multiplied in 64 bits, so the sum stays
    // far below 2^64 and cannot wrap; part_bytes is 8 when part types follow the starts.
    if (parts < 0 || points < 0 ||
        part_bytes * static_cast<std::uint32_t>(parts) + point_bytes * static_cast<std::uint32_t>(points) +
                fixed_bytes > room) {
        _shp_corrupt(reader, "%s counts of %i parts and %i points do not fit its %" PRIu64 " bytes", kind,
                     parts, points, room);
        return false;
    }
    view.part_count = static_cast<std::size_t>(parts);
    view.point_count = static_cast<std::size_t>(points);
    // These subspans all fall inside body because the total size was checked just above.
    view.starts = body.subspan(STARTS_AT, 4 * view.part_count);
    std::size_t points_at = STARTS_AT + 4 * view.part_count;
    if (layout.part_types) {
        view.part_types = body.subspan(points_at, 4 * view.part_count);
        points_at += 4 * view.part_count;
    }
    // For Z layouts the view stops at the x,y points; the z and m data after them is not viewed
    // here.
    view.points = body.subspan(points_at, POINT_SIZE * view.point_count);
    // The first part starts at the first point; each part starts where the
    // previous one ends or later, and none past the last point.
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < view.part_count; ++i) {
        const std::int32_t start = varlo_le<std::int32_t>(view.starts, 4 * i);
        // Example: starts 0, 5, 5, 9 with 9 points pass, since an empty part and a part starting
        // at the last point are allowed; starts 0, 5, 3 fail at part 2.
        if (i == 0 && start != 0) {
            _shp_corrupt(reader, "%s part 0 starts at point %i, not 0", kind, start);
            return false;
        }
        if (start < previous) {
            _shp_corrupt(reader, "%s part %zu starts at point %i, before part %zu at point %i", kind, i,
                         start, i - 1, previous);
            return false;
        }
        if (start > points) {
            _shp_corrupt(reader, "%s part %zu starts at point %i, past its %i points", kind, i, start, points);
            return false;
        }
        previous = start;
    }
    return true;
}

// Points that belong to no part cannot be placed in a ring (or, read as a
// server stores it, in a line).
bool _shp_check_points_in_parts(shp* reader, const char* kind, const parts_view& view) {
    // Zero parts with zero points passes and yields an empty shape; only points without any part
    // are refused.
    if (view.part_count == 0 && view.point_count > 0) {
        _shp_corrupt(reader, "%s holds %zu points but no part", kind, view.point_count);
        return false;
    }
    return true;
}

namespace {

// Sizes in bytes as signed 64-bit values, for arithmetic with file offsets and read counts.
constexpr std::int64_t RECORD_HEADER_SIZE = SHP_RECORD_HEADER_SIZE;
constexpr std::int64_t SHAPE_TYPE_SIZE = 4;

// The decoders get the content after the shape type; every count is
// checked against it before anything is copied.

// A multi-part polyline becomes one line string through all its points.
geometry_owner _shp_read_geometry_polyline(shp* reader, bytes body) {
    parts_view view;
    if (!_shp_read_parts(reader, "POLYLINE", body, view)) {
        return nullptr;
    }
    geometry_owner g(geometry_init(GEOMETRY_LINESTRING));
    if (g) {
        // view.starts is validated by _shp_read_parts but not used here: the points are copied as
        // one run.
        _shp_read_box(*g, body);
        _shp_read_points(std::get<geometry_linestring>(g->body).points, view.points, view.point_count);
    }
    return g;
}

void _shp_read_linearrings(std::vector<linearring>& rings, const parts_view& view) {
    rings.resize(view.part_count);
    for (std::size_t i = 0; i < view.part_count; ++i) {
        // Each ring runs from its start to the next part's start, the last one to point_count;
        // validation guarantees first <= end. Example: starts 0 and 4 with 10 points give rings of
        // points 0 to 3 and 4 to 9.
        const std::size_t first = view.start(i);
        const std::size_t end = i + 1 < view.part_count ? view.start(i + 1) : view.point_count;
        linearring& ring = rings[i];
        _shp_read_points(ring.points, view.points.subspan(first * POINT_SIZE), end - first);
        // The signed area gives the orientation; the ring keeps only its magnitude.
        const double area = geometry_linearring_area(&ring);
        ring.orientation = geometry_orientation(area);
        ring.area = area < 0 ? -area : area;
    }
}

// Every part, outer rings and holes alike, becomes a ring of one polygon.
geometry_owner _shp_read_geometry_polygon(shp* reader, bytes body) {
    parts_view view;
    if (!_shp_read_parts(reader, "POLYGON", body, view) || !_shp_check_points_in_parts(reader, "POLYGON", view)) {
        return nullptr;
    }
    geometry_owner g(geometry_init(GEOMETRY_POLYGON));
    if (g) {
        _shp_read_box(*g, body);
        _shp_read_linearrings(std::get<geometry_polygon>(g->body).linearrings, view);
    }
    return g;
}

// Reads the 8-byte record header. Returns the content length in words, or
// -1 at the end of the file (silently) and on a failure (after a message).
std::int64_t _shp_read_record_header(shp* reader) {
    std::array<std::byte, RECORD_HEADER_SIZE> head;
    const std::int64_t got = buffered_file_read(reader->file, head);
    // Zero bytes means the file ended cleanly between records; a partial header means it was cut.
    if (got == 0) {
        return -1;
    }
    if (got < 4) {
        varlo_message(nullptr, "Couldn't read record number\n");
        reader->failed = true;
        return -1;
    }
    if (got < RECORD_HEADER_SIZE) {
        varlo_message(nullptr, "Couldn't read content length\n");
        reader->failed = true;
        return -1;
    }
    // The record number is not checked: numbering varies between writers.
    const std::uint32_t words = varlo_be<std::uint32_t>(head, 4);
    // The length counts 16-bit words and includes the 4-byte shape type, so fewer than 2 words
    // leave no room for it. Example: 10 words are 20 bytes, 16 of them after the type.
    if (words < 2) {
        _shp_corrupt(reader, "content length %" PRIu32 " words, below the 2 words of its shape type",
                     words);
        return -1;
    }
    return std::int64_t{words};
}

// Bytes of the file from the current position on.
std::int64_t _shp_bytes_left(const shp* reader) {
    // Clamped at 0 when the position already lies past the size taken at open.
    return std::max<std::int64_t>(0, reader->file_size - reader->file.offset);
}

void _shp_report_cut_content(shp* reader, std::int64_t got, std::int64_t expected) {
    varlo_message(nullptr, "Couldn't read entire record: read %lld bytes, expected %lld bytes\n",
                  static_cast<long long>(got), static_cast<long long>(expected));
    reader->failed = true;
}

geometry_owner _shp_decode(shp* reader, std::uint32_t type, bytes body) {
    // Under SHAPEFILE_ALL_SHAPES every named type goes to the full decoders; an unnamed code still
    // reaches the switch and its default.
    if ((reader->flags & SHAPEFILE_ALL_SHAPES) != 0 && shp_type_name(type)[0] != '\0') {
        return _shp_decode_all(reader, type, body);
    }
    switch (type) {
    case SHP_NULL:
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    case SHP_POINT:
        return _shp_read_point(reader, "POINT", body, false);
    case SHP_POLYLINE:
        return _shp_read_geometry_polyline(reader, body);
    case SHP_POLYGON:
        return _shp_read_geometry_polygon(reader, body);
    case SHP_MULTIPOINT:
        return _shp_read_multipoint(reader, "MULTIPOINT", body, false);
    case SHP_POINTZ:
    case SHP_POLYLINEZ:
    case SHP_POLYGONZ:
    case SHP_MULTIPOINTZ:
    case SHP_POINTM:
    case SHP_POLYLINEM:
    case SHP_POLYGONM:
    case SHP_MULTIPOINTM:
    case SHP_MULTIPATCH:
        // Known but not decoded: announced, and kept as a NULL shape so that
        // the pairing with the table goes on.
        varlo_message(nullptr, "got type %s but can't yet handle it\n", shp_type_name(type));
        return geometry_owner(geometry_init(GEOMETRY_NULL));
    default:
        // An unknown type marks the reader failed, so the null result is a refusal rather than an
        // out-of-memory.
        varlo_message(nullptr, "oops!  got type=%i (0x%08x)\n", static_cast<std::int32_t>(type), type);
        reader->failed = true;
        return nullptr;
    }
}

geometry_owner _shp_read_record(shp* reader) {
    const std::int64_t words = _shp_read_record_header(reader);
    if (words < 0) {
        return nullptr;
    }
    std::array<std::byte, SHAPE_TYPE_SIZE> type_bytes;
    if (buffered_file_read(reader->file, type_bytes) != SHAPE_TYPE_SIZE) {
        varlo_message(nullptr, "Couldn't read shape type\n");
        reader->failed = true;
        return nullptr;
    }
    const auto type = varlo_le<std::uint32_t>(type_bytes, 0);

    // Never allocate more than the file holds: a length running past the end
    // reads what is there and is reported as cut.
    const std::int64_t rest = 2 * words - SHAPE_TYPE_SIZE;
    // Capped by the bytes left, so a huge stored length cannot drive a huge allocation; when
    // capped, got falls short of rest and the record is reported as cut.
    const auto wanted = static_cast<std::size_t>(std::min(rest, _shp_bytes_left(reader)));
    // The buffer only grows and is reused from record to record.
    if (reader->content.size() < wanted) {
        reader->content.resize(wanted);
    }
    const std::span<std::byte> body(reader->content.data(), wanted);
    const std::int64_t got = buffered_file_read(reader->file, body);
    if (got != rest) {
        _shp_report_cut_content(reader, got, rest);
        return nullptr;
    }

    geometry_owner g = _shp_decode(reader, type, body);
    if (g) {
        // position advances only for a decoded record, so after a refusal messages still name the
        // record that failed.
        ++reader->position;
    } else if (!reader->failed) {
        throw std::bad_alloc();  // refusals are reported and mark the reader: geometry_init failed
    }
    return g;
}

// Moves past one record without decoding it. Returns false at the end of
// the file (silently) or when the record is cut (after a message).
bool _shp_skip_record(shp* reader) {
    const std::int64_t words = _shp_read_record_header(reader);
    if (words < 0) {
        return false;
    }
    // The content length includes the shape type; all of it must be present before the seek past
    // it.
    const std::int64_t content = 2 * words;
    const std::int64_t left = _shp_bytes_left(reader);
    if (left < SHAPE_TYPE_SIZE) {
        varlo_message(nullptr, "Couldn't read shape type\n");
        reader->failed = true;
        return false;
    }
    if (left < content) {
        // Reported in bytes after the shape type, the same terms _shp_read_record uses.
        _shp_report_cut_content(reader, left - SHAPE_TYPE_SIZE, content - SHAPE_TYPE_SIZE);
        return false;
    }
    // One seek skips the type and the body together; a failed seek ends the skipping.
    return buffered_file_seek(reader->file, reader->file.offset + content) >= 0;
}

std::int32_t _shp_seek_through_index(shp* reader, std::int32_t n) {
    using entry_owner = shx_record_owner;
    // The entry before n comes along (one more 8-byte read from the same
    // buffer): records lie in order, so an entry that does not lie after
    // its predecessor points back into another record.
    shx_record_seek(reader->index, n > 0 ? n - 1 : n);
    const entry_owner previous(n > 0 ? shx_read_next(reader->index) : nullptr);
    // If the entry before n could not be read, entry n is not read either and the seek is treated
    // as past the index.
    const entry_owner entry(n > 0 && !previous ? nullptr : shx_read_next(reader->index));
    // position is set to n whatever follows, so record numbers stay in step with the table even
    // when the seek ends the pass.
    reader->position = n;
    if (!entry) {
        // No entry for n: the table holds more rows than the index. The next
        // read yields nothing, which ends the pass. A cut entry was reported
        // by the index and loses records.
        reader->at_end = true;
        reader->failed = reader->failed || reader->index->failed;
        return n;
    }
    // Accepted offsets run from 100, just past the main header, to the file size minus 8, where a
    // whole record header still fits. Example: a 1000-byte file accepts 100 to 992.
    if (entry->offset < SH_HEADER_SIZE || entry->offset > reader->file_size - RECORD_HEADER_SIZE) {
        varlo_message("SHP",
                      "Index entry %i points outside the file: offset %lld bytes, file size %lld bytes\n",
                      n, static_cast<long long>(entry->offset), static_cast<long long>(reader->file_size));
        reader->failed = true;
        reader->at_end = true;
        return n;
    }
    if (previous && entry->offset <= previous->offset) {
        varlo_message("SHP",
                      "Index entry %i points back to offset %lld bytes, not past entry %i at %lld bytes\n", n,
                      static_cast<long long>(entry->offset), n - 1, static_cast<long long>(previous->offset));
        reader->failed = true;
        reader->at_end = true;
        return n;
    }
    // A failed seek ends reads; otherwise the next shp_read_next starts at the record header at
    // this offset.
    reader->at_end = shp_seek(reader, entry->offset) < 0;
    return n;
}

// Reads on from the current record when n lies ahead, so that a pass in
// order costs one read of each record; goes back to the first record when
// n lies behind.
std::int32_t _shp_seek_by_reading(shp* reader, std::int32_t n) {
    // n == 0 always restarts at byte 100, which lets shp_rewind clear at_end; a backward n
    // restarts too, since records can only be counted forward.
    if (n == 0 || n < reader->position) {
        shp_seek(reader, SH_HEADER_SIZE);
        reader->position = 0;
        reader->at_end = false;
    }
    // Example: at position 2, seeking 5 skips records 2, 3 and 4.
    while (!reader->at_end && reader->position < n) {
        if (_shp_skip_record(reader)) {
            ++reader->position;
        } else {
            reader->at_end = true;
        }
    }
    // position becomes n even when the file ended earlier; at_end then makes the next read return
    // null.
    reader->position = n;
    return n;
}

}  // namespace

shp* shp_init(std::uint32_t flags) {
    auto* reader = new (std::nothrow) shp;
    if (reader != nullptr) {
        reader->flags = flags;
    }
    return reader;
}

int shp_open(shp* reader, const char* path, char mode) {
    if (reader == nullptr || path == nullptr) {
        return -1;
    }
    reader->mode = mode;
    try {
        reader->filename = path;
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("SHP", "Out of memory opening `%s'\n", path);
        return -1;
    }
    // Each open resets the record state, so a reader can be opened again after a close.
    reader->position = 0;
    reader->at_end = false;
    reader->failed = false;
    if (mode == 'r') {
        struct stat status {};
        // fstat gives file_size, which caps content reads and bounds index offsets.
        if (buffered_file_open(reader->file, path) < 0 || ::fstat(reader->file.fd, &status) != 0) {
            const int error = errno;
            // Closed only when the open itself succeeded and the fstat failed.
            if (reader->file.fd >= 0) {
                buffered_file_close(reader->file);
            }
            varlo_message("SHP", "Error opening `%s' for read: Error %i: %s\n", path, error,
                          std::strerror(error));
            return -1;
        }
        reader->file_size = status.st_size;
        // The header is read from byte 0 on each open; a failed seek or a short read leaves it
        // null and the open returns -2.
        if (shp_seek(reader, 0) == 0) {
            reader->header = _sh_header_read(reader->file);
        }
        if (!reader->header) {
            buffered_file_close(reader->file);
            return -2;
        }
        // Moves to record 0: through the index when one is linked, otherwise by seeking to byte
        // 100.
        shp_rewind(reader);
        return reader->file.fd;
    }
    if (mode == 'w') {
        // Read-write, created when missing and not truncated; no header is read in this mode.
        const int fd = ::open(path, O_RDWR | O_CREAT, 0666);
        if (fd < 0) {
            const int error = errno;
            varlo_message("SHP", "Error opening `%s' for write: Error %i: %s\n", path, error,
                          std::strerror(error));
            return -1;
        }
        buffered_file_attach(reader->file, fd);
        return fd;
    }
    varlo_message("SHP", "Unknown mode '%c'\n", mode);
    // Distinct from -1 and -2 so callers can tell a bad mode from a failed open or a bad header.
    return -255;
}

void shp_index(shp* reader, shx* index) {
    if (reader == nullptr) {
        return;
    }
    reader->index = index;
    if (index != nullptr) {
        // The record count is copied from the index at the moment of linking.
        reader->records = index->records;
    }
}

geometry* shp_read_next(shp* reader) {
    // at_end is checked before any read, so a seek past the end or past the index yields null
    // without touching the file.
    if (reader == nullptr || reader->file.fd < 0 || reader->at_end) {
        return nullptr;
    }
    try {
        // release hands the geometry to the caller; a bad_alloc from any step of the read,
        // including the buffer growth and the thrown one for a failed geometry_init, is caught
        // below.
        return _shp_read_record(reader).release();
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("SHP", "Out of memory reading record %i\n", _shp_record_named(reader));
        reader->failed = true;
        return nullptr;
    }
}

std::int32_t shp_record_seek(shp* reader, std::int32_t n) {
    if (reader == nullptr) {
        return n;
    }
    // A negative n or a closed file leaves position n with at_end set, so the next read returns
    // null.
    if (n < 0 || reader->file.fd < 0) {
        reader->position = n;
        reader->at_end = true;
        return n;
    }
    // With an index linked each seek costs two entry reads; without one, records are skipped from
    // the current position or from the start.
    return reader->index != nullptr ? _shp_seek_through_index(reader, n) : _shp_seek_by_reading(reader, n);
}

std::int32_t shp_rewind(shp* reader) {
    return shp_record_seek(reader, 0);
}

std::int64_t shp_seek(shp* reader, std::int64_t offset) {
    // -1 stands for a missing reader or a closed file; otherwise the buffered file's own result is
    // returned.
    if (reader == nullptr || reader->file.fd < 0) {
        return -1;
    }
    return buffered_file_seek(reader->file, offset);
}

int shp_close(shp* reader) {
    if (reader == nullptr || reader->file.fd < 0) {
        return 0;
    }
    return buffered_file_close(reader->file);
}

void shp_free(shp* reader) {
    // delete accepts null, and the header goes with the reader as its unique_ptr member.
    delete reader;
}

void shp_dump(const shp* reader) {
    if (reader == nullptr) {
        return;
    }
    // Addresses are printed in hex so a dump can be matched with the pointers shown in other
    // dumps.
    std::printf("\nSHP: Dump: 0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(reader));
    std::printf("  Structure:\n");
    std::printf("    header:     0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(reader->header.get()));
    std::printf("    index:      0x%08" PRIxPTR "\n", reinterpret_cast<std::uintptr_t>(reader->index));
    std::printf("    filename:   %s\n", reader->filename.c_str());
    std::printf("    fd:         %i\n", reader->file.fd);
    std::printf("    mode:       %c\n", reader->mode);
    std::printf("    flags:      %i\n", static_cast<int>(reader->flags));
    std::printf("    position:   %i\n", reader->position);
    std::printf("    records:    %i\n", reader->records);
    sh_header_dump(reader->header.get());
}

}  // namespace rirezeda

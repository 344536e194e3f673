// The .shp file of a shapefile set: after the main header, variable-length
// records, each an 8-byte big-endian header (record number, content length
// in 16-bit words) and its little-endian content. Decodes NULL, POINT,
// POLYLINE, POLYGON and MULTIPOINT shapes into geometries; with the flag
// SHAPEFILE_ALL_SHAPES, every shape type as a spatial database stores it
// (two dimensions, polyline parts kept apart, polygon rings grouped; those
// decoders live in shp_decode.cpp). Moves to a record by number through the
// linked index, or by reading when there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "buffered_file.h"
#include "geometry.h"
#include "sh_header.h"
#include "shx.h"

namespace rirezeda {

// A bit of the flag word given to shp_init (and to shapefile_init, which
// passes it on): decode every shape as a server stores it: Z and M types and
// multipatches in two dimensions, a polyline's parts as separate line
// strings, a polygon's rings grouped into polygons (outer ring first, then
// its holes), rings closed, what no server can store left out with a
// warning. Without it, the default output's decoding.
constexpr std::uint32_t SHAPEFILE_ALL_SHAPES = 0x0008;
// A bit of the same flag word: messages name a record counted from 1, as a
// table loaded in file order numbers its rows, rather than from 0.
constexpr std::uint32_t SHAPEFILE_NAMES_FROM_1 = 0x0020;

struct shp {
    std::unique_ptr<sh_header> header;  // null until opened for reading
    shx* index = nullptr;               // linked index; not owned
    buffered_file file;                 // file.fd is -1 when no file is open
    std::string filename;
    char mode = '\0';
    std::uint32_t flags = 0;            // the set's flag word; shown by the dump
    std::int32_t position = 0;          // record number the next read returns
    std::int32_t records = 0;           // copied from the index; stays 0
    std::int64_t file_size = 0;         // bytes, at open: bounds every record
    bool at_end = false;                // a seek found no entry: reads yield none
    bool failed = false;                // a record was cut short, corrupt or undefined
    std::vector<std::byte> content;     // reused buffer for one record's content
};

// Returns a new shape reader, or null when memory runs out (no message).
shp* shp_init(std::uint32_t flags);

// Mode 'r' opens for reading and reads the header; mode 'w' creates (0666
// before the umask) or opens the file for writing, nothing more. Returns the
// descriptor; -1 when the file cannot be opened, -2 when the header is cut
// short, -255 for other modes. A message was printed on failure.
int shp_open(shp* reader, const char* path, char mode);

// Links `index` (or none) so that shp_record_seek goes through it.
void shp_index(shp* reader, shx* index);

// Returns the next record's geometry, owned by the caller, or null: silently
// at the end of the file, after a message for a record that is cut short,
// corrupt or of an undefined type. With SHAPEFILE_ALL_SHAPES, a part that no
// server can store is left out, and a shape left with nothing or holding a
// coordinate that is not finite is read as a GEOMETRY_NULL, each with a
// warning ("SHP: Record N: ..."); warnings do not set `failed`. N counts
// from 0, or from 1 with SHAPEFILE_NAMES_FROM_1.
geometry* shp_read_next(shp* reader);

// Positions before record n (from 0): through the index when one is linked;
// otherwise by reading on from the current record when n lies ahead, or
// from the first record when it lies behind. Returns n.
std::int32_t shp_record_seek(shp* reader, std::int32_t n);

std::int32_t shp_rewind(shp* reader);

std::int64_t shp_seek(shp* reader, std::int64_t offset);

// Closes the file; returns close(2)'s result, or 0 when it was never opened.
int shp_close(shp* reader);

// Releases the reader without closing it or touching the index; nothing for null.
void shp_free(shp* reader);

void shp_dump(const shp* reader);

}  // namespace rirezeda

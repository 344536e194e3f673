// The 100-byte main header that opens both the .shp and the .shx file, the
// shape type codes and their names, and the header lines of the dumps. The
// first seven words are big-endian, the rest little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "buffered_file.h"

namespace rirezeda {

constexpr int SH_HEADER_SIZE = 100;
// A .shp record header: its number and its content length, big-endian.
constexpr int SHP_RECORD_HEADER_SIZE = 8;

enum shp_type : std::int32_t {
    SHP_NULL = 0,
    SHP_POINT = 1,
    SHP_POLYLINE = 3,
    SHP_POLYGON = 5,
    SHP_MULTIPOINT = 8,
    SHP_POINTZ = 11,
    SHP_POLYLINEZ = 13,
    SHP_POLYGONZ = 15,
    SHP_MULTIPOINTZ = 18,
    SHP_POINTM = 21,
    SHP_POLYLINEM = 23,
    SHP_POLYGONM = 25,
    SHP_MULTIPOINTM = 28,
    SHP_MULTIPATCH = 31,
};

// Shape type names by code, 0 to 31; codes the format leaves undefined have
// an empty name.
extern const char SHP_TYPES[32][20];

// Name of a shape type code; empty for undefined codes and codes past 31.
const char* shp_type_name(std::int64_t code);

// All fields in host byte order.
struct sh_header {
    std::int32_t filecode = 0;    // 9994 in conforming files; not checked
    std::int32_t unused1 = 0;
    std::int32_t unused2 = 0;
    std::int32_t unused3 = 0;
    std::int32_t unused4 = 0;
    std::int32_t unused5 = 0;
    std::int32_t filelength = 0;  // in 16-bit words, as stored
    std::int32_t version = 0;     // 1000 in conforming files; not checked
    std::int32_t shapetype = 0;
    double mbr_minx = 0.0;
    double mbr_miny = 0.0;
    double mbr_maxx = 0.0;
    double mbr_maxy = 0.0;
    double mbr_minz = 0.0;
    double mbr_maxz = 0.0;
    double mbr_minm = 0.0;
    double mbr_maxm = 0.0;
};

using sh_header_image = std::array<std::byte, SH_HEADER_SIZE>;

// Reverses in place the byte order of the seven words at offsets 0 to 27 of
// a header image and leaves the rest; applied twice it restores the image.
sh_header_image& _sh_header_swap(sh_header_image& image);

// Reads a header at the file's current position. Returns it, owned by the
// caller, or null: silently when memory runs out, after a message when fewer
// than 100 bytes arrive. Nothing in the header is validated.
std::unique_ptr<sh_header> _sh_header_read(buffered_file& file);

// Writes the header as a 100-byte image at descriptor `fd`'s position.
// Returns 0; -2 after a message (and closing `fd`) when the write falls short.
int _sh_header_write(int fd, const sh_header& header);

// Prints the "  Header:" block of the SHP and SHX dumps on standard output.
void sh_header_dump(const sh_header* header);

}  // namespace rirezeda

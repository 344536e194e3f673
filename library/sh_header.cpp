/*
 * Converts the 100-byte main header between its file image and the sh_header struct, and names
 * shape type codes for the dumps. Reading fills an image from the buffered file, reverses the byte
 * order of the first seven words with _sh_header_swap, and then copies nine 32-bit integers and
 * eight doubles out at fixed offsets. Writing builds the image from the struct at the same
 * offsets, swaps it, and sends it with one write call. One swap serves both directions because
 * reversing each 4-byte word twice restores it.
 */
#include "sh_header.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "message.h"
#include "varlo.h"

namespace rirezeda {

// Indexed directly by code, so each name sits at its own numeric code; every row of 20 bytes holds
// its name with the terminating NUL.
const char SHP_TYPES[32][20] = {
    "NULL",     "POINT",       "",       "POLYLINE",     // 0-3
    "",         "POLYGON",     "",       "",             // 4-7
    "MULTIPOINT", "",          "",       "POINTZ",       // 8-11
    "",         "POLYLINEZ",   "",       "POLYGONZ",     // 12-15
    "",         "",            "MULTIPOINTZ", "",        // 16-19
    "",         "POINTM",      "",       "POLYLINEM",    // 20-23
    "",         "POLYGONM",    "",       "",             // 24-27
    "MULTIPOINTM", "",         "",       "MULTIPATCH",   // 28-31
};

namespace {

// Only words 0 to 6 (bytes 0 to 27) are reversed; version at 28 and shapetype at 32 stay
// little-endian, like the doubles.
constexpr std::size_t BIG_ENDIAN_WORDS = 7;  // filecode, unused1-5, filelength

// Field offsets in the packed file image; the first double lies at 36.
constexpr std::size_t INTEGER_OFFSETS[9] = {0, 4, 8, 12, 16, 20, 24, 28, 32};
// Eight doubles of 8 bytes starting at 36 end at byte 100, exactly SH_HEADER_SIZE; the nine
// integers at 4-byte steps end at 36.
constexpr std::size_t DOUBLE_OFFSETS[8] = {36, 44, 52, 60, 68, 76, 84, 92};

template <typename T>
void _put(sh_header_image& image, std::size_t offset, T value) {
    // memcpy places the value's host bytes at any offset without an alignment requirement, which
    // the doubles need: 36, 44 and so on are only 4-byte aligned.
    std::memcpy(image.data() + offset, &value, sizeof value);
}

// The image is in host order here (big-endian words already swapped); the
// host is little-endian like the file's other fields.
sh_header _sh_header_from_image(const sh_header_image& image) {
    const auto* i = INTEGER_OFFSETS;
    const auto* d = DOUBLE_OFFSETS;
    // The braces fill sh_header's members in declaration order, so these arguments must keep the
    // struct's order: filecode through shapetype, then minx, miny, maxx, maxy, minz, maxz, minm,
    // maxm.
    return sh_header{
        varlo_le<std::int32_t>(image, i[0]), varlo_le<std::int32_t>(image, i[1]),
        varlo_le<std::int32_t>(image, i[2]), varlo_le<std::int32_t>(image, i[3]),
        varlo_le<std::int32_t>(image, i[4]), varlo_le<std::int32_t>(image, i[5]),
        varlo_le<std::int32_t>(image, i[6]), varlo_le<std::int32_t>(image, i[7]),
        varlo_le<std::int32_t>(image, i[8]), varlo_le<double>(image, d[0]),
        varlo_le<double>(image, d[1]),       varlo_le<double>(image, d[2]),
        varlo_le<double>(image, d[3]),       varlo_le<double>(image, d[4]),
        varlo_le<double>(image, d[5]),       varlo_le<double>(image, d[6]),
        varlo_le<double>(image, d[7]),
    };
}

sh_header_image _sh_header_to_image(const sh_header& h) {
    sh_header_image image{};
    // Same order as INTEGER_OFFSETS: filelength lands at 24, inside the swapped words, while
    // version at 28 does not.
    const std::int32_t integers[9] = {h.filecode, h.unused1,    h.unused2, h.unused3,  h.unused4,
                                      h.unused5,  h.filelength, h.version, h.shapetype};
    const double doubles[8] = {h.mbr_minx, h.mbr_miny, h.mbr_maxx, h.mbr_maxy,
                               h.mbr_minz, h.mbr_maxz, h.mbr_minm, h.mbr_maxm};
    for (std::size_t k = 0; k < 9; ++k) {
        _put(image, INTEGER_OFFSETS[k], integers[k]);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        _put(image, DOUBLE_OFFSETS[k], doubles[k]);
    }
    return image;
}

}  // namespace

const char* shp_type_name(std::int64_t code) {
    // Codes below 0 or above 31 get the empty name instead of indexing outside the table; the
    // 64-bit parameter keeps an unsigned 32-bit type from the file, such as 0xFFFFFFFF, positive,
    // so it also falls outside.
    return code >= 0 && code < 32 ? SHP_TYPES[code] : "";
}

sh_header_image& _sh_header_swap(sh_header_image& image) {
    for (std::size_t i = 0; i < BIG_ENDIAN_WORDS; ++i) {
        // Word i spans bytes 4i to 4i+3; for i = 6 that is bytes 24 to 27, the filelength word.
        std::reverse(image.begin() + static_cast<std::ptrdiff_t>(4 * i),
                     image.begin() + static_cast<std::ptrdiff_t>(4 * i + 4));
    }
    return image;
}

std::unique_ptr<sh_header> _sh_header_read(buffered_file& file) {
    // The nothrow form returns null on failure, so the shortage is reported here with a message
    // instead of an exception.
    std::unique_ptr<sh_header> header(new (std::nothrow) sh_header);
    if (!header) {
        varlo_out_of_memory("SH", "Out of memory reading header\n");
        return nullptr;
    }
    sh_header_image image;
    const std::int64_t got = buffered_file_read(file, image);
    // A short count at the end of the file and a negative error both fail this check, and the
    // header is then dropped.
    if (got != SH_HEADER_SIZE) {
        varlo_message("SH", "Error reading header: read only %i bytes, expected %i bytes\n",
                      static_cast<int>(got), SH_HEADER_SIZE);
        return nullptr;
    }
    *header = _sh_header_from_image(_sh_header_swap(image));
    return header;
}

int _sh_header_write(int fd, const sh_header& header) {
    sh_header_image image = _sh_header_to_image(header);
    _sh_header_swap(image);
    const ssize_t wrote = ::write(fd, image.data(), image.size());
    // A write of fewer than 100 bytes counts as failure; there is no retry of the rest.
    if (wrote != SH_HEADER_SIZE) {
        varlo_message("SH", "Error writing header: wrote only %i bytes, expected %i bytes\n",
                      static_cast<int>(wrote), SH_HEADER_SIZE);
        ::close(fd);
        return -2;
    }
    return 0;
}

void sh_header_dump(const sh_header* header) {
    std::printf("  Header:\n");
    if (header == nullptr) {
        // A null header prints a placeholder with the same trailing blank lines as a full block,
        // so the dump keeps its shape.
        std::printf("    (none)\n\n\n");
        return;
    }
    std::printf("    filecode:   %i\n", header->filecode);
    std::printf("    unused1:    %i\n", header->unused1);
    std::printf("    unused2:    %i\n", header->unused2);
    std::printf("    unused3:    %i\n", header->unused3);
    std::printf("    unused4:    %i\n", header->unused4);
    std::printf("    unused5:    %i\n", header->unused5);
    std::printf("    filelength: %i\n", header->filelength);
    std::printf("    version:    %i\n", header->version);
    std::printf("    shapetype:  %s (%i)\n", shp_type_name(header->shapetype), header->shapetype);
    std::printf("    mbr_minx:   %+011.6lf\n", header->mbr_minx);
    std::printf("    mbr_miny:   %+011.6lf\n", header->mbr_miny);
    std::printf("    mbr_maxx:   %+011.6lf\n", header->mbr_maxx);
    std::printf("    mbr_maxy:   %+011.6lf\n", header->mbr_maxy);
    std::printf("    mbr_minz:   %+011.6lf\n", header->mbr_minz);
    std::printf("    mbr_maxz:   %+011.6lf\n", header->mbr_maxz);
    std::printf("    mbr_minm:   %+011.6lf\n", header->mbr_minm);
    std::printf("    mbr_maxm:   %+011.6lf\n", header->mbr_maxm);
    std::printf("\n\n");
}

}  // namespace rirezeda

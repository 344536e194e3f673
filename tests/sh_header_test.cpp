/*
 * Tests the 100-byte main header of a shape file. _sh_header_read takes it from a buffered_file,
 * reading the first seven 32-bit words big-endian and the later fields little-endian, and it does
 * not check their values. _sh_header_swap reverses the bytes of those seven words, and
 * _sh_header_write writes a header to a descriptor. sh_header_dump prints a header, and
 * shp_type_name names the shape-type codes. A failed read or a short write prints an "SH:" message
 * with the byte count, which the tests capture.
 */
#include "sh_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fixture_builder.h"
#include "message_capture.h"

using namespace rirezeda;

namespace {

// Closes the buffered_file only if its descriptor is open, and never frees it, since the file
// lives on read_header's stack.
struct file_closer {
    void operator()(buffered_file* f) const noexcept {
        if (f->fd >= 0) {
            buffered_file_close(*f);
        }
    }
};

// The header is null when the read failed; err holds whatever the read printed.
struct header_read {
    std::unique_ptr<sh_header> header;
    std::string err;
};

header_read read_header(const std::filesystem::path& path) {
    buffered_file file;
    const std::unique_ptr<buffered_file, file_closer> closer(&file);
    EXPECT_GE(buffered_file_open(file, path.c_str()), 0) << path;
    const fixture::message_capture messages;
    std::unique_ptr<sh_header> header = _sh_header_read(file);
    return {std::move(header), messages.text()};
}

// A polygon header whose 1234-byte length is stored as 617 16-bit words, with unused1 set to 1 and
// unused5 set to 0xFFFFFFFE, which reads back as -2. Eight extent doubles follow from offset 36:
// minx, miny, maxx, maxy, minz, maxz, minm, maxm.
fixture::bytes sample_header() {
    fixture::bytes b = fixture::main_header(SHP_POLYGON, 1234);
    fixture::put_be32(b, 4, 1);  // the reserved words are kept as they are
    fixture::put_be32(b, 20, 0xFFFFFFFE);
    // A -0.0 minz lets the test check that the read keeps the sign bit, which comparing with 0
    // could not show.
    const double extent[8] = {-1.5, -2.5, 3.5, 4.5, -0.0, 10, 0, 1e10};
    for (std::size_t i = 0; i < 8; ++i) {
        fixture::put_le_double(b, 36 + 8 * i, extent[i]);
    }
    return b;
}

}  // namespace

TEST(ShHeaderRead, BigEndianWordsThenLittleEndianFields) {
    const fixture::scratch_dir dir;
    fixture::bytes b = sample_header();
    // 00 00 27 0A is 9994 big-endian; E8 03 00 00 is 1000 little-endian.
    const unsigned char code[4] = {0x00, 0x00, 0x27, 0x0A};
    const unsigned char version[4] = {0xE8, 0x03, 0x00, 0x00};
    std::memcpy(b.data(), code, 4);
    std::memcpy(b.data() + 28, version, 4);
    b.resize(300, std::byte{0x5A});  // the rest of the file is not looked at

    const header_read r = read_header(dir.write("a.shp", b));
    ASSERT_TRUE(r.header) << r.err;
    const sh_header& h = *r.header;
    EXPECT_EQ(9994, h.filecode);
    EXPECT_EQ(1, h.unused1);
    EXPECT_EQ(-2, h.unused5);
    EXPECT_EQ(617, h.filelength);  // words, as stored
    EXPECT_EQ(1000, h.version);
    EXPECT_EQ(SHP_POLYGON, h.shapetype);
    EXPECT_EQ(-1.5, h.mbr_minx);
    EXPECT_EQ(-2.5, h.mbr_miny);
    EXPECT_EQ(3.5, h.mbr_maxx);
    EXPECT_EQ(4.5, h.mbr_maxy);
    EXPECT_TRUE(std::signbit(h.mbr_minz));
    EXPECT_EQ(10, h.mbr_maxz);
    EXPECT_EQ(1e10, h.mbr_maxm);
    EXPECT_EQ("", r.err);
}

TEST(ShHeaderRead, AcceptsAnyContent) {
    const fixture::scratch_dir dir;
    // Shape type 77, length 0, file code 1234 and version 7 all come back as stored.
    const header_read r = read_header(dir.write("odd.shp", fixture::main_header(77, 0, 1234, 7)));
    ASSERT_TRUE(r.header) << r.err;
    EXPECT_EQ(1234, r.header->filecode);
    EXPECT_EQ(7, r.header->version);
    EXPECT_EQ(77, r.header->shapetype);
    EXPECT_EQ(0, r.header->filelength);
}

TEST(ShHeaderRead, ShortOrFailedReadsReportTheCount) {
    const fixture::scratch_dir dir;
    struct row {
        std::filesystem::path path;
        const char* err;
    };
    // The count printed is what the read returned: 99 for a cut header, 0 for an empty file, and
    // -1 for a directory.
    const row rows[] = {
        {dir.write("99.shp", fixture::cut(sample_header(), 99)),
         "SH: Error reading header: read only 99 bytes, expected 100 bytes\n"},
        {dir.write("empty.shp", {}), "SH: Error reading header: read only 0 bytes, expected 100 bytes\n"},
        // A directory opens read-only but fails to read.
        {dir.path(), "SH: Error reading header: read only -1 bytes, expected 100 bytes\n"},
    };
    for (const row& r : rows) {
        const header_read got = read_header(r.path);
        EXPECT_FALSE(got.header) << r.path;
        EXPECT_EQ(r.err, got.err);
    }
}

TEST(ShHeaderSwap, ReversesTheFirstSevenWordsOnly) {
    sh_header_image image;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::byte>(i);
    }
    const sh_header_image original = image;
    _sh_header_swap(image);
    for (std::size_t i = 0; i < 28; ++i) {
        // Byte i holds i at first, and each 4-byte group is reversed, so byte 5 gets 4*1+3-1 = 6.
        EXPECT_EQ(static_cast<std::byte>(4 * (i / 4) + 3 - i % 4), image[i]) << i;
    }
    for (std::size_t i = 28; i < image.size(); ++i) {
        EXPECT_EQ(original[i], image[i]) << i;
    }
    // Swapping twice gives back the original image.
    EXPECT_EQ(original, _sh_header_swap(image));
}

// Field by field: the struct has padding that a copy need not keep.
static bool same_header(const sh_header& a, const sh_header& b) {
    return a.filecode == b.filecode && a.unused1 == b.unused1 && a.unused2 == b.unused2 &&
           a.unused3 == b.unused3 && a.unused4 == b.unused4 && a.unused5 == b.unused5 &&
           a.filelength == b.filelength && a.version == b.version && a.shapetype == b.shapetype &&
           a.mbr_minx == b.mbr_minx && a.mbr_miny == b.mbr_miny && a.mbr_maxx == b.mbr_maxx &&
           a.mbr_maxy == b.mbr_maxy && a.mbr_minz == b.mbr_minz && a.mbr_maxz == b.mbr_maxz &&
           a.mbr_minm == b.mbr_minm && a.mbr_maxm == b.mbr_maxm;
}

TEST(ShHeaderWrite, RoundTripsThroughTheFile) {
    const fixture::scratch_dir dir;
    const header_read source = read_header(dir.write("in.shp", sample_header()));
    ASSERT_TRUE(source.header);
    const sh_header written = *source.header;

    const std::string path = (dir.path() / "out.shp").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, _sh_header_write(fd, written));
    ::close(fd);

    EXPECT_TRUE(same_header(written, *source.header));  // caller's copy untouched
    const header_read back = read_header(path);
    ASSERT_TRUE(back.header);
    EXPECT_TRUE(same_header(written, *back.header));
    // Byte equality with the input shows that the reserved words, the -0.0 and the length in words
    // all survive the round trip.
    EXPECT_EQ(fixture::read_file(dir.path() / "in.shp"), fixture::read_file(path));
}

TEST(ShHeaderWrite, ShortWriteReportsAndCloses) {
    const fixture::scratch_dir dir;
    const auto path = dir.write("ro.shp", {});
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const fixture::message_capture messages;
    // A write to a read-only descriptor returns -1, so _sh_header_write returns -2, prints that
    // count and closes the descriptor.
    EXPECT_EQ(-2, _sh_header_write(fd, sh_header{}));
    EXPECT_EQ("SH: Error writing header: wrote only -1 bytes, expected 100 bytes\n",
              messages.text());
    EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));  // already closed
}

TEST(ShHeaderDump, PrintsEveryFieldSignedAndPadded) {
    sh_header h;
    h.filecode = 9994;
    h.filelength = 50;
    h.version = 1000;
    h.shapetype = 2;  // undefined: empty name
    h.mbr_minx = -12.5;
    h.mbr_maxx = 123456.75;
    testing::internal::CaptureStdout();
    sh_header_dump(&h);
    // Integers print as stored and an undefined type prints an empty name before its code. Each
    // double gets a sign, zero padding to eleven characters and six decimals (-012.500000), and
    // the dump ends with two blank lines.
    EXPECT_EQ("  Header:\n"
              "    filecode:   9994\n"
              "    unused1:    0\n"
              "    unused2:    0\n"
              "    unused3:    0\n"
              "    unused4:    0\n"
              "    unused5:    0\n"
              "    filelength: 50\n"
              "    version:    1000\n"
              "    shapetype:   (2)\n"
              "    mbr_minx:   -012.500000\n"
              "    mbr_miny:   +000.000000\n"
              "    mbr_maxx:   +123456.750000\n"
              "    mbr_maxy:   +000.000000\n"
              "    mbr_minz:   +000.000000\n"
              "    mbr_maxz:   +000.000000\n"
              "    mbr_minm:   +000.000000\n"
              "    mbr_maxm:   +000.000000\n"
              "\n\n",
              testing::internal::GetCapturedStdout());
}

// Any code outside the defined ones, including negatives and values past 32 bits, names as an
// empty string, not a null.
TEST(ShpTypeName, NamesDefinedCodesOnly) {
    struct row {
        std::int64_t code;
        const char* name;
    };
    const row rows[] = {
        {0, "NULL"},         {1, "POINT"},     {3, "POLYLINE"},    {5, "POLYGON"},
        {8, "MULTIPOINT"},   {11, "POINTZ"},   {13, "POLYLINEZ"},  {15, "POLYGONZ"},
        {18, "MULTIPOINTZ"}, {21, "POINTM"},   {23, "POLYLINEM"},  {25, "POLYGONM"},
        {28, "MULTIPOINTM"}, {31, "MULTIPATCH"}, {2, ""},          {30, ""},
        {32, ""},            {-1, ""},         {0x100000000, ""},
    };
    for (const row& r : rows) {
        EXPECT_STREQ(r.name, shp_type_name(r.code)) << r.code;
    }
}

// The SHP reader on one input taken as a whole shape file, without an
// index: open it, read every record and write each shape as text, then
// seek by record number (ahead, behind, past the end) and read again. Each
// input is read twice: as the default output reads shapes, and with every
// shape decoded, grouped and written exactly, as --modern reads them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "geometry.h"
#include "shapefile.h"
#include "shp.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

// A 64 KiB file holds a few thousand records; the cap only stops a reader
// that would never reach the end.
constexpr int MAX_RECORDS = 1 << 20;

// Reads the next record and writes it as text; false when there was none.
bool read_one(shp* reader, std::size_t& sink)
{
    geometry* g = shp_read_next(reader);
    if (g == nullptr) return false;
    std::string text;
    if ((reader->flags & SHAPEFILE_ALL_SHAPES) != 0) {
        wkt_write_exact(g, text);
    } else {
        wkt_write(g, text);
    }
    sink += text.size();
    geometry_free(g);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    return 0;
}

namespace {

void read_file(const std::string& path, std::uint32_t flags)
{
    const int free_descriptor = fuzz::lowest_free_descriptor();
    shp* reader = shp_init(flags);
    // A refused file is left closed, so closing it does nothing.
    if (shp_open(reader, path.c_str(), 'r') >= 0) {
        std::size_t sink = 0;
        int count = 0;
        while (count < MAX_RECORDS && read_one(reader, sink)) ++count;
        if (count == MAX_RECORDS) __builtin_trap();  // the reader never reached the end

        for (const std::int32_t n : {count / 2, count + 1, count - 1, 1, 0, -1, count}) {
            shp_record_seek(reader, n);
            read_one(reader, sink);
            read_one(reader, sink);
        }
        volatile std::size_t keep = sink;
        (void)keep;
    } else if (reader->file.fd >= 0) {
        __builtin_trap();
    }
    shp_close(reader);
    shp_free(reader);
    if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_input("input.shp", data, size);
    read_file(path, 0);
    read_file(path, SHAPEFILE_ALL_SHAPES);
    return 0;
}

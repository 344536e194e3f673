// The SHX reader on one input taken as a whole index: open it, read every
// entry, then seek to entries in the middle, past the end and back to the
// start and read again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shx.h"

using namespace rirezeda;

namespace {

// An index of 64 KiB holds some 8 thousand entries; the cap only stops a
// reader that would never reach the end.
constexpr int MAX_ENTRIES = 1 << 20;

std::int64_t read_one(shx* index)
{
    shx_record* entry = shx_read_next(index);
    if (entry == nullptr) return -1;
    const std::int64_t sum = entry->offset + entry->length;
    shx_record_free(entry);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_input("input.shx", data, size);
    const int free_descriptor = fuzz::lowest_free_descriptor();
    shx* index = shx_init(0);
    // A refused index is left without a file, so closing it does nothing.
    if (shx_open(index, path.c_str(), 'r') >= 0) {
        std::int64_t sink = 0;
        int count = 0;
        for (std::int64_t value; count < MAX_ENTRIES && (value = read_one(index)) >= 0; ++count) sink ^= value;
        if (count == MAX_ENTRIES) __builtin_trap();  // the reader never reached the end

        for (const std::int32_t n : {count / 2, count - 1, count, count + 1, 0}) {
            shx_record_seek(index, n);
            sink ^= read_one(index);
        }
        volatile std::int64_t keep = sink;
        (void)keep;
    } else if (index->file.fd >= 0) {
        __builtin_trap();
    }
    shx_close(index);
    shx_free(index);
    if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
    return 0;
}

#include "buffered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "fixture_builder.h"

using namespace rirezeda;

namespace {

// A file of `size` bytes in which no short run repeats nearby: byte k is k
// modulo 251.
fixture::bytes pattern(std::size_t size)
{
    fixture::bytes b(size);
    for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<std::byte>(k % 251);
    return b;
}

struct file_closer {
    void operator()(buffered_file* f) const noexcept { buffered_file_close(*f); }
};

// The bytes this process has had from read(2) so far (/proc/self/io); -1,
// after a failure of the calling test, when the figure cannot be read.
std::int64_t bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        std::int64_t value = -1;
        io >> value;
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no rchar line in /proc/self/io";
    return -1;
}

}  // namespace

// Reads as the readers make them: small pieces in order, pieces that
// straddle the window's end, seeks back into the window and far behind it,
// a read larger than the window, reads at and past the end of the file.
TEST(BufferedFileRead, GivesTheBytesAtEachPosition)
{
    constexpr std::size_t SIZE = 200'000;
    const fixture::scratch_dir dir;
    const fixture::bytes content = pattern(SIZE);
    const auto path = dir.write("f", content);
    struct step {
        std::int64_t seek;  // -1: read on from where the last read ended
        std::size_t count;
    };
    const step steps[] = {
        {-1, 100},
        {-1, 65'500},            // runs past the first window
        {65'530, 12},            // across the window's end
        {65'530, 12},            // back to its start
        {-1, 131'000},           // larger than the window
        {10, 20},                // far behind the window
        {1'000, 64 * 1024 - 1},  // just fits a window
        {199'990, 20},           // cut short by the end of the file
        {250'000, 5},            // past the end: nothing
        {-1, 8},
        {0, 0},
    };
    buffered_file file;
    ASSERT_GE(buffered_file_open(file, path.c_str()), 0);
    const std::unique_ptr<buffered_file, file_closer> closer(&file);
    std::int64_t at = 0;
    for (const step& s : steps) {
        if (s.seek >= 0) {
            ASSERT_EQ(s.seek, buffered_file_seek(file, s.seek));
            at = s.seek;
        }
        SCOPED_TRACE("read of " + std::to_string(s.count) + " at " + std::to_string(at));
        fixture::bytes got(s.count);
        const std::int64_t count = buffered_file_read(file, got);
        const std::int64_t expected =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(SIZE) - at, 0, static_cast<std::int64_t>(s.count));
        ASSERT_EQ(expected, count);
        got.resize(static_cast<std::size_t>(count));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + std::min<std::int64_t>(at, SIZE)));
        at += count;
        EXPECT_EQ(at, file.offset);
    }
}

// The index and the table are read a record at a time, each read followed
// by a seek back to the record's start (the next step reads it again): a
// record across the window's end stays in the next window, so that a pass
// reads each byte of the file once, not a window twice.
TEST(BufferedFileRead, APassInOrderReadsEachByteOnce)
{
    constexpr std::size_t SIZE = 300'000;
    constexpr std::size_t RECORD = 37;  // divides no window size
    const fixture::scratch_dir dir;
    const auto path = dir.write("f", pattern(SIZE));
    buffered_file file;
    ASSERT_GE(buffered_file_open(file, path.c_str()), 0);
    const std::unique_ptr<buffered_file, file_closer> closer(&file);
    fixture::bytes record(RECORD);
    const std::int64_t before = bytes_read_so_far();
    for (std::int64_t start = 0; start + static_cast<std::int64_t>(RECORD) <= static_cast<std::int64_t>(SIZE);
         start += RECORD) {
        buffered_file_seek(file, start);
        ASSERT_EQ(static_cast<std::int64_t>(RECORD), buffered_file_read(file, record));
        buffered_file_seek(file, start);
        ASSERT_EQ(8, buffered_file_read(file, std::span(record).first(8)));
    }
    const std::int64_t after = bytes_read_so_far();
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, static_cast<std::int64_t>(SIZE) * 105 / 100);
}

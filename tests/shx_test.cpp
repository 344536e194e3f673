/*
 * Tests the SHX index reader: opening in each mode, reading entries in order or after a seek,
 * counting entries from the header, closing an index that was never opened, and dumping its state.
 * Fixture files are a main header followed by big-endian 32-bit offset and length pairs, written
 * into a scratch directory. open_index starts every index from shx_init(7) and collects what
 * shx_open prints, so tests can check both return codes and exact error text. read_next does the
 * same for a single shx_read_next.
 */
#include "shx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

using entry_owner = shx_record_owner;

// An index of `count` entries: entry k says offset 100 + 1000k words, length k words.
fixture::bytes index_bytes(int count) {
    // The length argument covers the 100-byte header plus eight bytes per entry; four entries give
    // 132 bytes, which the dump shows as a file length of 66 words.
    fixture::bytes b = fixture::main_header(SHP_POINT, 100 + 8 * count);
    for (int k = 0; k < count; ++k) {
        // Appending at b.size() grows the buffer, so entry k lands at byte 100 + 8k.
        fixture::put_be32(b, b.size(), static_cast<std::uint32_t>(100 + 1000 * k));
        fixture::put_be32(b, b.size(), static_cast<std::uint32_t>(k));
    }
    return b;
}

// Keeps the index owner together with what shx_open returned and printed, so tests can still
// inspect the structure after the capture has ended.
struct opened {
    shx_owner index;
    int result;
    std::string err;
};

opened open_index(const std::filesystem::path& path, char mode = 'r') {
    // The flag value 7 is passed in so tests can check that it comes back unchanged in the
    // structure.
    shx_owner index(shx_init(7));
    // Created before shx_open so that messages printed during the open are the ones collected.
    const fixture::message_capture messages;
    const int result = shx_open(index.get(), path.c_str(), mode);
    return {std::move(index), result, messages.text()};
}

struct read_result {
    entry_owner entry;
    std::string err;
};

read_result read_next(shx* index) {
    const fixture::message_capture messages;
    entry_owner entry(shx_read_next(index));
    return {std::move(entry), messages.text()};
}

}  // namespace

// Words are doubled into 64-bit byte counts and read as unsigned, so 0x80000000 words become 2^32
// bytes rather than a negative value, and 0xFFFFFFFF words become 0x1FFFFFFFE bytes.
TEST(ShxReadNext, TurnsUnsignedWordsIntoByteCounts) {
    struct row {
        std::uint32_t offset_words;
        std::uint32_t length_words;
        std::int64_t offset;
        std::int64_t length;
    };
    const row rows[] = {
        {0x32, 0x0A, 100, 20},  // 00 00 00 32 00 00 00 0A: the first record
        {0x40000000, 2, std::int64_t{1} << 31, 4},
        {0x80000000, 0x80000000, std::int64_t{1} << 32, std::int64_t{1} << 32},  // high bit: not negative
        {0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFE, 0x1FFFFFFFE},
    };
    const fixture::scratch_dir dir;
    // The header's length is 0 here, yet all four entries still read, so shx_read_next does not
    // stop at the length the header states.
    fixture::bytes b = fixture::main_header(SHP_POINT, 0);
    for (const row& r : rows) {
        fixture::put_be32(b, b.size(), r.offset_words);
        fixture::put_be32(b, b.size(), r.length_words);
    }
    const opened o = open_index(dir.write("a.shx", b));
    ASSERT_GE(o.result, 0) << o.err;
    for (const row& r : rows) {
        const entry_owner entry(shx_read_next(o.index.get()));
        ASSERT_TRUE(entry);
        EXPECT_EQ(r.offset, entry->offset);
        EXPECT_EQ(r.length, entry->length);
    }
}

// Entry 0 holds 100 words, which reads as 200 bytes; entry 3 holds 3100 words and a length of 3,
// which read as 6200 and 6 bytes. The seek returns that entry's byte position, 100 + 8 × 3 = 124,
// and rewind returns the first entry's position, 100.
TEST(ShxReadNext, ReadsInOrderAndFromAnyEntry) {
    const fixture::scratch_dir dir;
    const opened o = open_index(dir.write("a.shx", index_bytes(6)));
    ASSERT_GE(o.result, 0) << o.err;
    shx* index = o.index.get();
    EXPECT_EQ(0, index->position);
    EXPECT_EQ(7u, index->flags);

    entry_owner first(shx_read_next(index));
    ASSERT_TRUE(first);
    EXPECT_EQ(200, first->offset);
    EXPECT_EQ(1, index->position);

    EXPECT_EQ(124, shx_record_seek(index, 3));  // entry 3 lies at byte 124
    EXPECT_EQ(3, index->position);
    entry_owner third(shx_read_next(index));
    ASSERT_TRUE(third);
    EXPECT_EQ(2 * 3100, third->offset);
    EXPECT_EQ(6, third->length);
    EXPECT_EQ(4, index->position);

    EXPECT_EQ(100, shx_rewind(index));
    entry_owner again(shx_read_next(index));
    ASSERT_TRUE(again);
    EXPECT_EQ(200, again->offset);
    EXPECT_EQ(0, index->records);  // never counted
}

// Reading at or past the end returns null, prints nothing and leaves failed clear, while a partial
// last entry prints a message and sets failed. In every row the position stays where the seek put
// it, even at 1000000.
TEST(ShxReadNext, EndOfIndexIsSilentAndCutEntryIsAFailure) {
    const fixture::scratch_dir dir;
    struct row {
        const char* what;
        fixture::bytes bytes;
        std::int32_t seek_to;
        std::string err;
        bool failed;
    };
    // Cutting at 100 + 16 + 5 = 121 bytes leaves entry 2 with five of its eight bytes.
    const row rows[] = {
        {"header only", index_bytes(0), 0, "", false},
        {"past the last entry", index_bytes(3), 3, "", false},
        {"far past the last entry", index_bytes(3), 1000000, "", false},
        {"last entry cut to 5 bytes", fixture::cut(index_bytes(3), 100 + 8 * 2 + 5), 2, "Oops!\n", true},
        {"last entry cut to 1 byte", fixture::cut(index_bytes(3), 100 + 8 * 2 + 1), 2, "Oops!\n", true},
    };
    for (const row& r : rows) {
        // Each row overwrites the same a.shx in the shared scratch directory.
        const opened o = open_index(dir.write("a.shx", r.bytes));
        ASSERT_GE(o.result, 0) << r.what;
        shx_record_seek(o.index.get(), r.seek_to);
        const read_result got = read_next(o.index.get());
        EXPECT_FALSE(got.entry) << r.what;
        EXPECT_EQ(r.err, got.err) << r.what;
        EXPECT_EQ(r.failed, o.index->failed) << r.what;
        EXPECT_EQ(r.seek_to, o.index->position) << r.what;
    }
}

// Every failed open still records the mode and the filename but leaves no descriptor and no
// header. Return codes tell the cases apart: -254 for 'w' with no message, -255 for an unknown
// mode, -1 with the errno text for a file that cannot be opened, and -2 for a header shorter than
// 100 bytes.
TEST(ShxOpen, ModesMissingFilesAndCutHeaders) {
    const fixture::scratch_dir dir;
    const auto good = dir.write("a.shx", index_bytes(1));
    struct row {
        std::filesystem::path path;
        char mode;
        int result;
        std::string err;
    };
    const row rows[] = {
        {good, 'w', -254, ""},  // writing an index is not supported
        {good, 'a', -255, "SHX: Unknown mode 'a'\n"},
        {dir.path() / "missing.shx", 'r', -1, "Error opening SHX file for read: 2: No such file or directory\n"},
        {dir.write("cut.shx", fixture::cut(index_bytes(1), 60)), 'r', -2,
         "SH: Error reading header: read only 60 bytes, expected 100 bytes\n"},
    };
    for (const row& r : rows) {
        const opened o = open_index(r.path, r.mode);
        EXPECT_EQ(r.result, o.result) << r.path << " " << r.mode;
        EXPECT_EQ(r.err, o.err);
        EXPECT_EQ(r.mode, o.index->mode);
        EXPECT_EQ(r.path.string(), o.index->filename);
        EXPECT_LT(o.index->file.fd, 0);  // nothing left open
        EXPECT_FALSE(o.index->header);
    }
}

// The count is (length words × 2 − 100) / 8 rounded down, or -1 when the length is below the
// header or the index was never opened. For example, 57 words are 114 bytes, 14 past the header,
// so one whole entry. The word is read as signed, and the count is computed wide enough that
// 0x7FFFFFFF does not overflow.
TEST(ShxEntryCount, WholeEntriesInTheHeadersLength) {
    struct row {
        std::uint32_t length_words;  // the header's file length
        std::int64_t entries;
    };
    const row rows[] = {
        {50, 0},           // a header alone
        {54, 1},
        {58, 2},
        {57, 1},           // a partial second entry is not counted
        {49, -1},          // shorter than the header
        {0, -1},
        {0xFFFFFFFF, -1},  // the word reads as -1
        {0x7FFFFFFF, (std::int64_t{0x7FFFFFFF} * 2 - 100) / 8},  // no 32-bit overflow
    };
    const fixture::scratch_dir dir;
    for (const row& r : rows) {
        fixture::bytes b = fixture::main_header(SHP_POINT, 0);
        // Byte 24 is the header's file length word, overwritten here for each row.
        fixture::put_be32(b, 24, r.length_words);
        const opened o = open_index(dir.write("a.shx", b));
        ASSERT_GE(o.result, 0) << o.err;
        EXPECT_EQ(r.entries, shx_entry_count(o.index.get())) << r.length_words;
    }
    const shx_owner unopened(shx_init(0));
    EXPECT_EQ(-1, shx_entry_count(unopened.get()));
}

// Closing an index that was never opened returns 0, and reading from it returns null.
TEST(ShxClose, NeverOpenedReturnsZero) {
    const shx_owner index(shx_init(0));
    EXPECT_EQ(0, shx_close(index.get()));
    EXPECT_FALSE(shx_read_next(index.get()));
}

// The dump prints addresses after 0x, so only the text around them is matched; the fd line equals
// what shx_open returned, which on success is the descriptor.
TEST(ShxDump, ShowsTheStructureAndHeader) {
    const fixture::scratch_dir dir;
    const auto path = dir.write("a.shx", index_bytes(4));
    const opened o = open_index(path);
    ASSERT_GE(o.result, 0);
    testing::internal::CaptureStdout();
    shx_dump(o.index.get());
    const std::string out = testing::internal::GetCapturedStdout();
    // A find result of 0 means the output begins with this text.
    EXPECT_EQ(0u, out.find("\nSHX: Dump: 0x")) << out;
    EXPECT_NE(std::string::npos, out.find("  Structure:\n    header:     0x")) << out;
    EXPECT_NE(std::string::npos,
              out.find("    filename:   " + path.string() + "\n    fd:         " + std::to_string(o.result) +
                       "\n    mode:       r\n    flags:      7\n    position:   0\n    records:    0\n"
                       "  Header:\n    filecode:   9994\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("    filelength: 66\n")) << out;

    testing::internal::CaptureStdout();
    // The record dump prints the stored offset and length as given, each padded into a fixed-width
    // field.
    const shx_record entry{100, 20};
    shx_record_dump(&entry);
    EXPECT_EQ("Record:  Offset        100  Length         20\n", testing::internal::GetCapturedStdout());
}

/*
 * Tests for dbf_open, which decodes a DBF header, and for dbf_record_seek. The header tests check
 * field descriptors, stored and effective widths, printf formats and the language-driver byte.
 * They also check the refusals and their messages: -2 for damaged headers and -1 for a file that
 * cannot be opened. Further cases check how the header length alone sets the field count, and
 * seeking's record offsets. open_bytes writes the bytes, opens them while capturing messages, and
 * returns the table, the result and the text together.
 */
#include "dbf.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

fixture::dbf_layout four_types()
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 10, 0}, {"AREA", 'N', 8, 2}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}};
    t.rows = {{"a", "1", "T", "20240101"}};
    return t;
}

struct opened {
    dbf_owner table;
    int result;
    std::string err;
};

opened open_bytes(const fixture::scratch_dir& dir, const fixture::bytes& bytes)
{
    const auto path = dir.write("t.dbf", bytes);
    dbf_owner table(dbf_init());
    // The capture is created before dbf_open so every message the open prints is collected, and it
    // is read before being destroyed.
    const fixture::message_capture messages;
    const int result = dbf_open(table.get(), path.c_str(), 'r');
    return {std::move(table), result, messages.text()};
}

}  // namespace

TEST(DbfOpen, DecodesDescriptorsWidthsAndFormats)
{
    const fixture::scratch_dir dir;
    auto t = four_types();
    t.fields[2].length = 3;   // L takes one byte whatever its length says
    t.fields[3].length = 10;  // D takes eight
    t.fields.push_back({"ELEVENCHARS", 'C', 2, 0});
    auto bytes = fixture::dbf_bytes(t);
    // The language-driver byte sits at offset 29 of the header.
    bytes[29] = std::byte{0xC9};  // the language-driver byte
    const opened o = open_bytes(dir, bytes);
    ASSERT_GE(o.result, 0) << o.err;
    const dbf& table = *o.table;
    EXPECT_EQ(0xC9, table.language_driver);
    ASSERT_EQ(5, table.numfields);
    // That gives 29 bytes. L counts as 1 byte and D as 8, not the 3 and 10 their descriptors give,
    // and fields[2].length still reports the stored 3.
    EXPECT_EQ(10 + 8 + 1 + 8 + 2, table.record_length);
    EXPECT_STREQ("%s", table.fields[0].format);
    EXPECT_STREQ("%.2f", table.fields[1].format);
    EXPECT_STREQ("%c", table.fields[2].format);
    EXPECT_EQ(3, table.fields[2].length);
    EXPECT_STREQ("%8s", table.fields[3].format);
    EXPECT_EQ(8, table.fields[3].width);
    // The descriptor keeps a name of at most ten characters, so ELEVENCHARS loses its last letter.
    EXPECT_STREQ("ELEVENCHAR", table.fields[4].name);
    EXPECT_EQ(0, table.position);
}

TEST(DbfOpen, RefusesDamagedHeadersWithTheirMessages)
{
    struct refusal {
        const char* what;
        fixture::bytes bytes;
        const char* message;
    };
    auto memo = four_types();
    memo.fields[1].type = 'M';
    auto unknown = four_types();
    unknown.fields[1].type = 'B';
    auto old_version = four_types();
    old_version.version = 0x83;
    // The cut descriptor case stops at 70 bytes: past the 32-byte header and the first 32-byte
    // descriptor (64 bytes), and 6 bytes into the second descriptor.
    const refusal cases[] = {
        {"short header", fixture::cut(fixture::dbf_bytes(four_types()), 10),
         "DBF: Error reading header: read only 10 bytes, expected 32 bytes\n"},
        {"empty file", {}, "DBF: Error reading header: read only 0 bytes, expected 32 bytes\n"},
        {"memo version", fixture::dbf_bytes(old_version), "DBF: Unsupported dBase file version 0x83\n"},
        {"cut descriptor", fixture::cut(fixture::dbf_bytes(four_types()), 70), "DBF: Error reading field!\n"},
        {"memo field", fixture::dbf_bytes(memo),
         "DBF: Unsupported field type M!  Please ask for support from the author!\n"},
        {"unknown type", fixture::dbf_bytes(unknown), "DBF: Unknown field type B!\n"},
    };
    for (const auto& c : cases) {
        const fixture::scratch_dir dir;
        const opened o = open_bytes(dir, c.bytes);
        EXPECT_EQ(-2, o.result) << c.what;
        EXPECT_EQ(c.message, o.err) << c.what;
    }
}

TEST(DbfOpen, MissingFileNamesTheSystemError)
{
    dbf_owner table(dbf_init());
    const fixture::message_capture messages;
    EXPECT_EQ(-1, dbf_open(table.get(), "no/such/file.dbf", 'r'));
    // The message carries the errno value, 2, and its system text.
    EXPECT_EQ("Error opening DBF file: 2: No such file or directory\n", messages.text());
}

TEST(DbfOpen, FieldCountFollowsTheHeaderLength)
{
    // 33 to 64 give no field, 65 one, 97 two.
    const std::pair<std::uint16_t, std::int32_t> cases[] = {{33, 0}, {64, 0}, {65, 1}, {97, 2}};
    // The field count is (length - 33) / 32, rounded down; for example 97 gives 64 / 32 = 2. The
    // four descriptors actually written do not change the count.
    for (const auto& [length, fields] : cases) {
        const fixture::scratch_dir dir;
        auto t = four_types();
        t.header_length = length;
        const opened o = open_bytes(dir, fixture::dbf_bytes(t));
        EXPECT_GE(o.result, 0) << length;
        EXPECT_EQ(fields, o.table->numfields) << length;
    }
    // Shorter than a header and its terminator: records would start inside
    // the header.
    for (const std::uint16_t length : {0, 1, 32}) {
        const fixture::scratch_dir dir;
        auto t = four_types();
        t.header_length = length;
        const opened o = open_bytes(dir, fixture::dbf_bytes(t));
        EXPECT_EQ(-2, o.result) << length;
        EXPECT_EQ("DBF: Header length " + std::to_string(length) +
                      " is shorter than a header without fields (33 bytes)\n",
                  o.err);
    }
}

TEST(DbfRecordSeek, UsesTheRecordSizeThatReadingUses)
{
    const fixture::scratch_dir dir;
    auto t = four_types();
    t.record_length = 0;  // a header word that disagrees must not matter
    const opened o = open_bytes(dir, fixture::dbf_bytes(t));
    ASSERT_GE(o.result, 0);
    // That is 161 bytes: a 32-byte header, four 32-byte descriptors and the terminator. A record
    // is 28 bytes: the flag plus 10 + 8 + 1 + 8.
    const std::int64_t header_length = 32 + 4 * 32 + 1;
    EXPECT_EQ(header_length + 5 * 28, dbf_record_seek(o.table.get(), 5));
    EXPECT_EQ(5, o.table->position);
    // Far records need 64-bit offsets.
    EXPECT_EQ(header_length + 100'000'000LL * 28, dbf_record_seek(o.table.get(), 100'000'000));
}

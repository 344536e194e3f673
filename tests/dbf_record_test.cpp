/*
 * Tests for reading records from DBF tables that the fixture builder assembles byte by byte. The
 * cases cover decoding each field type, ending the table with and without the end marker, a record
 * cut short, case-insensitive lookup of text fields, and the DBF_STORED_LAYOUT mode. Each case
 * writes the bytes into its own scratch directory and opens them. It reads with dbf_read_next
 * until it returns null, then checks the cells and the table's position, failed flag and
 * deleted_records. It also compares the messages that message_capture collected while it was
 * alive.
 */
#include "dbf_record.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "library_open.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

using fixture::open_table;

// The bytes of a one-field table whose single record holds `stored` as is.
fixture::bytes one_value(char type, std::uint8_t length, std::uint8_t decimals, const std::string& stored)
{
    fixture::dbf_layout t;
    t.fields = {{"V", type, length, decimals}};
    // One record with an empty value, so the builder lays out the whole record; the stored bytes
    // are then written over the start of its field.
    t.rows = {{""}};
    auto bytes = fixture::dbf_bytes(t);
    // The first byte of the field in the first record: a 32-byte header, one 32-byte field
    // descriptor, the one-byte terminator, then the record's deletion flag.
    const std::size_t at = 32 + 32 + 1 + 1;
    // Nothing checks `stored` against `length`, so every case below keeps `stored` exactly as long
    // as its field: 5, 6, 1 or 8 bytes.
    for (std::size_t i = 0; i < stored.size(); ++i) bytes[at + i] = static_cast<std::byte>(stored[i]);
    return bytes;
}

}  // namespace

TEST(DbfReadNext, DecodesEachTypeFromItsStoredBytes)
{
    struct text_case {
        char type;
        std::uint8_t length;
        std::string stored;
        std::string expected;
    };
    const text_case texts[] = {
        {'C', 5, "ab   ", "ab"},
        {'C', 5, "  ab ", "  ab"},                        // leading spaces stay
        {'C', 5, "     ", " "},                           // a blank field keeps one space
        {'C', 6, std::string("ab  \0\0", 6), "ab  "},     // a NUL ends the text before trimming
        {'C', 1, " ", " "},
        {'D', 8, "        ", "        "},                 // dates are not trimmed
        {'D', 8, "20240131", "20240131"},
    };
    // Each case gets a fresh directory and table, so no case depends on where an earlier read left
    // off.
    for (const auto& c : texts) {
        const fixture::scratch_dir dir;
        const dbf_owner table = open_table(dir, one_value(c.type, c.length, 0, c.stored));
        const dbf_record_owner record(dbf_read_next(table.get()));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.expected, record->cells[0].string) << "stored '" << c.stored << "'";
    }

    struct number_case {
        std::string stored;
        double expected;
    };
    // Blank and asterisk-filled numbers read as 0, an exponent is honoured, and parsing stops at
    // the first character that cannot continue a number ("  7abc  " gives 7).
    const number_case numbers[] = {
        {"   12.50", 12.5}, {"        ", 0.0}, {"********", 0.0}, {"-1.5e2  ", -150.0}, {"  7abc  ", 7.0},
    };
    for (const auto& c : numbers) {
        const fixture::scratch_dir dir;
        const dbf_owner table = open_table(dir, one_value('N', 8, 2, c.stored));
        const dbf_record_owner record(dbf_read_next(table.get()));
        ASSERT_NE(nullptr, record);
        // Comparing doubles exactly holds here because every expected value (12.5, -150, 7, 0) is
        // exactly representable.
        EXPECT_EQ(c.expected, record->cells[0].number) << "stored '" << c.stored << "'";
    }

    const fixture::scratch_dir dir;
    // A logical field hands back its stored character as is, even one outside T and F.
    const dbf_owner table = open_table(dir, one_value('L', 1, 0, "?"));
    const dbf_record_owner record(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ('?', record->cells[0].logical);
}

TEST(DbfReadNext, EndMarkerEndsSilentlyAndAMissingOneIsReported)
{
    fixture::dbf_layout t;
    t.fields = {{"A", 'C', 2, 0}};
    t.rows = {{"x"}, {"y"}, {"z"}};
    // The middle record is deleted; in the default layout it is still returned, with its flag in
    // `deleted`.
    t.deleted = {' ', '*', ' '};
    for (const bool marker : {true, false}) {
        t.end_marker = marker;
        const fixture::scratch_dir dir;
        const dbf_owner table = open_table(dir, fixture::dbf_bytes(t));
        for (int i = 0; i < 3; ++i) {
            const dbf_record_owner record(dbf_read_next(table.get()));
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(i == 1 ? '*' : ' ', record->deleted);  // deleted rows are read like others
        }
        const fixture::message_capture messages;
        EXPECT_EQ(nullptr, dbf_read_next(table.get()));
        const std::string err = messages.text();
        if (marker) {
            EXPECT_EQ("", err);
            // With the marker the read consumes it, so position moves to 4. Without it, the empty
            // read leaves position at 3, the number of records actually read.
            EXPECT_EQ(4, table->position);
        } else {
            // Each record is 3 bytes: the deletion flag plus the 2-byte field.
            EXPECT_EQ("DBF: Error reading record: read only 0 bytes, expected 3 bytes\n", err);
            EXPECT_EQ(3, table->position);
        }
        // Running out of bytes exactly at a record boundary is an end, not a loss, whether or not
        // the marker was there.
        EXPECT_FALSE(table->failed) << "nothing was lost";
    }
}

TEST(DbfReadNext, ACutRecordIsAFailure)
{
    fixture::dbf_layout t;
    t.fields = {{"A", 'C', 4, 0}};
    t.rows = {{"x"}, {"y"}};
    const auto whole = fixture::dbf_bytes(t);
    const fixture::scratch_dir dir;
    // Records are 5 bytes (flag plus four). Cutting the last 4 bytes of the file removes the end
    // marker and 3 bytes of the second record, leaving 2 of its 5, as the message reports.
    const dbf_owner table = open_table(dir, fixture::cut(whole, whole.size() - 4));
    const dbf_record_owner first(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, first);
    const fixture::message_capture messages;
    EXPECT_EQ(nullptr, dbf_read_next(table.get()));
    EXPECT_EQ("DBF: Error reading record: read only 2 bytes, expected 5 bytes\n",
              messages.text());
    // A partial record marks the table failed and closes its file, leaving the descriptor at -1.
    EXPECT_TRUE(table->failed);
    EXPECT_EQ(-1, table->file.fd);
}

TEST(DbfRecordField, FindsTextFieldsWithoutRegardToCase)
{
    fixture::dbf_layout t;
    // AREA and area differ only in case, so the lookup must settle on the one that comes first.
    t.fields = {{"AREA", 'C', 4, 0}, {"area", 'C', 4, 0}, {"NUM", 'N', 4, 0}};
    t.rows = {{"one", "two", "3"}};
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, fixture::dbf_bytes(t));
    const dbf_record_owner record(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("one", dbf_record_field(record.get(), "Area"));  // the first in file order
    EXPECT_EQ(nullptr, dbf_record_field(record.get(), "NUM"));    // numbers have no text
    EXPECT_EQ(nullptr, dbf_record_field(record.get(), "none"));
}

TEST(DbfReadNext, StoredLayoutReadsTheTableAsItsHeaderSays)
{
    // Each row changes one thing about a two-field table of three records.
    struct layout_case {
        const char* what;
        void (*change)(fixture::dbf_layout&);
        std::vector<std::string> names;  // the NAME of each record read
        std::int64_t deleted;            // deleted records skipped
        std::string messages;
    };
    const layout_case cases[] = {
        {"as written", [](fixture::dbf_layout&) {}, {"one", "two", "three"}, 0, ""},
        {"deleted records", [](fixture::dbf_layout& t) { t.deleted = {'*', ' ', '*'}; }, {"two"}, 2, ""},
        {"all deleted", [](fixture::dbf_layout& t) { t.deleted = {'*', '*', '*'}; }, {}, 3, ""},
        // Room after the terminator, as some writers reserve.
        {"padding after the terminator", [](fixture::dbf_layout& t) { t.header_padding = 263; },
         {"one", "two", "three"}, 0, ""},
        {"padding of one byte", [](fixture::dbf_layout& t) { t.header_padding = 1; }, {"one", "two", "three"}, 0, ""},
        // Bytes past the fields: skipped, never read as the next record.
        {"longer records", [](fixture::dbf_layout& t) { t.record_padding = 5; }, {"one", "two", "three"}, 0, ""},
        {"no end marker", [](fixture::dbf_layout& t) { t.end_marker = false; }, {"one", "two", "three"}, 0, ""},
        {"all three", [](fixture::dbf_layout& t) {
             t.header_padding = 40;
             t.record_padding = 3;
             t.end_marker = false;
             t.deleted = {' ', '*'};
         }, {"one", "three"}, 1, ""},
        // The header's count ends the table: a record after it is ignored,
        // with a word (a byte other than the end marker follows).
        {"count short of the records", [](fixture::dbf_layout& t) { t.record_count = 2; }, {"one", "two"}, 0,
         "DBF: The header counts 2 records; the bytes after them are no record and were ignored\n"},
        {"count short of the records, the rest deleted", [](fixture::dbf_layout& t) {
             t.record_count = 1;
             t.deleted = {' ', '*', '*'};
         }, {"one"}, 0, "DBF: The header counts 1 records; the bytes after them are no record and were ignored\n"},
        // Fewer records than counted is still said.
        {"count past the records", [](fixture::dbf_layout& t) { t.record_count = 4; t.end_marker = false; },
         {"one", "two", "three"}, 0, "DBF: Error reading record: read only 0 bytes, expected 9 bytes\n"},
        // A record length shorter than the fields: the fields decide.
        {"record length too short", [](fixture::dbf_layout& t) { t.record_length = 2; }, {"one", "two", "three"}, 0,
         ""},
    };
    // Every case starts from the same two-field, three-record table and applies only its own
    // change, so a difference in the outcome comes from that change alone.
    for (const auto& c : cases) {
        fixture::dbf_layout t;
        t.fields = {{"NAME", 'C', 5, 0}, {"N", 'N', 3, 0}};
        t.rows = {{"one", "1"}, {"two", "2"}, {"three", "3"}};
        c.change(t);
        const fixture::scratch_dir dir;
        const auto path = dir.write("t.dbf", fixture::dbf_bytes(t));
        const fixture::message_capture messages;
        dbf_owner table(dbf_init());
        // The flag must be set before dbf_open, because it decides how the header is read; without
        // it, padding after the terminator is refused (see the next test).
        table->flags = DBF_STORED_LAYOUT;
        ASSERT_GE(dbf_open(table.get(), path.c_str(), 'r'), 0) << c.what << ": " << messages.text();
        EXPECT_EQ(2, table->numfields) << c.what;
        std::vector<std::string> names;
        // The owner declared in the condition frees each record before the next read; the loop
        // ends at the first null.
        while (const dbf_record_owner record{dbf_read_next(table.get())}) {
            names.push_back(record->cells[0].string);
            const std::string& name = names.back();
            // Checking the second field against the first catches a misaligned record, such as
            // header or record padding being read as field data.
            EXPECT_EQ(name == "one" ? "1" : name == "two" ? "2" : "3", record->cells[1].string) << c.what;
        }
        EXPECT_EQ(c.names, names) << c.what;
        // Unlike the default reading, the stored layout skips deleted records and counts them in
        // deleted_records instead of returning them.
        EXPECT_EQ(c.deleted, table->deleted_records) << c.what;
        EXPECT_EQ(c.messages, messages.text()) << c.what;
        EXPECT_FALSE(table->failed) << c.what;
    }
}

TEST(DbfOpen, WithoutStoredLayoutPaddingAfterTheTerminatorIsRefused)
{
    // The default reading takes every 32 bytes before the header length as
    // a field: the padding reads as a field of no known type, its NUL type
    // byte escaped in the message.
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 5, 0}};
    // Exactly one descriptor's worth of zero bytes, so the default reading takes it for a fifth
    // field.
    t.header_padding = 32;
    const fixture::scratch_dir dir;
    const auto path = dir.write("t.dbf", fixture::dbf_bytes(t));
    const fixture::message_capture messages;
    dbf_owner table(dbf_init());
    // A header that cannot be used returns -2, as distinct from -1 for a file that cannot be
    // opened.
    EXPECT_EQ(-2, dbf_open(table.get(), path.c_str(), 'r'));
    EXPECT_EQ("DBF: Unknown field type \\x00!\n", messages.text());
}

#include "dbf_record.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

dbf_owner open_table(const fixture::scratch_dir& dir, const fixture::bytes& bytes)
{
    const auto path = dir.write("t.dbf", bytes);
    dbf_owner table(dbf_init());
    EXPECT_GE(dbf_open(table.get(), path.c_str(), 'r'), 0);
    return table;
}

// The bytes of a one-field table whose single record holds `stored` as is.
fixture::bytes one_value(char type, std::uint8_t length, std::uint8_t decimals, const std::string& stored)
{
    fixture::dbf_layout t;
    t.fields = {{"V", type, length, decimals}};
    t.rows = {{""}};
    auto bytes = fixture::dbf_bytes(t);
    const std::size_t at = 32 + 32 + 1 + 1;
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
    const number_case numbers[] = {
        {"   12.50", 12.5}, {"        ", 0.0}, {"********", 0.0}, {"-1.5e2  ", -150.0}, {"  7abc  ", 7.0},
    };
    for (const auto& c : numbers) {
        const fixture::scratch_dir dir;
        const dbf_owner table = open_table(dir, one_value('N', 8, 2, c.stored));
        const dbf_record_owner record(dbf_read_next(table.get()));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.expected, record->cells[0].number) << "stored '" << c.stored << "'";
    }

    const fixture::scratch_dir dir;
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
            EXPECT_EQ(4, table->position);
        } else {
            EXPECT_EQ("DBF: Error reading record: read only 0 bytes, expected 3 bytes\n", err);
            EXPECT_EQ(3, table->position);
        }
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
    const dbf_owner table = open_table(dir, fixture::cut(whole, whole.size() - 4));
    const dbf_record_owner first(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, first);
    const fixture::message_capture messages;
    EXPECT_EQ(nullptr, dbf_read_next(table.get()));
    EXPECT_EQ("DBF: Error reading record: read only 2 bytes, expected 5 bytes\n",
              messages.text());
    EXPECT_TRUE(table->failed);
    EXPECT_EQ(-1, table->file.fd);
}

TEST(DbfRecordField, FindsTextFieldsWithoutRegardToCase)
{
    fixture::dbf_layout t;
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

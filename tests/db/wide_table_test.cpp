// Tables wider than the server's row limit or InnoDB's page under --modern:
// text columns are VARCHAR until the widest must become TEXT (with a note)
// so that the table is created, and every value arrives.
#include <gtest/gtest.h>

#include "db_client.h"

namespace {

struct wide_case {
    int fields;       // C fields
    int length;       // their length
    int text_columns; // of them made TEXT
};

void PrintTo(const wide_case& c, std::ostream* os)
{
    *os << c.fields << " fields of " << c.length;
}

class DbWideTable : public db::database_test, public ::testing::WithParamInterface<wide_case> {};

TEST_P(DbWideTable, WidestTextsBecomeTextAndEveryValueArrives)
{
    const wide_case& c = GetParam();
    fixture::dbf_layout table;
    std::vector<std::string> full;
    std::vector<std::string> blank;
    for (int i = 1; i <= c.fields; ++i) {
        table.fields.push_back({"F" + std::to_string(i), 'C', static_cast<std::uint8_t>(c.length), 0});
        // Windows 1252's euro sign: three bytes of UTF-8 each.
        full.push_back(std::string(static_cast<std::size_t>(c.length), '\x80'));
        blank.push_back("");
    }
    table.rows = {full, blank};
    scratch_.write("wide.dbf", fixture::dbf_bytes(table));
    scratch_.write("wide.cpg", fixture::text("1252"));
    const fixture::command_result converted = convert({"--modern", "-S", "-t", "t", "wide"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    // A note names the columns made TEXT, and how many there are.
    const std::string widest = c.text_columns == 1
                                   ? "the widest is TEXT: `F"
                                   : "the " + std::to_string(c.text_columns) + " widest are TEXT: `F";
    const std::string note = "Note: the text columns of `t' would pass the servers' row limit (65,535 bytes, or "
                             "8,126 on an InnoDB page); " + widest;
    EXPECT_EQ(c.text_columns > 0, converted.err.find(note) != std::string::npos) << converted.err;
    const db::client_result loaded = db::run_client(database_, converted.out);
    ASSERT_EQ(loaded.status, 0) << db::error_lines(loaded.err);

    EXPECT_EQ(value("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 't' AND DATA_TYPE = 'text'"),
              std::to_string(c.text_columns));
    EXPECT_EQ(value("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 't' AND COLUMN_TYPE = 'varchar(" + std::to_string(c.length) + ")'"),
              std::to_string(c.fields - c.text_columns));
    const std::string last = "F" + std::to_string(c.fields);
    const std::string euros = "REPEAT('E282AC', " + std::to_string(c.length) + ")";
    EXPECT_EQ(query("SELECT HEX(F1) = " + euros + ", HEX(" + last + ") = " + euros + ", F2 IS NULL, " + last +
                    " IS NULL FROM t ORDER BY id"),
              (db::rows{{"1", "1", "0", "0"}, {"NULL", "NULL", "1", "1"}}));
    EXPECT_EQ(value("SELECT SUM(LENGTH(" + last + ")) FROM t"), std::to_string(3 * c.length));
}

// 64 VARCHAR(254) columns fit the 65,535-byte row beside key and geometry;
// the 65th does not; 255 fields, dBase's most, keep 61 of them VARCHAR.
// InnoDB's page takes 31 VARCHAR(63) columns but not 32, and of 100
// VARCHAR(40) keeps 32.
INSTANTIATE_TEST_SUITE_P(Widths, DbWideTable,
                         ::testing::Values(wide_case{64, 254, 0}, wide_case{65, 254, 1}, wide_case{255, 254, 194},
                                           wide_case{31, 63, 0}, wide_case{32, 63, 1}, wide_case{100, 40, 68}),
                         [](const ::testing::TestParamInfo<wide_case>& info) {
                             return std::to_string(info.param.fields) + "FieldsOf" + std::to_string(info.param.length);
                         });

}  // namespace

#include "dbf_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

fixture::dbf_layout streets()
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 12, 0}, {"LANES", 'N', 4, 0}, {"SINCE", 'D', 8, 0}, {"OPEN", 'L', 1, 0}};
    t.rows = {{"MAIN ST", "2", "20200101", "T"},
              {"Main St", "4", "        ", "F"},
              {"MAIN STREET", "2", "20200101", "t"},
              {"", "  2", "20200101", "T"},
              {"ab", "12", "19991231", "?"}};
    t.deleted = {' ', '*', ' ', ' ', ' '};
    return t;
}

dbf_owner open_table(const fixture::scratch_dir& dir, const fixture::dbf_layout& spec)
{
    const auto path = dir.write("t.dbf", fixture::dbf_bytes(spec));
    dbf_owner table(dbf_init());
    EXPECT_GE(dbf_open(table.get(), path.c_str(), 'r'), 0);
    return table;
}

std::vector<std::int32_t> matches(const compare* cmp, const char* field, const char* value)
{
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, streets());
    const dbf_scan_owner scan(dbf_scan_init(table.get(), cmp, field, value));
    EXPECT_NE(nullptr, scan);
    std::vector<std::int32_t> found;
    if (!scan) return found;
    for (std::int32_t n; (n = dbf_scan_next(scan.get())) >= 0;) found.push_back(n);
    EXPECT_EQ(-1, scan->position);
    return found;
}

using rows = std::vector<std::int32_t>;

}  // namespace

TEST(DbfScanNext, FiltersByEachComparison)
{
    EXPECT_EQ((rows{0, 1, 2, 3, 4}), matches(nullptr, nullptr, nullptr));
    EXPECT_EQ((rows{0, 1, 2, 3, 4}), matches(&compare_all, "NAME", "x"));
    EXPECT_EQ((rows{0, 1}), matches(&compare_string_ci_eq, "name", "main st"));  // the deleted row too
    EXPECT_EQ((rows{1}), matches(&compare_string_cs_eq, "NAME", "Main St"));
    EXPECT_EQ((rows{2, 3, 4}), matches(&compare_string_ci_ne, "NAME", "main st"));
    EXPECT_EQ((rows{0, 2, 3, 4}), matches(&compare_string_cs_ne, "NAME", "Main St"));
}

TEST(DbfScanNext, ComparesTheTextAQueryMeans)
{
    // Texts lose trailing blanks; a blank text is one space.
    EXPECT_EQ((rows{}), matches(&compare_string_ci_eq, "NAME", "ab "));
    EXPECT_EQ((rows{}), matches(&compare_string_ci_eq, "NAME", ""));
    EXPECT_EQ((rows{3}), matches(&compare_string_ci_eq, "NAME", " "));
    // Numbers compare their stored text without the blanks around it.
    EXPECT_EQ((rows{0, 2, 3}), matches(&compare_string_ci_eq, "LANES", "2"));
    // Dates compare their eight characters, logicals their one.
    EXPECT_EQ((rows{1}), matches(&compare_string_ci_eq, "SINCE", "        "));
    EXPECT_EQ((rows{0, 2, 3}), matches(&compare_string_ci_eq, "OPEN", "t"));
}

TEST(DbfScanInit, RefusesAFieldTheTableLacks)
{
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, streets());
    const fixture::message_capture messages;
    const dbf_scan_owner scan(dbf_scan_init(table.get(), &compare_string_ci_eq, "colour", "red"));
    EXPECT_EQ(nullptr, scan);
    EXPECT_EQ("DBF: No field named `colour' to query\n", messages.text());
}

TEST(DbfScanReadNext, ReturnsTheMatchAndContinuesAfterIt)
{
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, streets());
    // A scan starts where the table stands.
    const dbf_record_owner skipped(dbf_read_next(table.get()));
    const dbf_scan_owner scan(dbf_scan_init(table.get(), &compare_string_ci_eq, "LANES", "2"));
    ASSERT_NE(nullptr, scan);
    const dbf_record_owner first(dbf_scan_read_next(scan.get()));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("MAIN STREET", first->cells[0].string);
    EXPECT_EQ(3, table->position);
    EXPECT_EQ(3, dbf_scan_next(scan.get()));
    EXPECT_EQ(-1, dbf_scan_next(scan.get()));
}

TEST(DbfScanUtf8, ChecksNamesAndWholeRecordsOfTextFields)
{
    struct utf8_case {
        const char* what;
        std::vector<std::string> names;          // a C field of 8 bytes, then a D field
        std::vector<std::vector<std::string>> rows;
        void (*edit)(fixture::bytes&);           // null: the table as built
        bool valid;
        bool non_ascii;
    };
    const auto no_end = [](fixture::bytes& b) { b.pop_back(); };
    const utf8_case cases[] = {
        {"ASCII", {"NAME", "DAY"}, {{"abc", "20200101"}}, nullptr, true, false},
        {"UTF-8 text", {"NAME", "DAY"}, {{"a", "20200101"}, {"Z\xC3\xBCrich", "20200101"}}, nullptr, true, true},
        {"Latin-1 text in a later record", {"NAME", "DAY"}, {{"a", "1"}, {"b", "2"}, {"Z\xFCrich", "3"}}, nullptr,
         false, true},
        {"Latin-1 field name", {"N\xC4ME", "DAY"}, {{"a", "1"}}, nullptr, false, true},
        {"UTF-8 field name", {"N\xC3\x84ME", "DAY"}, {{"a", "1"}}, nullptr, true, true},
        {"high bytes outside text fields", {"NAME", "DAY"}, {{"a", "2020\xE9\xE9\xE9\xE9"}}, nullptr, true, false},
        {"a text ends at its NUL", {"NAME", "DAY"}, {{std::string("ab\0\xE9", 4), "1"}}, nullptr, true, false},
        // The last record's flag byte: 17 bytes before the end marker.
        {"deleted records count", {"NAME", "DAY"}, {{"a", "1"}, {"Z\xFCrich", "2"}},
         [](fixture::bytes& b) { b[b.size() - 1 - 17] = std::byte{'*'}; }, false, true},
        {"past the end marker", {"NAME", "DAY"}, {{"a", "1"}},
         [](fixture::bytes& b) {
             for (const char c : std::string(" Z\xFCrich  12345678")) b.push_back(static_cast<std::byte>(c));
         },
         true, false},
        {"a cut last record", {"NAME", "DAY"}, {{"a", "1"}, {"Z\xFCrich", "2"}},
         [](fixture::bytes& b) { b.resize(b.size() - 2); }, true, false},
        {"no end marker", {"NAME", "DAY"}, {{"a", "1"}, {"Z\xFCrich", "2"}}, no_end, false, true},
    };
    for (const auto& c : cases) {
        fixture::dbf_layout t;
        t.fields = {{c.names[0], 'C', 8, 0}, {c.names[1], 'D', 8, 0}};
        t.rows = c.rows;
        fixture::bytes b = fixture::dbf_bytes(t);
        if (c.edit != nullptr) c.edit(b);
        const fixture::scratch_dir dir;
        const auto path = dir.write("t.dbf", b);
        const dbf_owner table(dbf_init());
        ASSERT_GE(dbf_open(table.get(), path.c_str(), 'r'), 0) << c.what;
        const fixture::message_capture messages;
        dbf_utf8_check check;
        check.valid = !c.valid;  // filled afresh, whatever it held
        check.non_ascii = !c.non_ascii;
        EXPECT_EQ(0, dbf_scan_utf8(table.get(), check)) << c.what;
        EXPECT_EQ(c.valid, check.valid) << c.what;
        EXPECT_EQ(c.non_ascii, check.non_ascii) << c.what;
        EXPECT_EQ("", messages.text()) << c.what;  // a cut record is the reader's to report
        EXPECT_FALSE(table->failed) << c.what;
    }
}

TEST(DbfScanUtf8, LeavesTheTableWhereItStands)
{
    const fixture::scratch_dir dir;
    fixture::dbf_layout t = streets();
    t.rows[3][0] = "Stra\xC3\x9F" "e";
    const dbf_owner table = open_table(dir, t);
    const dbf_record_owner first(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, first);
    dbf_utf8_check check;
    ASSERT_EQ(0, dbf_scan_utf8(table.get(), check));
    EXPECT_TRUE(check.valid);
    EXPECT_TRUE(check.non_ascii);
    EXPECT_EQ(1, table->position);
    EXPECT_EQ(-1, table->end_position);
    // The reads go on from record 1, to the end marker.
    std::vector<std::string> names;
    while (const dbf_record_owner record{dbf_read_next(table.get())}) names.push_back(record->cells[0].string);
    EXPECT_EQ((std::vector<std::string>{"Main St", "MAIN STREET", "Stra\xC3\x9F" "e", "ab"}), names);
    EXPECT_FALSE(table->failed);
}

TEST(DbfScanUtf8, ClosedTableGetsItsNamesChecked)
{
    const fixture::scratch_dir dir;
    fixture::dbf_layout t = streets();
    t.fields[0].name = "N\xFC";
    const dbf_owner table = open_table(dir, t);
    dbf_close(table.get());
    dbf_utf8_check check;
    EXPECT_EQ(0, dbf_scan_utf8(table.get(), check));
    EXPECT_FALSE(check.valid);
}

/*
 * Tests for scans, which filter an open table's records by comparing one named field's text with a
 * value through a compare function. dbf_scan_next returns the index of each matching record and -1
 * once the table is exhausted; dbf_scan_read_next returns the matching record itself. streets()
 * supplies five records mixing case variants of one name, blank-padded numbers, a blank date and a
 * lower-case logical, with record 1 deleted. Every matches call opens a fresh table, so each scan
 * starts from the first record.
 */
#include "dbf_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_builder.h"
#include "library_open.h"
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
    // Record 1 is deleted, yet scans still report it, as the case-insensitive name match shows.
    t.deleted = {' ', '*', ' ', ' ', ' '};
    return t;
}

using fixture::open_table;

std::vector<std::int32_t> matches(const compare* cmp, const char* field, const char* value)
{
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, fixture::dbf_bytes(streets()));
    const dbf_scan_owner scan(dbf_scan_init(table.get(), cmp, field, value));
    EXPECT_NE(nullptr, scan);
    std::vector<std::int32_t> found;
    if (!scan) return found;
    // Collects indices until the first negative return, which marks the end of the scan.
    for (std::int32_t n; (n = dbf_scan_next(scan.get())) >= 0;) found.push_back(n);
    // After the last match the scan's position is left at -1.
    EXPECT_EQ(-1, scan->position);
    return found;
}

using rows = std::vector<std::int32_t>;

}  // namespace

TEST(DbfScanNext, FiltersByEachComparison)
{
    // With no comparison, field or value, every record matches.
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
    const dbf_owner table = open_table(dir, fixture::dbf_bytes(streets()));
    const fixture::message_capture messages;
    const dbf_scan_owner scan(dbf_scan_init(table.get(), &compare_string_ci_eq, "colour", "red"));
    EXPECT_EQ(nullptr, scan);
    EXPECT_EQ("DBF: No field named `colour' to query\n", messages.text());
}

TEST(DbfScanReadNext, ReturnsTheMatchAndContinuesAfterIt)
{
    const fixture::scratch_dir dir;
    const dbf_owner table = open_table(dir, fixture::dbf_bytes(streets()));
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

/*
 * Checks that a shapefile set opened with SHAPEFILE_STORED_TABLE skips each table row flagged as
 * deleted together with the shape at the same position. The skip must behave the same when records
 * are read in order and when they come through a filtered scan. Skipped rows are counted in
 * deleted_records, with no message and no lost_records. The helpers write five points with a
 * one-column table and render each record as name, x and record number, so one list of strings
 * checks both the pairing and the numbering. A second test shows that without the flag a deleted
 * row is returned with its mark.
 */
#include "shapefile.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "compare.h"
#include "fixture_builder.h"
#include "library_open.h"
#include "message_capture.h"
#include "owners.h"
#include "shapefile_scan.h"

using namespace rirezeda;

namespace {

// Five points at x = 0, 10, ... 40 and their rows "r0" to "r4", the rows
// flagged as `deleted` says.
std::filesystem::path write_points(const fixture::scratch_dir& dir, const std::vector<char>& deleted)
{
    fixture::shp_layout shapes;
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 4, 0}};
    // A flag vector shorter than the five rows leaves the rest undeleted, as the case {'*', '*'}
    // shows by keeping r2 to r4.
    table.deleted = deleted;
    // Shape i and row i share position i, so the x in a result shows which shape a row was joined
    // to.
    for (int i = 0; i < 5; ++i) {
        shapes.shapes.push_back(fixture::point_at(10.0 * i, 1));
        table.rows.push_back({"r" + std::to_string(i)});
    }
    return dir.write_set("p", shapes, table);
}

// "rN@X" for each record: its row's NAME and its point's x.
std::string pair_text(const shapefile_record* record)
{
    // std::get throws unless the geometry is a point, which holds for every record write_points
    // makes.
    const auto& point = std::get<geometry_point>(record->geometry->body).point;
    // The number is the record's place in the file, not in the result, so gaps stay visible: flags
    // ' *' ' *' ' ' give "r0@0#0", "r2@20#2", "r4@40#4".
    return record->dbf_record->cells[0].string + "@" + std::to_string(static_cast<int>(point.x)) + "#" +
           std::to_string(record->number);
}

}  // namespace

TEST(ShapefileStoredTable, DeletedRowsAreSkippedWithTheirShapes)
{
    struct deleted_case {
        std::vector<char> deleted;
        const char* query;           // NAME value to keep; null: every record
        std::vector<std::string> pairs;
        // Counts every deleted row the pass meets, not only those near a match: the "r3" query
        // still reports 2.
        std::int64_t skipped;
    };
    const deleted_case cases[] = {
        {{}, nullptr, {"r0@0#0", "r1@10#1", "r2@20#2", "r3@30#3", "r4@40#4"}, 0},
        {{' ', '*', ' ', '*', ' '}, nullptr, {"r0@0#0", "r2@20#2", "r4@40#4"}, 2},
        {{'*', '*'}, nullptr, {"r2@20#2", "r3@30#3", "r4@40#4"}, 2},
        // Deleted rows at the end: the shapes left over are theirs, not more
        // shapes than rows.
        {{' ', ' ', ' ', '*', '*'}, nullptr, {"r0@0#0", "r1@10#1", "r2@20#2"}, 2},
        {{' ', '*', ' ', '*', ' '}, "r2", {"r2@20#2"}, 2},
        {{' ', '*', ' ', '*', ' '}, "r3", {}, 2},  // a deleted row never matches
    };
    for (const auto& c : cases) {
        const fixture::scratch_dir dir;
        const auto base = write_points(dir, c.deleted);
        // Plain reads cannot filter, so cases with a query run only through the scan.
        for (const bool through_scan : {false, true}) {
            if (!through_scan && c.query != nullptr) continue;
            const fixture::message_capture messages;
            // Each pass opens its own set, so deleted_records counts the rows of one pass only.
            const shapefile_owner set = fixture::open_set(base, SHAPEFILE_STORED_TABLE);
            const shapefile_scan_owner scan(
                through_scan ? shapefile_scan_init(set.get(), c.query != nullptr ? &compare_string_cs_eq : nullptr,
                                                   "NAME", c.query)
                             : nullptr);
            std::vector<std::string> pairs;
            for (;;) {
                const shapefile_record_owner record(through_scan ? shapefile_scan_read_next(scan.get())
                                                                 : shapefile_read_next(set.get()));
                // A null record marks the end; the owner frees each record read before it.
                if (!record) break;
                pairs.push_back(pair_text(record.get()));
            }
            EXPECT_EQ(c.pairs, pairs) << through_scan;
            // Read after the loop has reached the end, so deleted rows after the last returned
            // record are counted too.
            EXPECT_EQ(c.skipped, set->deleted_records) << through_scan;
            EXPECT_EQ("", messages.text()) << through_scan;
            EXPECT_FALSE(set->lost_records) << through_scan;
        }
    }
}

TEST(ShapefileStoredTable, WithoutTheFlagDeletedRowsAreRead)
{
    const fixture::scratch_dir dir;
    const auto base = write_points(dir, {'*'});
    const shapefile_owner set = fixture::open_set(base, 0);
    const shapefile_record_owner record(shapefile_read_next(set.get()));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("r0@0#0", pair_text(record.get()));
    // Without the flag, the row's deleted byte is kept as read and the record is still paired with
    // shape 0.
    EXPECT_EQ('*', record->dbf_record->deleted);
}

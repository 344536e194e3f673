/*
 * Runs a filtered pass over a set: the table's scan picks the next matching row number, both
 * members are moved to that number, and shapefile_read_next reads the shape and row there. Without
 * an open table every record passes straight through shapefile_read_next. When the table's scan
 * ends, the shape member is probed at the table's end so that shapes left without rows are
 * reported.
 */
#include "shapefile_scan.h"

#include <new>

#include "message.h"

namespace rirezeda {

namespace {

// The table has run out: a shape at the next record number has no row and
// would be dropped without a word.
void _check_shapes_left(shapefile* set)
{
    // A damaged table has been reported where it was found.
    if (!shapefile_has(set, SHAPEFILE_HAS_SHP) || set->dbf->end_position < 0 || set->dbf->failed) return;
    // One shape is read at the first record number the table lacks; a shape there means the .shp
    // holds more records.
    shp_record_seek(set->shp, set->dbf->end_position);
    geometry* extra = shp_read_next(set->shp);
    // A read failure at that spot also loses records, even when no shape came back.
    if (set->shp->failed) set->lost_records = true;
    if (extra == nullptr) return;
    geometry_free(extra);
    varlo_message(nullptr, "SHP file contains more records than DBF\n");
    set->lost_records = true;
}

}  // namespace

shapefile_scan* shapefile_scan_init(shapefile* set, const compare* cmp, const char* field,
                                    const char* value)
{
    auto* scan = new (std::nothrow) shapefile_scan;
    if (scan == nullptr) {
        varlo_out_of_memory("SHAPEFILE", "Couldn't allocate memory for scan\n");
        return nullptr;
    }
    scan->shapefile = set;
    scan->compare = cmp;
    // Without a table no table scan is made and dbf_scan stays null; shapefile_scan_read_next then
    // never reaches it.
    if (!shapefile_has(set, SHAPEFILE_HAS_DBF)) return scan;
    scan->dbf_scan = dbf_scan_init(set->dbf, cmp, field, value);
    if (scan->dbf_scan == nullptr) {
        delete scan;
        return nullptr;
    }
    return scan;
}

shapefile_record* shapefile_scan_read_next(shapefile_scan* scan)
{
    shapefile* set = scan->shapefile;
    if (!shapefile_has(set, SHAPEFILE_HAS_DBF)) return shapefile_read_next(set);
    const std::int32_t n = dbf_scan_next(scan->dbf_scan);
    // The table's skipped-deleted count is copied after every step, end of scan included.
    set->deleted_records = set->dbf->deleted_records;
    if (n < 0) {
        if (set->dbf->failed) set->lost_records = true;
        _check_shapes_left(set);
        return nullptr;
    }
    // Both members move to n, so the shape and the row read next share one record number.
    shapefile_record_seek(set, n);
    return shapefile_read_next(set);
}

void shapefile_scan_free(shapefile_scan* scan)
{
    if (scan == nullptr) return;
    dbf_scan_free(scan->dbf_scan);
    delete scan;
}

}  // namespace rirezeda

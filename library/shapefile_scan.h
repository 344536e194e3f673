// One pass over an open set that returns the records whose table row
// passes a filter on one field (every record without a filter). The filter
// is decided on the table alone; the shape of each accepted row is then
// read by its record number, so shape and row always belong together.
#pragma once

#include "compare.h"
#include "dbf_scan.h"
#include "shapefile.h"

namespace rirezeda {

struct shapefile_scan {
    rirezeda::shapefile* shapefile = nullptr;   // not owned
    const rirezeda::compare* compare = nullptr; // null: no filter; not owned
    rirezeda::dbf_scan* dbf_scan = nullptr;     // owned; only with the DBF member open
};

// Returns a new scan, or null after a message (no memory, or the table's
// scan refused the filter). Released with shapefile_scan_free, before the set.
shapefile_scan* shapefile_scan_init(shapefile* set, const compare* cmp, const char* field,
                                    const char* value);

// Returns the next accepted record, owned by the caller, or null when the
// pass is over or failed.
shapefile_record* shapefile_scan_read_next(shapefile_scan* scan);

void shapefile_scan_free(shapefile_scan* scan);

}  // namespace rirezeda

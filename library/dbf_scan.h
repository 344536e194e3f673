// A filtered pass over a table's records: each step reads records onward
// from where the table stands and yields the number of the next one whose
// key field passes the comparison (every record when there is none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "compare.h"
#include "dbf.h"
#include "dbf_record.h"

namespace rirezeda {

struct dbf_scan {
    dbf* table = nullptr;              // not owned
    const rirezeda::compare* compare = nullptr;  // null: every record matches; not owned
    std::string field;                 // key field name (empty without filter)
    std::string value;                 // text compared with
    const dbf_field* key = nullptr;    // the key field in the table
    std::size_t key_offset = 0;        // bytes from the first field to the key
    std::int32_t position = -1;        // last matching record; -1 before and after
};

// Returns a new scan, or null after a message: when memory runs out, or when
// a comparison is given and the table has no field named `field`. Released
// with dbf_scan_free, before the table.
dbf_scan* dbf_scan_init(dbf* table, const compare* cmp, const char* field, const char* value);

// Returns the number (from 0) of the next matching record, or -1 when the
// records are exhausted or a read failed. A matching record's row is only
// tested: positioning and decoding it is the caller's.
std::int32_t dbf_scan_next(dbf_scan* scan);

// Returns the next matching record decoded, or null; owned by the caller.
dbf_record* dbf_scan_read_next(dbf_scan* scan);

// Releases the scan; nothing for null.
void dbf_scan_free(dbf_scan* scan);

}  // namespace rirezeda

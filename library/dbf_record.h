// Reading and decoding the records of an opened table, one at a time, into
// typed cells. Decoded records own their texts, so the table's record buffer
// is reused by the next read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbf.h"

namespace rirezeda {

struct dbf_cell {
    const dbf_field* field = nullptr;  // lives in the table's fields
    std::string string;                // C and D fields; F and N: the stored text, blanks removed
    double number = 0.0;               // F and N fields
    char logical = '\0';               // L fields: the stored byte
};

struct dbf_record {
    const dbf* table = nullptr;   // the table read from; not owned
    std::vector<dbf_cell> cells;  // one per field, in field order
    char deleted = ' ';           // the flag byte as stored
};

// Returns the next record, or null at the end of the data (the 0x1A end
// marker, silently; under DBF_STORED_LAYOUT the header's record count,
// whatever follows, with a message when a byte other than the end marker
// does) or on a failure (after a message). Under DBF_STORED_LAYOUT deleted
// records are skipped and counted in the table's `deleted_records`. The
// record belongs to the caller: release it with dbf_record_free before the
// table.
dbf_record* dbf_read_next(dbf* table);

// Returns the text of the first field named `name` (ASCII case ignored): the
// cell's own string for C and D fields, valid as long as the record. Null
// for F, N and L fields and for a name of no field.
const char* dbf_record_field(const dbf_record* record, const char* name);

// Releases a record; nothing for null.
void dbf_record_free(dbf_record* record);

// Reads the raw bytes of the next record (`record_size` bytes) into the
// table's buffer, with the end-marker, short-read and deleted-record
// handling of dbf_read_next; `position` then numbers the record read. Returns 1 when a
// record was read, 0 at the end of the data or on a failure.
int dbf_read_raw(dbf* table);

// The text of a field from its `width` stored bytes: C up to its first NUL
// with trailing blanks removed (a field of blanks keeps one), D its 8
// characters up to a NUL, F and N the stored text up to a NUL with blanks
// removed on both sides, L its one character.
std::string dbf_field_text(const dbf_field* field, const char* bytes);

}  // namespace rirezeda

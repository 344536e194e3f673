// A dBase III attribute table (the .dbf member of a shapefile set): the
// table handle, its header and field descriptors, and positioning on a
// record by number. Records are decoded by dbf_record.h, scanned by
// dbf_scan.h. The library only reads tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "buffered_file.h"

namespace rirezeda {

constexpr int DBF_HEADER_SIZE = 32;
constexpr int DBF_DESCRIPTOR_SIZE = 32;

// Table flag (dbf::flags): read the table as its header stores it. The
// field descriptors end at the 0x0D terminator, whatever fills the header
// after it; a record takes the header's record length when that covers the
// fields (bytes past them are skipped); records flagged deleted ('*') are
// skipped and counted; the header's record count ends the table, and what
// follows the last counted record is no record (the end marker, or any
// other bytes, which a message says were ignored). Without it, the table is
// read as the default output always read it.
constexpr std::int32_t DBF_STORED_LAYOUT = 0x0001;

struct dbf_field {
    char name[11];            // up to 10 name bytes, NUL-terminated
    std::int32_t type;        // type letter: C, D, F, L or N in an opened table
    std::uint8_t length;      // declared length (shown in the schema)
    std::uint8_t decimals;
    std::uint8_t width;       // bytes the field takes in a record
    char format[13];          // printf format of the value: %s, %8s, %.Nf, %c
};

struct dbf {
    std::array<std::uint8_t, DBF_HEADER_SIZE> header{};  // main header as read
    std::uint8_t version = 0;
    std::uint8_t language_driver = 0;  // header byte 29: the code page's dBase ID; 0 declares none
    std::int32_t numfields = 0;      // (header length - 33) / 32; may be -1
    std::vector<dbf_field> fields;   // decoded descriptors, in file order
    std::int32_t records = 0;        // record count stored in the header
    std::int32_t record_length = 0;  // sum of the field widths, flag excluded
    std::int32_t record_size = 1;    // bytes a record takes in the file, flag included
    std::vector<char> buffer;        // one raw record: flag, fields, any bytes past them, NUL
    buffered_file file;              // file.fd is -1 when no file is open
    std::string filename;
    std::int32_t flags = 0;          // DBF_STORED_LAYOUT, set before dbf_open
    char mode = '\0';
    std::int32_t position = -1;      // record number the next read returns
    std::int32_t end_position = -1;  // record number where the data ended; -1 before
    bool failed = false;             // a read lost records (cut short, I/O error)
    std::int64_t deleted_records = 0;  // deleted records skipped (DBF_STORED_LAYOUT only)
};

// Returns a new table without a file, or null when memory runs out (no
// message). Released with dbf_free.
dbf* dbf_init();

// Opens `path` and reads its header and field descriptors; the table then
// stands at record 0. Returns the descriptor (>= 0); -1 when the file cannot
// be opened; -2 when the header or a descriptor is refused. A message was
// printed on failure.
int dbf_open(dbf* table, const char* path, char mode);

// Closes the file; returns close(2)'s result, -1 when no file is open.
int dbf_close(dbf* table);

// Releases the table without closing it; nothing for null.
void dbf_free(dbf* table);

// Moves to a byte offset; returns it, or -1. `position` is not changed.
std::int64_t dbf_seek(dbf* table, std::int64_t offset);

// Moves to record n (from 0) using the record size that reading uses
// (`record_size`: the flag byte plus the field widths, or the header's
// record length under DBF_STORED_LAYOUT), so seeking and reading agree even
// where the header's record-length word does not. Sets `position` to n and
// returns the byte offset, or -1.
std::int64_t dbf_record_seek(dbf* table, std::int32_t n);

// dbf_record_seek to record 0.
std::int64_t dbf_rewind(dbf* table);

// The header length stored at bytes 8 and 9: where record 0 starts.
std::int64_t dbf_header_length(const dbf* table);

// Returns the field named `name` (ASCII case ignored), or null.
const dbf_field* dbf_find_field(const dbf* table, const char* name);

}  // namespace rirezeda

// The .shx index of a shapefile set: after the main header, one 8-byte entry
// per shape record giving, in big-endian 16-bit words, where the record's
// header lies in the .shp file and how long its content is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "buffered_file.h"
#include "sh_header.h"

namespace rirezeda {

constexpr int SHX_ENTRY_SIZE = 8;

struct shx_record {
    std::int64_t offset = 0;  // bytes: where the record header starts in the .shp
    std::int64_t length = 0;  // bytes of content, record header excluded
};

struct shx {
    std::unique_ptr<sh_header> header;  // null until opened
    buffered_file file;                 // file.fd is -1 when no file is open
    std::string filename;
    char mode = '\0';
    std::uint32_t flags = 0;            // the set's flag word; shown by the dump
    std::int32_t position = 0;          // entry number the next read returns
    std::int32_t records = 0;           // never computed; stays 0
    bool failed = false;                // an entry was cut short or unreadable
};

// Returns a new index reader, or null when memory runs out (no message).
shx* shx_init(std::uint32_t flags);

// Opens the index for reading (mode 'r') and reads its header. Returns the
// descriptor; -1 when the file cannot be opened, -2 when the header is cut
// short, -254 for mode 'w' (unsupported, silent), -255 for other modes.
int shx_open(shx* index, const char* path, char mode);

// Returns the entry at the current position, owned by the caller, or null:
// silently at the end of the index, after "Oops!" for a cut entry.
shx_record* shx_read_next(shx* index);

// What one read of an index tells before the shapes are read.
struct shx_survey {
    std::int64_t entries = 0;          // whole entries read
    std::int32_t largest_record = -1;  // the record (from 0) of the longest content; -1 without entries
    std::int64_t largest_length = 0;   // its content length in bytes
    std::int64_t records_end = -1;     // bytes: where the last record ends, when each record starts where the
                                       // one before it ends (the first at byte 100); -1 when they do not
};

// Reads every entry silently (a cut last entry ends the read) into
// `survey`, for the caller to size what it writes before reading the
// shapes, and rewinds. False when the index is not open.
bool shx_survey_read(shx* index, shx_survey& survey);

// The entries the opened index's header announces: whole 8-byte entries in
// its file length (16-bit words) after the 100-byte header, a partial last
// entry not counted. Returns -1 when the index has no header (never opened,
// or refused) or its length is shorter than the header, negative included.
// The count is the header's word, not the file's size; no message.
std::int64_t shx_entry_count(const shx* index);

std::int64_t shx_seek(shx* index, std::int64_t offset);

// Positions before entry n; returns the byte offset, or -1.
std::int64_t shx_record_seek(shx* index, std::int32_t n);

std::int64_t shx_rewind(shx* index);

// Closes the file; returns close(2)'s result, or 0 when it was never opened.
int shx_close(shx* index);

// Releases the reader without closing it; nothing for null.
void shx_free(shx* index);

void shx_record_free(shx_record* entry);

void shx_dump(const shx* index);
void shx_record_dump(const shx_record* entry);

}  // namespace rirezeda

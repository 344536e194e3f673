#include "dbf_scan.h"

#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "buffered_file.h"
#include "message.h"
#include "utf8.h"

namespace rirezeda {

dbf_scan* dbf_scan_init(dbf* table, const compare* cmp, const char* field, const char* value)
{
    auto* scan = new (std::nothrow) dbf_scan;
    try {
        if (scan == nullptr) throw std::bad_alloc();
        scan->table = table;
        scan->compare = cmp;
        if (field != nullptr) scan->field = field;
        if (value != nullptr) scan->value = value;
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("DBF", "Can't allocate memory for scan\n");
        delete scan;
        return nullptr;
    }
    if (cmp != nullptr) {
        // A filter on a field the table lacks would match nothing, or
        // everything, without a word: refuse it before any record is read.
        scan->key = dbf_find_field(table, scan->field.c_str());
        if (scan->key == nullptr) {
            varlo_message("DBF", "No field named `%s' to query\n", scan->field.c_str());
            delete scan;
            return nullptr;
        }
        for (const dbf_field& f : table->fields) {
            if (&f == scan->key) break;
            scan->key_offset += f.width;
        }
    }
    return scan;
}

std::int32_t dbf_scan_next(dbf_scan* scan)
{
    dbf* table = scan->table;
    while (dbf_read_raw(table) != 0) {
        // Only the key field is decoded to test a row; unfiltered rows are
        // not decoded at all here, since the caller reads the match again.
        bool match = true;
        if (scan->compare != nullptr) {
            const std::string text = dbf_field_text(scan->key, table->buffer.data() + 1 + scan->key_offset);
            match = scan->compare->func(text.c_str(), scan->value.c_str()) != 0;
        }
        if (match) {
            scan->position = table->position;
            ++table->position;
            return scan->position;
        }
        ++table->position;
    }
    scan->position = -1;
    return -1;
}

dbf_record* dbf_scan_read_next(dbf_scan* scan)
{
    const std::int32_t n = dbf_scan_next(scan);
    if (n < 0) return nullptr;
    dbf_record_seek(scan->table, n);
    return dbf_read_next(scan->table);
}

void dbf_scan_free(dbf_scan* scan)
{
    delete scan;
}

namespace {

// Folds one text into the check; false once a text is not UTF-8.
bool _dbf_check_utf8(dbf_utf8_check& check, std::string_view bytes)
{
    if (!utf8_any_non_ascii(bytes)) return true;
    check.non_ascii = true;
    check.valid = utf8_valid(bytes);
    return check.valid;
}

}  // namespace

int dbf_scan_utf8(const dbf* table, dbf_utf8_check& check)
{
    check = {};
    for (const dbf_field& field : table->fields) {
        if (!_dbf_check_utf8(check, std::string_view(field.name, ::strnlen(field.name, sizeof field.name)))) {
            return 0;
        }
    }
    if (table->file.fd < 0) return 0;
    try {
        // A second window on the same descriptor: every refill seeks to its
        // own offset, so neither window moves the other. The descriptor is
        // the table's and is not closed here.
        buffered_file file;
        buffered_file_attach(file, table->file.fd);
        buffered_file_seek(file, dbf_header_length(table));
        std::vector<char> record(static_cast<std::size_t>(table->record_length) + 1);
        const auto into = std::as_writable_bytes(std::span(record));
        // The flag byte 0x1A is the end marker, as in dbf_read_raw.
        while (buffered_file_read(file, into) == static_cast<std::int64_t>(into.size()) && record[0] != 0x1A) {
            const char* cursor = record.data() + 1;
            for (const dbf_field& field : table->fields) {
                // Up to a NUL: trailing blanks are ASCII and change nothing.
                if (field.type == 'C' &&
                    !_dbf_check_utf8(check, std::string_view(cursor, ::strnlen(cursor, field.width)))) {
                    return 0;
                }
                cursor += field.width;
            }
        }
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("DBF", "Out of memory!\n");
        return -1;
    }
    return 0;
}

}  // namespace rirezeda

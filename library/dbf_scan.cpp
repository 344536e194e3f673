#include "dbf_scan.h"

#include <new>
#include <string>

#include "message.h"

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

}  // namespace rirezeda

// The DBF reader on one input taken as a whole table: open it, read every
// record and look at each cell, then scan again from the start with a query
// on one of its fields, as the command's -q does. The input's last byte
// picks the key field and whether the query can match.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf.h"
#include "dbf_record.h"
#include "dbf_scan.h"
#include "compare.h"
#include "fuzz_support.h"

using namespace rirezeda;

namespace {

// Every record a table can hold fits in a 64 KiB input many times over; the
// cap only stops a reader that would never reach the end.
constexpr int MAX_RECORDS = 1 << 20;

void look_at(const dbf_record* record, std::size_t& sink)
{
    for (const dbf_cell& cell : record->cells) {
        sink += cell.string.size() + static_cast<std::size_t>(cell.logical);
        if (cell.number != 0.0) ++sink;
        const char* text = dbf_record_field(record, cell.field->name);
        if (text != nullptr) sink += std::string(text).size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_input("input.dbf", data, size);
    const std::uint8_t selector = size > 0 ? data[size - 1] : 0;

    const int free_descriptor = fuzz::lowest_free_descriptor();
    dbf* table = dbf_init();
    if (dbf_open(table, path.c_str(), 'r') < 0) {
        // A refused table is left without a file: nothing to close.
        dbf_free(table);
        if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
        return 0;
    }

    std::size_t sink = 0;
    std::string key;
    std::string value;
    int count = 0;
    for (dbf_record* record; count < MAX_RECORDS && (record = dbf_read_next(table)) != nullptr; ++count) {
        look_at(record, sink);
        if (count == 0 && !table->fields.empty()) {
            const dbf_field& field = table->fields[selector % table->fields.size()];
            key = field.name;
            value = dbf_field_text(&field, table->buffer.data() + 1 + [&] {
                std::size_t offset = 0;
                for (const dbf_field& f : table->fields) {
                    if (&f == &field) break;
                    offset += f.width;
                }
                return offset;
            }());
            if ((selector & 0x80) != 0) value.clear();
        }
        dbf_record_free(record);
    }
    if (count == MAX_RECORDS) __builtin_trap();  // the reader never reached the end

    // A filtered scan from the start, then an unfiltered one.
    dbf_rewind(table);
    if (dbf_scan* scan = dbf_scan_init(table, &compare_string_ci_eq, key.c_str(), value.c_str())) {
        int matches = 0;
        for (dbf_record* record; matches < MAX_RECORDS && (record = dbf_scan_read_next(scan)) != nullptr;
             ++matches) {
            look_at(record, sink);
            dbf_record_free(record);
        }
        if (matches == MAX_RECORDS) __builtin_trap();
        dbf_scan_free(scan);
    }
    dbf_rewind(table);
    if (dbf_scan* scan = dbf_scan_init(table, nullptr, nullptr, nullptr)) {
        int rows = 0;
        while (rows < MAX_RECORDS && dbf_scan_next(scan) >= 0) ++rows;
        if (rows == MAX_RECORDS) __builtin_trap();
        dbf_scan_free(scan);
    }

    // A seek into the middle and past the end.
    dbf_record_seek(table, count / 2);
    dbf_record_free(dbf_read_next(table));
    dbf_record_seek(table, count + 1);
    dbf_record_free(dbf_read_next(table));

    dbf_close(table);
    dbf_free(table);
    if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
    volatile std::size_t keep = sink;
    (void)keep;
    return 0;
}

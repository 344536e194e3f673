#include "dbf_record.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "message.h"
#include "varlo.h"

namespace rirezeda {

namespace {

constexpr char END_MARKER = 0x1A;
constexpr char DELETED = '*';  // the flag byte of a deleted record

std::string_view _stored_text(const char* bytes, std::size_t width)
{
    return {bytes, ::strnlen(bytes, width)};
}

bool _is_blank(char c)
{
    return c == ' ';
}

// A number as atof reads it from the stored bytes (which need not hold a NUL).
double _dbf_number(const char* bytes, std::size_t width)
{
    char text[256];
    const std::size_t length = std::min(width, sizeof text - 1);
    std::memcpy(text, bytes, length);
    text[length] = '\0';
    return std::strtod(text, nullptr);
}

}  // namespace

std::string dbf_field_text(const dbf_field* field, const char* bytes)
{
    const std::size_t width = field->width;
    switch (field->type) {
    case 'C': {
        std::string_view text = _stored_text(bytes, width);
        // Trimming runs back from the end of the field: it stops at a NUL,
        // so only a text that fills its field loses trailing blanks, and the
        // first character always stays.
        if (text.size() == width && width > 1) {
            while (text.size() > 1 && _is_blank(text.back())) text.remove_suffix(1);
        }
        return std::string(text);
    }
    case 'D':
        return std::string(_stored_text(bytes, width));
    case 'F':
    case 'N': {
        std::string_view text = _stored_text(bytes, width);
        while (!text.empty() && _is_blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && _is_blank(text.back())) text.remove_suffix(1);
        return std::string(text);
    }
    default:
        return std::string(1, bytes[0]);
    }
}

int dbf_read_raw(dbf* table)
{
    const bool stored = (table->flags & DBF_STORED_LAYOUT) != 0;
    const std::int64_t wanted = table->record_size;
    const std::int64_t counted = static_cast<std::uint32_t>(table->records);  // stored unsigned
    for (;;) {
        // The header's count ends the table: what follows the last counted
        // record (the end marker, or a byte some writer left in its place)
        // is no record.
        if (stored && table->position >= counted) {
            if (table->end_position != table->position) {
                table->end_position = table->position;
                std::byte next{};
                if (buffered_file_read(table->file, std::span(&next, 1)) == 1 &&
                    std::to_integer<char>(next) != END_MARKER) {
                    varlo_message("DBF",
                                  "The header counts %lld records; the bytes after them are no record and "
                                  "were ignored\n",
                                  static_cast<long long>(counted));
                }
            }
            return 0;
        }
        const std::int64_t got = buffered_file_read(
            table->file, std::as_writable_bytes(std::span(table->buffer.data(), static_cast<std::size_t>(wanted))));
        // The end marker stands where a flag byte would: a live record starts
        // with a blank and a deleted one with '*', never with 0x1A. Testing
        // the flag, not the count, keeps a table of one-byte records (no
        // fields) from reading its end marker as one more row.
        if (got >= 1 && table->buffer[0] == END_MARKER) {
            table->end_position = table->position;
            ++table->position;
            return 0;
        }
        if (got == wanted) {
            if (!stored || table->buffer[0] != DELETED) return 1;
            ++table->deleted_records;
            ++table->position;
            continue;
        }
        varlo_message("DBF", "Error reading record: read only %i bytes, expected %i bytes\n",
                      static_cast<int>(got), static_cast<int>(wanted));
        // A file that ends cleanly after its last record only lacks the end
        // marker; anything else has lost at least part of a record.
        if (got != 0) table->failed = true;
        table->end_position = table->position;
        buffered_file_close(table->file);
        return 0;
    }
}

dbf_record* dbf_read_next(dbf* table)
{
    if (dbf_read_raw(table) == 0) return nullptr;
    auto* record = new (std::nothrow) dbf_record;
    try {
        if (record == nullptr) throw std::bad_alloc();
        record->table = table;
        record->deleted = table->buffer[0];
        record->cells.resize(table->fields.size());
        const char* cursor = table->buffer.data() + 1;
        for (std::size_t i = 0; i < table->fields.size(); ++i) {
            const dbf_field& field = table->fields[i];
            dbf_cell& cell = record->cells[i];
            cell.field = &field;
            switch (field.type) {
            case 'C':
            case 'D':
                cell.string = dbf_field_text(&field, cursor);
                break;
            case 'F':
            case 'N':
                cell.number = _dbf_number(cursor, field.width);
                cell.string = dbf_field_text(&field, cursor);
                break;
            default:
                cell.logical = cursor[0];
                break;
            }
            cursor += field.width;
        }
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("DBF", "Out of memory!\n");
        table->failed = true;  // the record is lost
        delete record;
        return nullptr;
    }
    ++table->position;
    return record;
}

const char* dbf_record_field(const dbf_record* record, const char* name)
{
    for (const dbf_cell& cell : record->cells) {
        if (::strcasecmp(cell.field->name, name) != 0) continue;
        if (cell.field->type == 'C' || cell.field->type == 'D') return cell.string.c_str();
        return nullptr;
    }
    return nullptr;
}

void dbf_record_free(dbf_record* record)
{
    delete record;
}

}  // namespace rirezeda

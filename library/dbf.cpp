#include "dbf.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "message.h"
#include "varlo.h"

namespace rirezeda {

namespace {

constexpr std::size_t LANGUAGE_DRIVER_AT = 29;
constexpr std::uint8_t DBF_TERMINATOR = 0x0D;  // ends the field descriptors

std::int64_t _read(dbf* table, void* into, std::size_t count)
{
    return buffered_file_read(table->file, std::span(static_cast<std::byte*>(into), count));
}

// Decodes one 32-byte descriptor; 0, or -4 after a message for a refused type.
int _dbf_decode_field(dbf_field& field, const std::uint8_t* bytes)
{
    std::size_t name_length = 0;
    while (name_length < 10 && bytes[name_length] != 0) ++name_length;
    std::memcpy(field.name, bytes, name_length);
    std::memset(field.name + name_length, 0, sizeof field.name - name_length);
    field.type = static_cast<std::int8_t>(bytes[11]);
    field.length = bytes[16];
    field.decimals = bytes[17];
    std::memset(field.format, 0, sizeof field.format);
    switch (field.type) {
    case 'C':
        field.width = field.length;
        std::memcpy(field.format, "%s", 2);
        return 0;
    case 'D':
        field.width = 8;
        std::memcpy(field.format, "%8s", 3);
        return 0;
    case 'F':
    case 'N':
        field.width = field.length;
        std::snprintf(field.format, sizeof field.format, "%%.%if", field.decimals);
        return 0;
    case 'L':
        field.width = 1;
        std::memcpy(field.format, "%c", 2);
        return 0;
    case 'G':
    case 'M':
    case 'P':
        varlo_message("DBF", "Unsupported field type %c!  Please ask for support from the author!\n",
                      static_cast<char>(field.type));
        return -4;
    default:
        varlo_message("DBF", "Unknown field type %s!\n",
                      varlo_escape(std::string(1, static_cast<char>(field.type))).c_str());
        return -4;
    }
}

int _dbf_read_header(dbf* table)
{
    buffered_file_seek(table->file, 0);
    const std::int64_t got = _read(table, table->header.data(), table->header.size());
    if (got != DBF_HEADER_SIZE) {
        varlo_message("DBF", "Error reading header: read only %i bytes, expected %i bytes\n",
                      static_cast<int>(got), DBF_HEADER_SIZE);
        return -2;
    }
    const std::span<const std::byte> header = std::as_bytes(std::span(table->header));
    const std::int32_t header_length = varlo_le<std::uint16_t>(header, 8);
    table->numfields = (header_length - 33) / DBF_DESCRIPTOR_SIZE;
    table->version = table->header[0];
    table->language_driver = table->header[LANGUAGE_DRIVER_AT];
    table->records = static_cast<std::int32_t>(varlo_le<std::uint32_t>(header, 4));
    table->record_length = 0;
    table->deleted_records = 0;
    if (table->version != 0x03) {
        varlo_message("DBF", "Unsupported dBase file version 0x%02x\n", table->version);
        return -3;
    }
    // Records start at the header length: a shorter one than the main
    // header and its terminator would read the header itself as rows.
    if (header_length < DBF_HEADER_SIZE + 1) {
        varlo_message("DBF", "Header length %i is shorter than a header without fields (%i bytes)\n",
                      header_length, DBF_HEADER_SIZE + 1);
        return -3;
    }
    try {
        table->fields.reserve(static_cast<std::size_t>(std::max(table->numfields, 0)));
        const bool stored = (table->flags & DBF_STORED_LAYOUT) != 0;
        for (std::int32_t i = 0; i < table->numfields; ++i) {
            std::uint8_t descriptor[DBF_DESCRIPTOR_SIZE];
            const std::int64_t count = _read(table, descriptor, sizeof descriptor);
            // Writers may pad the header past the terminator (a backlink,
            // reserved room): the descriptors end where it stands.
            if (stored && count >= 1 && descriptor[0] == DBF_TERMINATOR) {
                table->numfields = i;
                break;
            }
            if (count != DBF_DESCRIPTOR_SIZE) {
                varlo_message("DBF", "Error reading field!\n");
                return -3;
            }
            dbf_field& field = table->fields.emplace_back();
            if (const int refused = _dbf_decode_field(field, descriptor); refused != 0) return refused;
            table->record_length += field.width;
        }
        table->record_size = table->record_length + 1;
        // The header's record length places the records; one shorter than
        // the fields would make them overlap, and reading keeps their sum.
        const std::int32_t stored_size = varlo_le<std::uint16_t>(header, 10);
        if (stored && stored_size > table->record_size) table->record_size = stored_size;
        table->buffer.assign(static_cast<std::size_t>(table->record_size) + 1, '\0');
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("DBF", "Out of memory!\n");
        return -5;
    }
    return 0;
}

}  // namespace

dbf* dbf_init()
{
    return new (std::nothrow) dbf;
}

int dbf_open(dbf* table, const char* path, char mode)
{
    try {
        table->mode = mode;
        table->filename = path;
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory("DBF", "Out of memory!\n");
        return -1;
    }
    if (buffered_file_open(table->file, path) < 0) {
        const int error = errno;
        varlo_message(nullptr, "Error opening DBF file: %i: %s\n", error, std::strerror(error));
        return -1;
    }
    if (_dbf_read_header(table) != 0) {
        // A refused table keeps no descriptor: whatever the reason, the
        // caller gets it back without a file, as after a failed open.
        buffered_file_close(table->file);
        return -2;
    }
    dbf_rewind(table);
    return table->file.fd;
}

int dbf_close(dbf* table)
{
    return buffered_file_close(table->file);
}

void dbf_free(dbf* table)
{
    delete table;
}

std::int64_t dbf_seek(dbf* table, std::int64_t offset)
{
    return buffered_file_seek(table->file, offset);
}

std::int64_t dbf_header_length(const dbf* table)
{
    return varlo_le<std::uint16_t>(std::as_bytes(std::span(table->header)), 8);
}

std::int64_t dbf_record_seek(dbf* table, std::int32_t n)
{
    // The size that reading uses, not the header's record-length word: the
    // two disagree in damaged files, and only this one keeps seeks and reads
    // on the same bytes.
    const std::int64_t record_size = table->record_size;
    const std::int64_t offset = dbf_header_length(table) + static_cast<std::int64_t>(n) * record_size;
    table->position = n;
    return dbf_seek(table, offset);
}

std::int64_t dbf_rewind(dbf* table)
{
    return dbf_record_seek(table, 0);
}

const dbf_field* dbf_find_field(const dbf* table, const char* name)
{
    for (const dbf_field& field : table->fields) {
        if (::strcasecmp(field.name, name) == 0) return &field;
    }
    return nullptr;
}

}  // namespace rirezeda

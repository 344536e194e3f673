/*
 * Surveys a table in one raw pass before conversion. The pass is bounded by the whole records the
 * file's size allows (and, under DBF_STORED_LAYOUT, by the header's count). It reads each record's
 * bytes without decoding the record, hands C texts holding a byte of 0x80 or more to the visitor,
 * and widens the per-field digit counts of N and F fields through dbf_survey_number. On success
 * the flags and end position are put back and the table is rewound.
 */
#include "dbf_survey.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "dbf_record.h"
#include "decimal_text.h"
#include "message.h"

namespace rirezeda {

namespace {

// The records the file holds whole from the header on.
std::int64_t _whole_records(const dbf* table)
{
    // A closed descriptor or a failing fstat counts as no records, so the pass reads nothing.
    // Example: a size of 1000, a header of 200 and records of 64 give 800 / 64 = 12; the last 32
    // bytes are no record.
    struct stat status {};
    if (table->file.fd < 0 || ::fstat(table->file.fd, &status) != 0) return 0;
    const std::int64_t data = static_cast<std::int64_t>(status.st_size) - dbf_header_length(table);
    if (table->record_size <= 0 || data <= 0) return 0;
    return data / table->record_size;
}

bool _past_ascii(std::string_view bytes)
{
    // The cast is needed because plain char may be signed, and then bytes past ASCII would compare
    // as negative.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

void dbf_survey_number(std::string_view text, dbf_number_digits& digits)
{
    // Empty or asterisk-only texts are not counted in `values` and leave the widths alone.
    if (decimal_text_missing(text)) return;
    ++digits.values;
    decimal_text number;
    if (!decimal_text_parse(text, number)) {
        digits.not_plain = true;
        return;
    }
    if (number.has_exponent) {
        digits.exponent = true;
        return;
    }
    // Example: "-007.50" gives 1 integer digit and 2 fraction digits, since the trailing zero
    // counts.
    digits.integer = std::max(digits.integer, static_cast<std::int32_t>(decimal_text_integer_digits(number)));
    digits.fraction = std::max(digits.fraction, static_cast<std::int32_t>(number.fraction.size()));
}

int dbf_survey_run(dbf* table, dbf_survey& survey, const dbf_text_visitor& visit)
{
    const std::int32_t saved_flags = table->flags;
    try {
        survey.numbers.assign(table->fields.size(), dbf_number_digits{});
        survey.records = 0;
        const std::int32_t saved_end = table->end_position;
        // Deleted records are skipped here rather than by the read, which
        // would read on past them into a record the file does not hold whole.
        const bool skip_deleted = (table->flags & DBF_STORED_LAYOUT) != 0;
        // The stored layout ends the table at the header's count (unsigned).
        const std::int64_t whole =
            skip_deleted
                ? std::min<std::int64_t>(_whole_records(table), static_cast<std::uint32_t>(table->records))
                : _whole_records(table);
        // With the flag cleared, the read neither skips deleted records nor stops at the header
        // count; `whole` and the '*' test below take over both.
        table->flags &= ~DBF_STORED_LAYOUT;
        dbf_rewind(table);
        std::string text;
        for (std::int64_t n = 0; n < whole; ++n) {
            if (dbf_read_raw(table) == 0) break;
            // dbf_read_raw only numbers the record it read, so the pass advances the position
            // itself, as dbf_scan_next does.
            ++table->position;
            if (skip_deleted && table->buffer[0] == '*') continue;
            ++survey.records;
            // Byte 0 is the deletion flag; the fields follow in table order, and the cursor moves
            // by each field's width.
            const char* cursor = table->buffer.data() + 1;
            for (std::size_t i = 0; i < table->fields.size(); ++i) {
                const dbf_field& field = table->fields[i];
                if (field.type == 'C' && visit) {
                    // The stored bytes need not end in a NUL, so strnlen stops at the field's
                    // width.
                    const std::string_view bytes(cursor, ::strnlen(cursor, field.width));
                    if (_past_ascii(bytes)) visit(field, bytes);
                } else if (field.type == 'N' || field.type == 'F') {
                    text = dbf_field_text(&field, cursor);
                    dbf_survey_number(text, survey.numbers[i]);
                }
                cursor += field.width;
            }
        }
        table->flags = saved_flags;
        dbf_rewind(table);
        table->end_position = saved_end;
    } catch (const std::bad_alloc&) {
        // When memory runs out only the flags are restored; the table stays wherever the pass
        // stopped.
        table->flags = saved_flags;
        varlo_out_of_memory("DBF", "Out of memory!\n");
        return -1;
    }
    return 0;
}

}  // namespace rirezeda

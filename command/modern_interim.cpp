// Stand-ins for the --modern support modules (encodings, SRID, typed values,
// progress line) until their own implementations are built: UTF-8 texts,
// no SRID, values checked only for blanks, no progress line. CMake compiles
// this file only while command/modern_values.cpp is absent.
#include <optional>
#include <string>

#include "modern_values.h"
#include "progress.h"
#include "srid.h"
#include "text_encoding.h"

// The shapefile is not looked at: the encoding is the option as given, or UTF-8 without one, and
// the second member is left empty.
std::optional<encoding_choice> encoding_choose(rirezeda::shapefile*, const std::optional<std::string>& option)
{
    return encoding_choice{option.value_or("UTF-8"), ""};
}

text_decoder::~text_decoder() = default;

bool text_decoder::open(const std::string&)
{
    return true;
}

// Bytes pass through unchanged and success is always reported, so modern_values_of never shows a
// bad-text warning with this decoder.
bool text_decoder::to_utf8(std::string_view bytes, std::string& out)
{
    out.append(bytes);
    return true;
}

// Whatever the .prj text holds, the result is a value-initialised srid_choice.
srid_choice srid_from_prj(const std::string&)
{
    return {};
}

std::string modern_column_type(const rirezeda::dbf_field& field, bool as_text)
{
    switch (field.type) {
    case 'C':
        // A C field becomes CHAR of its length; TEXT only when asked, which
        // modern_append_create_table does not do here because modern_text_columns marks no column.
        return as_text ? "TEXT" : "CHAR(" + std::to_string(field.length) + ")";
    case 'D':
        return "DATE";
    case 'L':
        return "BOOLEAN";
    case 'N':
        if (field.decimals == 0) {
            // Without decimals the length picks the type with no upper cap: length 9 gives INT, 18
            // gives BIGINT, 20 gives DECIMAL(20,0).
            return field.length <= 9    ? "INT"
                   : field.length <= 18 ? "BIGINT"
                                        : "DECIMAL(" + std::to_string(field.length) + ",0)";
        }
        return "DOUBLE";
    default:
        return "DOUBLE";
    }
}

std::vector<bool> modern_text_columns(std::span<const rirezeda::dbf_field> fields)
{
    // Every column stays in its own type, so no note of TEXT columns is ever shown.
    return std::vector<bool>(fields.size(), false);
}

cell_state modern_cell(const rirezeda::dbf_field& field, std::string_view stored, std::string& out)
{
    // An empty value counts as all blanks and is NULL.
    if (stored.find_first_not_of(' ') == std::string_view::npos) return cell_state::null;
    if (field.type == 'D') {
        // Only the length decides a date: "19991231" becomes "1999-12-31".
        if (stored.size() != 8) return cell_state::invalid;
        out.append(stored.substr(0, 4)).append("-").append(stored.substr(4, 2)).append("-").append(stored.substr(6));
        return cell_state::value;
    }
    if (field.type == 'L') {
        // The value is not blank here, so it holds at least one character.
        const char c = stored[0];
        if (c == '?') return cell_state::null;
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return out.append("1"), cell_state::value;
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return out.append("0"), cell_state::value;
        return cell_state::invalid;
    }
    // Numbers and every other type go in as stored, blanks included.
    out.append(stored);
    return cell_state::value;
}

progress_line::progress_line(bool enabled) : enabled_(enabled) {}
progress_line::~progress_line() = default;
void progress_line::expect(std::int64_t records)
{
    // Each call adds to the expected total; nothing is printed, and finish does nothing.
    expected_ += records;
}
void progress_line::count()
{
    ++written_;
}
void progress_line::finish() {}

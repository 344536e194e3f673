/*
 * Writes the default output through the writer interface: begin() stores the plan, and schema()
 * and record() both read it, so begin() has to come first. schema() builds DROP TABLE and CREATE
 * TABLE from the plan's columns, with classic_column_type giving each column's type. record()
 * writes each shapefile record as one INSERT statement or, in delimited mode, as one line. Both
 * build their text in the reused text_ buffer and hand it to output_write.
 */
#include "classic_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "fixed.h"
#include "sql_quote.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

// Writes `value` in decimal through to_chars: 254 appends "254". The 16 chars are more than the 11
// that a 32-bit int needs, for example "-2147483648".
void _append_number(std::string& out, int value)
{
    std::array<char, 16> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

}  // namespace

std::string classic_column_type(const dbf_field& field)
{
    std::string type;
    switch (field.type) {
    case 'C':
        type = "CHAR(";
        _append_number(type, field.length);
        type += ")";
        break;
    case 'D':
        type = "DATE";
        break;
    case 'L':
        type = "CHAR(1)";
        break;
    case 'N':
        // Whole numbers get an integer type: length 9 gives INT(9), length 10 gives BIGINT(10). An
        // N field with decimals falls through to DOUBLE.
        if (field.decimals == 0) {
            type = field.length <= 9 ? "INT(" : "BIGINT(";
            _append_number(type, field.length);
            type += ")";
            break;
        }
        [[fallthrough]];
    // F lands here, and so does any other type letter: N with length 12 and 3 decimals gives
    // "DOUBLE(12,3) NOT NULL".
    default:  // F
        type = "DOUBLE(";
        _append_number(type, field.length);
        type += ",";
        _append_number(type, field.decimals);
        type += ")";
        break;
    }
    return type + " NOT NULL";
}

void classic_writer::schema()
{
    const table_plan& plan = *plan_;
    text_.clear();
    text_ += "DROP TABLE IF EXISTS ";
    quote_name(text_, plan.table);
    text_ += ";\n";
    table_types types;
    types.key = "INT UNSIGNED NOT NULL auto_increment";
    for (const planned_column& column : plan.columns) types.columns.push_back(classic_column_type(column.field));
    // Geometry as text is stored in a MEDIUMTEXT column, and no spatial index is requested for it.
    types.geometry = options_.geometry_as_text ? "MEDIUMTEXT NOT NULL" : "GEOMETRY NOT NULL";
    types.spatial_index = !options_.geometry_as_text;
    writer_append_create_table(text_, plan, plan.table, types);
    text_ += ";\n\n";
    output_write(out_, text_);
}

void classic_writer::_append_value(const dbf_field& field, const dbf_cell& cell)
{
    const bool delimited = options_.delimited;
    switch (field.type) {
    case 'C':
    case 'D':
        if (delimited) {
            quote_delimited(text_, cell.string);
        } else {
            quote_string(text_, cell.string);
        }
        break;
    case 'F':
    case 'N': {
        // Infinity and NaN are no SQL literals: such a value is written as 0.
        const double value = std::isfinite(cell.number) ? cell.number : 0.0;
        std::array<char, FIXED_MAX> digits;
        // Writes the finite value with as many digits after the point as the field declares.
        const std::size_t length = fixed_format(digits.data(), value, field.decimals, false);
        text_.append(digits.data(), length);
        break;
    }
    default: {
        // A logical's raw byte, escaped like a text of one character; a NUL
        // would end or corrupt the statement, so it is written as \0.
        const std::string_view byte(&cell.logical, 1);
        // Delimited output leaves the quotes off, so only the escaping of quote_delimited applies.
        if (!delimited) text_ += '\'';
        if (cell.logical == '\0') {
            text_ += "\\0";
        } else if (delimited) {
            quote_delimited(text_, byte);
        } else {
            quote_string_body(text_, byte);
        }
        if (!delimited) text_ += '\'';
        break;
    }
    }
}

// Returns false before any text is cleared or written when the geometry cannot be turned into WKT,
// so no partial statement reaches the output.
bool classic_writer::record(const shapefile_record& record)
{
    const shapefile& set = *record.shapefile;
    const bool delimited = options_.delimited;
    const bool shapes = shapefile_has(&set, SHAPEFILE_HAS_SHP);
    wkt_.clear();
    if (shapes && !wkt_write(record.geometry, wkt_)) return false;
    text_.clear();
    // A set without a DBF writes no field values, only the key and the geometry.
    const std::size_t values = shapefile_has(&set, SHAPEFILE_HAS_DBF) ? record.dbf_record->cells.size() : 0;
    const auto append_value = [&](std::size_t i) {
        _append_value(set.dbf->fields[i], record.dbf_record->cells[i]);
    };
    if (delimited) {
        // The delimited line gets the geometry only when the set has shapes; nullptr leaves it
        // out.
        writer_append_line(text_, *plan_, values, append_value, shapes ? &wkt_ : nullptr);
        output_write(out_, text_);
        return true;
    }
    bool first = true;
    // Puts ", " before every value except the first, so the key, the fields and the geometry can
    // each be left out.
    const auto next_value = [&] {
        if (!first) text_ += ", ";
        first = false;
    };
    text_ += "INSERT INTO ";
    quote_name(text_, plan_->table);
    text_ += " VALUES (";
    if (plan_->auto_increment_key) {
        next_value();
        // NULL in the auto_increment key column lets the server assign the key.
        text_ += "NULL";
    }
    for (std::size_t i = 0; i < values; ++i) {
        next_value();
        append_value(i);
    }
    if (shapes) {
        next_value();
        // Unless geometry goes as text, the quoted WKT is wrapped in GEOMFROMTEXT so that the
        // column receives a geometry.
        if (!options_.geometry_as_text) text_ += "GEOMFROMTEXT(";
        text_ += '\'';
        text_ += wkt_;
        text_ += '\'';
        if (!options_.geometry_as_text) text_ += ')';
    }
    text_ += "\n);\n";
    output_write(out_, text_);
    return true;
}

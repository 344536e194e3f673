#include "classic_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "fixed.h"
#include "sql_quote.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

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
        if (field.decimals == 0) {
            type = field.length <= 9 ? "INT(" : "BIGINT(";
            _append_number(type, field.length);
            type += ")";
            break;
        }
        [[fallthrough]];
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
    text_ += ";\nCREATE TABLE ";
    quote_name(text_, plan.table);
    text_ += " (\n";
    if (plan.auto_increment_key) {
        quote_column_line(text_, *plan.auto_increment_key, "INT UNSIGNED NOT NULL auto_increment,\n");
    }
    for (const planned_column& column : plan.columns) {
        quote_column_line(text_, column.name, classic_column_type(column.field) + ",\n");
    }
    if (plan.geometry) {
        if (options_.geometry_as_text) {
            quote_column_line(text_, plan.geometry_column, "MEDIUMTEXT NOT NULL,\n");
        } else {
            quote_column_line(text_, plan.geometry_column, "GEOMETRY NOT NULL,\n");
            quote_spatial_index(text_, plan.geometry_column);
        }
    }
    text_ += "  PRIMARY KEY (";
    quote_name(text_, plan.auto_increment_key ? *plan.auto_increment_key : *plan.primary_key);
    text_ += ")\n);\n\n";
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
        const std::size_t length = fixed_format(digits.data(), value, field.decimals, false);
        text_.append(digits.data(), length);
        break;
    }
    default: {
        // A logical's raw byte, escaped like a text of one character; a NUL
        // would end or corrupt the statement, so it is written as \0.
        const std::string_view byte(&cell.logical, 1);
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

bool classic_writer::record(const shapefile_record& record)
{
    const shapefile& set = *record.shapefile;
    const bool delimited = options_.delimited;
    const bool shapes = shapefile_has(&set, SHAPEFILE_HAS_SHP);
    wkt_.clear();
    if (shapes && !wkt_write(record.geometry, wkt_)) return false;
    text_.clear();
    const char* separator = delimited ? "\t" : ", ";
    bool first = true;
    const auto next_value = [&] {
        if (!first) text_ += separator;
        first = false;
    };
    if (!delimited) {
        text_ += "INSERT INTO ";
        quote_name(text_, plan_->table);
        text_ += " VALUES (";
    }
    if (plan_->auto_increment_key) {
        next_value();
        text_ += delimited ? "\\N" : "NULL";
    }
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF)) {
        const dbf_record& row = *record.dbf_record;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            next_value();
            _append_value(set.dbf->fields[i], row.cells[i]);
        }
    }
    if (shapes) {
        next_value();
        if (!options_.geometry_as_text) text_ += "GEOMFROMTEXT(";
        if (!delimited) text_ += '\'';
        text_ += wkt_;
        if (!delimited) text_ += '\'';
        if (!options_.geometry_as_text) text_ += ')';
    }
    text_ += delimited ? "\n" : "\n);\n";
    output_write(out_, text_);
    return true;
}

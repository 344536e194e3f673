/*
 * Turns a planned table and a set's records into what both --modern outputs write. Each record's
 * cells become a null, a value or an invalid value, through modern_cell or, for an exact decimal
 * column, decimal_cell. Warnings pass through repeated_warnings, which lets a few through per
 * field and fault and counts the rest for modern_tell_repeated at the set's end. The CREATE TABLE
 * takes its column types from modern_column_type, with some widened to TEXT by
 * modern_text_columns, and its geometry column from the options and SRID. modern_append_columns
 * and modern_append_line write a set's column list and its LOAD DATA lines, the key first and the
 * geometry last.
 */
#include "modern_table.h"

#include <strings.h>

#include <array>
#include <charconv>
#include <optional>

#include "message.h"
#include "writer.h"
#include "sql_quote.h"

using namespace rirezeda;

namespace {

// The faults a field's warnings tell, each shown a few times a set
// (repeated_warnings), numbered with the field's index by _warning_kind.
enum field_fault : std::size_t {
    bad_value,  // a value its type cannot hold: written as NULL
    bad_text,   // a text not valid in the set's encoding
};

// Two kinds per field: field 3's bad text is kind 7, and modern_tell_repeated gets the field back
// as kind / 2 and the fault as kind % 2.
std::size_t _warning_kind(std::size_t field, field_fault fault)
{
    return 2 * field + fault;
}

// N, F and any other type not named are told as a number.
const char* _kind(const dbf_field& field)
{
    switch (field.type) {
    case 'D':
        return "date";
    case 'L':
        return "logical value";
    default:
        return "number";
    }
}

}  // namespace

bool modern_set_has_shapes(const set_plan& set)
{
    return (set.set->flags & SHAPEFILE_HAS_SHP) != 0;
}

void modern_values_of(const table_plan& plan, const set_plan& set, const shapefile_record& record,
                      std::vector<modern_value>& values, repeated_warnings& warnings)
{
    // The record must carry a table row; `fields` must have at least as many entries as `values`.
    const dbf_record& row = *record.dbf_record;
    const std::vector<dbf_field>& fields = set.set->dbf->fields;
    for (std::size_t i = 0; i < values.size(); ++i) {
        modern_value& prepared = values[i];
        // The text is not cleared on this path, but a NULL value's leftover text is never written,
        // because only the value state is.
        if (i >= row.cells.size()) {
            // A row shorter than the table's fields holds no value there.
            prepared.state = cell_state::null;
            continue;
        }
        const dbf_field& field = fields[i];
        const dbf_cell& cell = row.cells[i];
        prepared.text.clear();
        // A field whose column is text (C, or another type in a column it
        // shares with a C field of another set) goes in as its stored text.
        const bool stored_text = i < set.stored_text.size() && set.stored_text[i];
        if (field.type == 'C' || stored_text) {
            prepared.quoted = true;
            // A logical field's single character is viewed as a one-byte text.
            const std::string_view text =
                field.type == 'L' ? std::string_view(&cell.logical, 1) : std::string_view(cell.string);
            if (modern_text_is_blank(text)) {
                prepared.state = cell_state::null;
                continue;
            }
            prepared.state = cell_state::value;
            // The value stays a value even when decoding fails; only the warning depends on
            // whether warnings.count still lets this field and fault through.
            if (!set.decoder->to_utf8(text, prepared.text) && warnings.count(_warning_kind(i, bad_text))) {
                varlo_message(nullptr, "Record %d, field %s: text not valid in %s; read as ISO-8859-1.\n",
                              record.number + 1, varlo_escape(field.name).c_str(), set.encoding.c_str());
            }
            continue;
        }
        const std::string_view stored =
            field.type == 'L' ? std::string_view(&cell.logical, 1) : std::string_view(cell.string);
        // column_of maps the set's field to its plan column; without such a mapping the value goes
        // through modern_cell.
        const std::optional<decimal_type>* decimal =
            i < set.column_of.size() ? &plan.columns[set.column_of[i]].decimal : nullptr;
        if (decimal != nullptr && decimal->has_value() && (*decimal)->exact) {
            prepared.state = decimal_cell(stored, (*decimal)->precision, (*decimal)->scale, prepared.text);
        } else {
            prepared.state = modern_cell(field, stored, prepared.text);
        }
        // Among non-text values only dates are quoted; numbers and logicals go bare.
        prepared.quoted = field.type == 'D';
        // An invalid value is written as \N by modern_append_line, like a NULL.
        if (prepared.state == cell_state::invalid && warnings.count(_warning_kind(i, bad_value))) {
            varlo_message(nullptr, "Record %d, field %s: '%s' is not a valid %s; written as NULL.\n",
                          record.number + 1, varlo_escape(field.name).c_str(), varlo_escape(stored).c_str(),
                          _kind(field));
        }
    }
}

void modern_tell_repeated(repeated_warnings& warnings, const set_plan& set)
{
    warnings.end_set([&](std::size_t kind, std::int64_t more) {
        // end_set calls back once for each kind that had warnings past those shown, with how many
        // more there were.
        const dbf_field& field = set.set->dbf->fields[kind / 2];
        const std::string name = varlo_escape(field.name);
        const bool one = more == 1;
        if (kind % 2 == bad_text) {
            varlo_message(nullptr, "Field %s of `%s': %lld more %s not valid in %s; read as ISO-8859-1.\n",
                          name.c_str(), set.name.c_str(), static_cast<long long>(more), one ? "text" : "texts",
                          set.encoding.c_str());
        } else {
            varlo_message(nullptr, "Field %s of `%s': %lld more %s not a valid %s; written as NULL.\n",
                          name.c_str(), set.name.c_str(), static_cast<long long>(more),
                          one ? "value is" : "values are", _kind(field));
        }
    });
}

namespace {

// The note naming the columns made TEXT so that the row fits.
void _note_text_columns(const table_plan& plan, const std::vector<std::string>& columns)
{
    // Seven columns give five names, then " and 2 more", and "the 7 widest are TEXT".
    constexpr std::size_t NAMED = 5;
    std::string names;
    for (std::size_t i = 0; i < columns.size() && i < NAMED; ++i) {
        if (i > 0) names += ", ";
        names += '`' + varlo_escape(columns[i]) + '\'';
    }
    if (columns.size() > NAMED) names += " and " + std::to_string(columns.size() - NAMED) + " more";
    const std::string widest =
        columns.size() == 1 ? "the widest is TEXT" : "the " + std::to_string(columns.size()) + " widest are TEXT";
    varlo_message(nullptr,
                  "Note: the text columns of `%s' would pass the servers' row limit (65,535 bytes, or 8,126 on an "
                  "InnoDB page); %s: %s.\n",
                  varlo_escape(plan.table).c_str(), widest.c_str(), names.c_str());
}

}  // namespace

void modern_append_create_table(std::string& out, const options& options, const table_plan& plan,
                                std::string_view name)
{
    table_types types;
    types.key = "INT UNSIGNED NOT NULL AUTO_INCREMENT";
    types.table_options = " DEFAULT CHARSET=utf8mb4";
    std::vector<dbf_field> fields;
    // The fields are copied in column order, so as_text[i] and fields[i] match plan.columns[i].
    for (const planned_column& column : plan.columns) fields.push_back(column.field);
    const std::vector<bool> as_text = modern_text_columns(fields);
    std::vector<std::string> text_columns;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const std::string& column = plan.columns[i].name;
        // The key is matched by a case-insensitive comparison of the names.
        const bool key = plan.primary_key && ::strcasecmp(column.c_str(), plan.primary_key->c_str()) == 0;
        // A key cannot be a TEXT column without a prefix length.
        const std::optional<decimal_type>& decimal = plan.columns[i].decimal;
        // A column with a decimal type keeps that type's SQL, and the key keeps its own type;
        // neither is counted as made TEXT.
        const bool made_text = !decimal && !key && i < as_text.size() && as_text[i];
        if (made_text) text_columns.push_back(column);
        std::string& type =
            types.columns.emplace_back(decimal ? decimal->sql : modern_column_type(fields[i], made_text));
        if (key) type += " NOT NULL";
    }
    if (!text_columns.empty()) _note_text_columns(plan, text_columns);
    if (options.geometry_as_text) {
        // A text geometry gets no spatial index and no SRID.
        types.geometry = "LONGTEXT NOT NULL";
    } else {
        types.geometry = "GEOMETRY NOT NULL";
        types.spatial_index = true;
        if (plan.srid) {
            // MySQL uses a spatial index only on a column restricted to
            // one SRID; MariaDB has no such attribute and skips it in
            // its version comment.
            const bool mysql = options.server == sql_server::mysql;
            types.geometry += mysql ? " SRID " : " /*!80003 SRID ";
            types.geometry += std::to_string(*plan.srid);
            if (!mysql) types.geometry += " */";
        }
    }
    writer_append_create_table(out, plan, name, types);
}

std::string modern_srid_arguments(const options& options, const table_plan& plan)
{
    // Without an SRID the call takes the geometry alone.
    if (!plan.srid) return {};
    std::array<char, 16> digits;
    // Sixteen characters hold any int's digits and sign.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), *plan.srid).ptr;
    std::string arguments = ", ";
    arguments.append(digits.data(), end);
    // MySQL 8 otherwise reads a geographic SRS's coordinates latitude
    // first. The option is MySQL's alone: in a version comment, MySQL 8
    // runs it while MariaDB and MySQL 5.7 skip it, so one script loads
    // into all three.
    arguments +=
        options.server == sql_server::mysql ? ", 'axis-order=long-lat'" : " /*!80003 , 'axis-order=long-lat' */";
    return arguments;
}

void modern_append_line(std::string& out, const table_plan& plan, std::span<const modern_value> values,
                        const std::string& geometry, bool shapes, std::string_view key)
{
    const auto append_value = [&](std::size_t i) {
        // Invalid values, like NULLs, are written as \N; values are escaped by quote_delimited.
        if (values[i].state != cell_state::value) {
            out += "\\N";
        } else {
            quote_delimited(out, values[i].text);
        }
    };
    // The geometry is passed only when the set has shapes, so a set without shapes adds no
    // geometry field to its line.
    writer_append_line(out, plan, values.size(), append_value, shapes ? &geometry : nullptr, key);
}

void modern_append_columns(std::string& out, const table_plan& plan, const set_plan& set, bool key,
                           bool geometry_variable)
{
    out += '(';
    // `first` decides the comma, so the list is right even when the key and fields are missing and
    // only @g remains.
    bool first = true;
    const auto column = [&](std::string_view name) {
        if (!first) out += ", ";
        first = false;
        quote_name(out, name);
    };
    // The key is named only when `key` is asked for and the plan has an auto-increment key.
    if (key && plan.auto_increment_key) column(*plan.auto_increment_key);
    for (const std::string& name : set.columns) column(name);
    // A set without shapes names no geometry column.
    if (modern_set_has_shapes(set)) {
        if (geometry_variable) {
            out += first ? "@g" : ", @g";
        } else {
            column(plan.geometry_column);
        }
    }
    out += ')';
}

/*
 * Turns a shapefile set and its records into the SQL text of the default output. print_schema
 * writes DROP TABLE and CREATE TABLE from the optional auto-increment key, the set's table fields
 * and the geometry column. print_record then writes each record in that same column order, as an
 * INSERT statement or, with options.delimited, as a tab-separated line for LOAD DATA. Names are
 * backquoted either straight to the output or into a static buffer whose pointer stays good only
 * until the same formatter runs again. Text values pass through _write_escaped with one escape
 * table per output form.
 */
#include "sql_writer.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixed.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

// Width that print_column_line pads the quoted name to, so types line up when names are short; a
// longer name is written whole with no padding.
constexpr std::size_t NAME_COLUMN_WIDTH = 20;

// Writes `name` between backquotes, doubling the backquotes inside it, into
// `buffer`; false when it does not fit (NUL included).
bool _backquote_into(std::array<char, SQL_NAME_BUFFER>& buffer, std::string_view name)
{
    std::size_t at = 0;
    const auto put = [&](char c) {
        // Keeps the last byte for the NUL written at the end: with SQL_NAME_BUFFER of 208, at most
        // 207 bytes of quoted name fit. Example: a`b becomes `a``b`, six bytes and the NUL.
        if (at + 1 >= buffer.size()) return false;
        buffer[at++] = c;
        return true;
    };
    if (!put('`')) return false;
    for (const char c : name) {
        if (c == '`' && !put('`')) return false;
        if (!put(c)) return false;
    }
    if (!put('`')) return false;
    buffer[at] = '\0';
    return true;
}

// One raw byte of a logical field, escaped like a text of one character. A
// NUL would end or corrupt the statement, so it is written as \0.
void _write_logical(output& out, char value, bool delimited)
{
    if (!delimited) output_put(out, '\'');
    if (value == '\0') {
        output_write(out, "\\0");
    } else if (delimited) {
        print_delimited_string(out, std::string_view(&value, 1));
    } else {
        print_single_quoted_body(out, std::string_view(&value, 1));
    }
    if (!delimited) output_put(out, '\'');
}

// Writes `text` with each character that `escape` maps to a replacement
// written as that replacement; runs of plain characters go out in one piece.
template <typename Escape>
void _write_escaped(output& out, std::string_view text, Escape escape)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // escape returns null for a byte that stays as it is; otherwise the plain run before it
        // and its replacement are written, and the run restarts after it. Example: with the
        // single-quote table, it's goes out as it, then '', then s.
        const char* escaped = escape(text[i]);
        if (escaped == nullptr) continue;
        output_write(out, text.substr(start, i - start));
        output_write(out, escaped);
        start = i + 1;
    }
    // Writes the tail after the last escaped byte, or the whole text when none was escaped.
    output_write(out, text.substr(start));
}

}  // namespace

void print_quoted_name(output& out, std::string_view name)
{
    output_put(out, '`');
    for (const char c : name) {
        if (c == '`') output_put(out, '`');
        output_put(out, c);
    }
    output_put(out, '`');
}

void print_column_line(output& out, std::string_view quoted_name, std::string_view rest)
{
    output_write(out, "  ");
    output_write(out, quoted_name);
    // Pads only up to NAME_COLUMN_WIDTH: a 4-byte `id` gets 16 blanks and then the one separating
    // blank, so with the two leading blanks the type starts after 23 bytes.
    for (std::size_t i = quoted_name.size(); i < NAME_COLUMN_WIDTH; ++i) output_put(out, ' ');
    output_put(out, ' ');
    output_write(out, rest);
}

bool sql_name_fits(std::string_view name)
{
    // Quotes into a throwaway buffer of the same size, so it answers exactly what sql_backquote
    // would without touching sql_backquote's static buffer.
    std::array<char, SQL_NAME_BUFFER> scratch;
    return _backquote_into(scratch, name);
}

const char* sql_backquote(std::string_view name)
{
    // One static buffer for this function: the returned pointer stays valid only until the next
    // sql_backquote call, including those made through sql_field_name.
    static std::array<char, SQL_NAME_BUFFER> sql;
    return _backquote_into(sql, name) ? sql.data() : nullptr;
}

const char* sql_table_name(std::string_view name)
{
    static std::array<char, SQL_NAME_BUFFER> sql;
    return _backquote_into(sql, name) ? sql.data() : nullptr;
}

const char* sql_field_type(const dbf_field* field)
{
    // Each call overwrites this buffer; print_schema copies the result into a std::string before
    // the next call.
    static std::array<char, SQL_NAME_BUFFER> sql;
    if (field == nullptr) return nullptr;
    const int length = field->length;
    const int decimals = field->decimals;
    switch (field->type) {
    case 'C':
        std::snprintf(sql.data(), sql.size(), "CHAR(%i) NOT NULL", length);
        break;
    case 'D':
        std::snprintf(sql.data(), sql.size(), "DATE NOT NULL");
        break;
    case 'L':
        std::snprintf(sql.data(), sql.size(), "CHAR(1) NOT NULL");
        break;
    case 'N':
        if (decimals == 0) {
            // N with no decimals is an integer: up to 9 digits fits INT, so N(9,0) gives INT(9)
            // NOT NULL and N(10,0) gives BIGINT(10) NOT NULL.
            std::snprintf(sql.data(), sql.size(), length <= 9 ? "INT(%i) NOT NULL" : "BIGINT(%i) NOT NULL",
                          length);
            break;
        }
        // An N field with decimals is typed like F: N(8,2) gives DOUBLE(8,2) NOT NULL.
        [[fallthrough]];
    case 'F':
        std::snprintf(sql.data(), sql.size(), "DOUBLE(%i,%i) NOT NULL", length, decimals);
        break;
    default:
        return nullptr;
    }
    return sql.data();
}

const char* sql_field_name(const dbf_field* field, const pairlist* remaps)
{
    const char* column = pairlist_get_value(remaps, field->name);
    return column != nullptr ? sql_backquote(column) : nullptr;
}

std::string sql_column_conflict(const shapefile* set, const pairlist* remaps,
                                const char* auto_increment_key, const char* geometry_field)
{
    struct column {
        std::string name;
        std::string role;
    };
    // Columns are listed in schema order, so the message names the earlier one first; a field
    // without a remap keeps its own name here, unlike sql_field_name.
    std::vector<column> columns;
    if (auto_increment_key != nullptr) columns.push_back({auto_increment_key, "auto-increment key"});
    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) {
        for (const dbf_field& field : set->dbf->fields) {
            const char* name = pairlist_get_value(remaps, field.name);
            columns.push_back({name != nullptr ? name : field.name, "column"});
        }
    }
    if ((set->flags & SHAPEFILE_HAS_SHP) != 0) columns.push_back({geometry_field, "geometry column"});
    // Compares every pair once, n columns taking n(n-1)/2 comparisons, and stops at the first
    // clash; strcasecmp ignores case, so Name and NAME clash.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            if (::strcasecmp(columns[i].name.c_str(), columns[j].name.c_str()) != 0) continue;
            return "The " + columns[i].role + " `" + columns[i].name + "' and the " + columns[j].role +
                   " `" + columns[j].name +
                   "' have the same name in MySQL; rename one with -a, -p, -r or -g.\n";
        }
    }
    return {};
}

void print_schema(output& out, const shapefile* set, const pairlist* remaps, const output_options& options)
{
    const std::string_view table = options.table;
    const char* geometry_field = options.geometry_field.c_str();
    const char* auto_increment_key = options.auto_increment_key ? options.auto_increment_key->c_str() : nullptr;
    const char* primary_key = options.primary_key ? options.primary_key->c_str() : nullptr;
    const bool geometry_as_text = options.geometry_as_text;
    output_write(out, "DROP TABLE IF EXISTS ");
    print_quoted_name(out, table);
    output_write(out, ";\nCREATE TABLE ");
    print_quoted_name(out, table);
    output_write(out, " (\n");
    if (auto_increment_key != nullptr) {
        print_column_line(out, sql_backquote(auto_increment_key), "INT UNSIGNED NOT NULL auto_increment,\n");
    }
    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) {
        for (const dbf_field& field : set->dbf->fields) {
            std::string type = sql_field_type(&field);
            type += ",\n";
            // sql_field_name's pointer lies in sql_backquote's buffer and is read here before the
            // next backquoting call.
            print_column_line(out, sql_field_name(&field, remaps), type);
        }
    }
    if ((set->flags & SHAPEFILE_HAS_SHP) != 0) {
        const char* geometry_column = sql_backquote(geometry_field);
        if (geometry_as_text) {
            print_column_line(out, geometry_column, "MEDIUMTEXT NOT NULL,\n");
        } else {
            print_column_line(out, geometry_column, "GEOMETRY NOT NULL,\n");
            output_write(out, "  SPATIAL INDEX (");
            output_write(out, geometry_column);
            output_write(out, "),\n");
        }
    }
    output_write(out, "  PRIMARY KEY (");
    // The auto-increment key, when there is one, is the primary key; otherwise the primary_key
    // option names it.
    output_write(out, sql_backquote(auto_increment_key != nullptr ? auto_increment_key : primary_key));
    output_write(out, ")\n);\n\n");
}

void print_single_quoted_string(output& out, std::string_view text)
{
    output_put(out, '\'');
    print_single_quoted_body(out, text);
    output_put(out, '\'');
}

void print_single_quoted_body(output& out, std::string_view text)
{
    // A carriage return is legal inside quotes, but the mysql and mariadb
    // clients drop one that ends an input line; as \r it reaches the server.
    _write_escaped(out, text, [](char c) -> const char* {
        return c == '\'' ? "''" : c == '\\' ? "\\\\" : c == '\r' ? "\\r" : nullptr;
    });
}

void print_delimited_string(output& out, std::string_view text)
{
    _write_escaped(out, text, [](char c) -> const char* {
        return c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : nullptr;
    });
}

void print_sql_field_value(output& out, const dbf_field* field, const dbf_cell* cell, bool delimited)
{
    switch (field->type) {
    case 'C':
    case 'D':
        if (delimited) {
            print_delimited_string(out, cell->string);
        } else {
            print_single_quoted_string(out, cell->string);
        }
        break;
    case 'F':
    case 'N': {
        // Infinity and NaN are no SQL literals: such a value is written as 0.
        const double value = std::isfinite(cell->number) ? cell->number : 0.0;
        std::array<char, FIXED_MAX> digits;
        // The returned length bounds the view, so digits needs no terminating NUL.
        const std::size_t length = fixed_format(digits.data(), value, field->decimals, false);
        output_write(out, std::string_view(digits.data(), length));
        break;
    }
    default:
        _write_logical(out, cell->logical, delimited);
        break;
    }
}

void print_record(output& out, const shapefile_record* record, const output_options& options)
{
    const std::string_view table = options.table;
    const char* auto_increment_key = options.auto_increment_key ? options.auto_increment_key->c_str() : nullptr;
    const bool delimited = options.delimited;
    const bool geometry_as_text = options.geometry_as_text;
    // The INSERT form separates values with a comma and a blank, the delimited form with a tab;
    // next_value writes the separator before every value but the first.
    const std::string_view separator = delimited ? std::string_view("\t") : std::string_view(", ");
    bool first = true;
    const auto next_value = [&] {
        if (!first) output_write(out, separator);
        first = false;
    };
    if (!delimited) {
        output_write(out, "INSERT INTO ");
        print_quoted_name(out, table);
        output_write(out, " VALUES (");
    }
    if (auto_increment_key != nullptr) {
        next_value();
        // The key's value is NULL, or \N, which LOAD DATA reads as NULL, so the server numbers the
        // row.
        output_write(out, delimited ? "\\N" : "NULL");
    }
    const shapefile* set = record->shapefile;
    if ((set->flags & SHAPEFILE_HAS_DBF) != 0) {
        const dbf_record* row = record->dbf_record;
        // Cell i is written with field i of the set's table, so a row is taken to hold one cell
        // per field, in field order.
        for (std::size_t i = 0; i < row->cells.size(); ++i) {
            next_value();
            print_sql_field_value(out, &set->dbf->fields[i], &row->cells[i], delimited);
        }
    }
    if ((set->flags & SHAPEFILE_HAS_SHP) != 0) {
        next_value();
        static std::string wkt;
        wkt.clear();
        wkt_write(record->geometry, wkt);
        // GEOMFROMTEXT wraps the WKT unless the column stores the text itself; the delimited form
        // leaves out the quotes around it.
        if (!geometry_as_text) output_write(out, "GEOMFROMTEXT(");
        if (!delimited) output_put(out, '\'');
        output_write(out, wkt);
        if (!delimited) output_put(out, '\'');
        if (!geometry_as_text) output_put(out, ')');
    }
    output_write(out, delimited ? "\n" : "\n);\n");
}

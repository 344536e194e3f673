// The SQL text the command writes: the schema (DROP TABLE and CREATE TABLE
// with a column per table field, the key and the geometry column) and one
// INSERT statement, or one tab-delimited line, per record. Every name is
// written between backquotes with its own backquotes doubled; every text
// value is escaped so that MySQL reads back exactly the stored bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dbf.h"
#include "dbf_record.h"
#include "output.h"
#include "output_options.h"
#include "pairlist.h"
#include "shapefile.h"

// Size of each formatter's own buffer, NUL included.
constexpr std::size_t SQL_NAME_BUFFER = 208;

// Each returns a pointer into the formatter's own static buffer, valid until
// that formatter is called again; null when the result would not fit (names
// are never cut).
// The name between backquotes, each backquote inside it doubled.
const char* sql_backquote(std::string_view name);
// The same, in a buffer of its own.
const char* sql_table_name(std::string_view name);
// The column type of a field ("CHAR(10) NOT NULL", "DOUBLE(8,2) NOT NULL"...);
// null for no field.
const char* sql_field_type(const rirezeda::dbf_field* field);
// The backquoted column name the remap list gives for the field (in
// sql_backquote's buffer); null when the field has no pair.
const char* sql_field_name(const rirezeda::dbf_field* field, const rirezeda::pairlist* remaps);

// True when sql_backquote can hold `name`.
bool sql_name_fits(std::string_view name);

// Looks for two columns of the schema whose names are equal without regard
// to ASCII case (MySQL refuses such a table): the auto-increment key, each
// table field under its remapped name, the geometry column. Returns an
// empty string, or the one-line message naming both.
std::string sql_column_conflict(const rirezeda::shapefile* set, const rirezeda::pairlist* remaps,
                                const char* auto_increment_key, const char* geometry_field);

// Writes DROP TABLE and CREATE TABLE of the default output.
void print_schema(output& out, const rirezeda::shapefile* set, const rirezeda::pairlist* remaps,
                  const output_options& options);

// Writes one record of the default output as an INSERT statement or, with
// `options.delimited`, one line.
void print_record(output& out, const rirezeda::shapefile_record* record, const output_options& options);

// Writes one value by its field's type.
void print_sql_field_value(output& out, const rirezeda::dbf_field* field,
                           const rirezeda::dbf_cell* cell, bool delimited);

// `name` between backquotes, each backquote inside it doubled; no length limit.
void print_quoted_name(output& out, std::string_view name);

// A schema column line: two blanks, the quoted name padded with blanks to 20
// bytes, one blank, then `rest` (type and line end).
void print_column_line(output& out, std::string_view quoted_name, std::string_view rest);

// A single-quoted SQL string: quote and backslash doubled.
void print_single_quoted_string(output& out, std::string_view text);

// The inside of a single-quoted SQL string: quote and backslash doubled.
void print_single_quoted_body(output& out, std::string_view text);

// A delimited-form text: backslash, tab and newline written as \\, \t, \n.
void print_delimited_string(output& out, std::string_view text);

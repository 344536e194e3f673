// What both --modern outputs (the SQL text and the direct load) make alike:
// the CREATE TABLE of the planned table, each record's values from its
// table row, the columns a set fills, the SRID arguments of the geometry
// call and the LOAD DATA line of a row. (The statements that stage and swap
// the table are load_protocol's.)
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modern_values.h"
#include "options.h"
#include "repeated_warnings.h"
#include "shapefile.h"
#include "table_plan.h"

// One value of a row.
struct modern_value {
    cell_state state = cell_state::null;
    bool quoted = false;  // a text or a date: written between quotes in SQL text
    std::string text;     // the literal (texts in UTF-8, unescaped); reused
};

// Fills `values`, one per field of the set (sized by the caller), from the
// record's table row: texts in UTF-8, NULL where the file holds no value.
// Warnings (a text not valid in its encoding, a value its type cannot
// hold) go out through varlo_message, naming the record (from 1) and the
// field, for the first few records of each field and fault in `warnings`.
void modern_values_of(const table_plan& plan, const set_plan& set, const rirezeda::shapefile_record& record,
                      std::vector<modern_value>& values, repeated_warnings& warnings);

// At the end of a set: how many warnings of modern_values_of's were
// counted past those shown, per field and fault.
void modern_tell_repeated(repeated_warnings& warnings, const set_plan& set);

// Appends the CREATE TABLE statement of the plan's table under `name`,
// without its semicolon. A note names the columns made TEXT so that the
// row fits the servers' limits.
void modern_append_create_table(std::string& out, const options& options, const table_plan& plan,
                                std::string_view name);

// What follows the geometry in its ST_GeomFromWKB or ST_GeomFromText call:
// ", N" and MySQL 8's axis order (in a version comment unless
// --server=mysql), or nothing without an SRID.
std::string modern_srid_arguments(const options& options, const table_plan& plan);

// Appends the row as a line in LOAD DATA's default format: a tab between
// values, \N for NULL, `key` first when the plan has an auto-increment key
// (\N leaves it to the server), the geometry (hex WKB or text) last when
// `shapes`.
void modern_append_line(std::string& out, const table_plan& plan, std::span<const modern_value> values,
                        const std::string& geometry, bool shapes, std::string_view key = "\\N");

// Appends the columns a set's rows fill, "(`a`, `b`, `geo`)": its fields
// and, when it brings shapes, the geometry column, so that a later set with
// other fields (or none) loads into the same table. With `key`, the
// auto-increment key (when the plan has one) comes first; otherwise it is
// left to the server. With `geometry_variable` the geometry goes into @g,
// for LOAD DATA to decode.
void modern_append_columns(std::string& out, const table_plan& plan, const set_plan& set, bool key = false,
                           bool geometry_variable = false);

// True when the set brings shapes: its rows carry a geometry.
bool modern_set_has_shapes(const set_plan& set);

// Column types and values of table fields for the --modern output: types
// that hold every stored value, values taken from the stored text (never
// through a double), NULL where the file holds no value.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.h"

enum class cell_state {
    value,    // `out` holds the SQL literal
    null,     // no value stored: blank, asterisks, zero date, '?' logical
    invalid,  // a text the type cannot hold: written as NULL with a warning
};

// The column type of a field: C -> VARCHAR(n), n in characters (TEXT when
// `as_text`), N without decimals -> INT up to 9 digits, BIGINT up to 18,
// DECIMAL(n,0) beyond; N with decimals and F -> DOUBLE (the plan gives
// them DECIMAL where their digits allow: decimal_type.h); D -> DATE; L ->
// BOOLEAN. No NOT NULL.
std::string modern_column_type(const rirezeda::dbf_field& field, bool as_text);

// For each field, whether its column is TEXT rather than VARCHAR so that
// the table can be created: its row within the servers' 65,535-byte limit
// in utf8mb4 (4 bytes a character), and its longest record within InnoDB's
// 8,126 bytes on a page, where a VARCHAR of up to 63 characters counts
// whole.
// The widest character fields go first; fields that TEXT would not make
// smaller stay VARCHAR (a table of a thousand narrow fields can still be too
// wide).
std::vector<bool> modern_text_columns(std::span<const rirezeda::dbf_field> fields);

// The value of an N, F, D or L field from its stored text (blanks removed
// for N and F, the 8 characters for D, the byte for L). On `value`, `out`
// holds the literal: the number as stored (checked as a decimal number),
// the date as 'YYYY-MM-DD' without quotes, 1 or 0 for a logical.
cell_state modern_cell(const rirezeda::dbf_field& field, std::string_view stored, std::string& out);

// True when a C field's text is empty or only blanks: the file holds no
// value, written as NULL.
bool modern_text_is_blank(std::string_view text);

// The value of an N, F, D or L field's text (as modern_cell takes it) in
// the form a query compares: one text per value, so that `1091`,
// `1091.000` and `1.091E+03` give the same, and `T` and `y` too; empty
// where the file holds no value. None for a text the type cannot hold.
std::optional<std::string> modern_query_key(char type, std::string_view stored);

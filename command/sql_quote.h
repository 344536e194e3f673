// The quoting both outputs use: names between backquotes, texts between
// single quotes or escaped for LOAD DATA lines, the schema's column lines.
// Each appends to a std::string, whatever the length of its input.
#pragma once

#include <string>
#include <string_view>

// `name` between backquotes, each backquote inside it doubled.
void quote_name(std::string& out, std::string_view name);

// `text` between single quotes with quote and backslash doubled, a
// carriage return written \r and a NUL \0: MySQL's default escaping reads
// back exactly these bytes.
void quote_string(std::string& out, std::string_view text);

// `text`, an SQL statement, as a string literal for PREPARE: between single
// quotes with quote and backslash doubled, and nothing else, so that the
// client reads the statement's bytes in the literal as it reads the same
// bytes in the script (it drops a carriage return that ends a line in both).
void quote_statement(std::string& out, std::string_view text);

// The inside of quote_string's quotes.
void quote_string_body(std::string& out, std::string_view text);

// A LOAD DATA text: backslash, tab, newline and NUL written as \\, \t, \n, \0.
void quote_delimited(std::string& out, std::string_view text);

// A schema column line: two blanks, the name between backquotes padded with
// blanks to 20 bytes, one blank, then `rest` (type and line end).
void quote_column_line(std::string& out, std::string_view name, std::string_view rest);

// The schema's spatial index line on the column `name`.
void quote_spatial_index(std::string& out, std::string_view name);

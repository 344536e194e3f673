// The choices that shape the command's SQL text, gathered in one object that
// every writer takes: which output (the default or --modern), for which
// server, the names of the table and of its key and geometry columns, and
// the form of the data. The default output is the default-constructed
// object with its names filled in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum class output_mode {
    classic,  // the default output, byte for byte as it always was
    modern,   // --modern: exact geometries, typed nullable columns, UTF-8
};

enum class sql_server {
    mariadb,  // --server=mariadb (the default)
    mysql,    // --server=mysql: MySQL 8.0's SRID column attribute and axis order
};

struct output_options {
    output_mode mode = output_mode::classic;
    sql_server server = sql_server::mariadb;

    std::string table;                              // table name, unquoted
    std::string geometry_field;                     // geometry column name, unquoted
    std::optional<std::string> auto_increment_key;  // exactly one of the two keys is set
    std::optional<std::string> primary_key;         // a column name after remapping

    bool delimited = false;         // LOAD DATA lines instead of INSERT statements
    bool geometry_as_text = false;  // the geometry as its WKT text in a text column

    // --modern only.
    std::optional<int> srid;           // none: geometries carry no SRID
    std::size_t rows_per_insert = 1000;  // rows of one multi-row INSERT at most
    // A statement is closed before a row would take it past this many bytes,
    // far below the servers' default max_allowed_packet (16 MiB and more).
    std::size_t statement_bytes = std::size_t{1} << 20;

    bool modern() const { return mode == output_mode::modern; }
};

// The command line, read once into an immutable value: the options, the
// file arguments and the -o file (created when its option is read). The
// usage text and the checks between options live here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

enum class output_mode {
    classic,  // the default output, byte for byte as it always was
    modern,   // --modern: exact geometries, typed nullable columns, UTF-8
};

enum class sql_server {
    mariadb,  // --server=mariadb (the default)
    mysql,    // --server=mysql: MySQL 8.0's SRID column attribute and axis order
};

// A --modern statement is closed before a row would take it past this many
// bytes, far below the servers' default max_allowed_packet (16 MiB and more).
constexpr std::size_t STATEMENT_BYTES = std::size_t{1} << 20;

// Both servers refuse a table or column name longer than this (characters).
constexpr std::size_t SERVER_NAME_CHARACTERS = 64;

// A staged --modern load commits its rows in transactions of about this
// many bytes: small enough for any server or cluster writeset.
constexpr std::size_t DEFAULT_BATCH_BYTES = std::size_t{32} << 20;

// One -r dbf_name=new_name.
struct remap {
    std::string field;   // the .dbf field name as typed
    std::string column;  // the column name to use
};

struct options {
    output_mode mode = output_mode::classic;
    sql_server server = sql_server::mariadb;
    std::uint32_t member_flags = 0;  // SHAPEFILE_NO_* bits of -D, -S, -X

    std::optional<std::string> table;               // -t; none: named after the first set
    std::string geometry_field;                     // -g, else geo or geo_as_text
    std::optional<std::string> auto_increment_key;  // exactly one of the two keys is set
    std::optional<std::string> primary_key;
    bool default_key = false;                       // the key is id because neither -a nor -p was given
    std::optional<std::string> query;               // -q FIELD=value
    std::vector<remap> remaps;                      // in the order given

    bool schema = true;             // no -s (nor -i)
    bool data = true;               // no -n
    bool delimited = false;         // -i: LOAD DATA lines instead of INSERT statements
    bool geometry_as_text = false;  // -G: the geometry as text in a text column

    // --modern only.
    std::optional<int> srid;              // --srid; none: from the .prj. With --to-srid: the source's EPSG code
    std::optional<int> to_srid;           // --to-srid: coordinates transformed to this EPSG code, its SRID written
    std::optional<std::string> encoding;  // --encoding; none: declared or guessed per set
    std::size_t rows_per_insert = 1000;
    bool progress = false;
    bool wkt = false;                       // geometries as exact text rather than binary
    bool accept_damaged = false;            // a run that lost records still replaces the table
    bool accept_empty = false;              // a run whose query matched no record still replaces the table
    std::size_t batch_bytes = DEFAULT_BATCH_BYTES;  // a transaction is committed past this many bytes
    std::optional<std::size_t> max_allowed_packet;  // the server's statement limit, when the user states it

    std::vector<std::string> set_paths;  // the file arguments, base names of sets
    std::string output_path;             // the -o file; empty for standard output

    bool modern() const { return mode == output_mode::modern; }
};

struct command_line {
    std::optional<options> value;  // none: the run ends with `status`
    int status = 0;
    file_descriptor output;        // the -o file, created and not yet emptied; none for standard output
};

// Reads the command line. On a refusal the message (or the usage text) has
// been printed and `value` is empty; --help and --version end with status 0
// after their text.
command_line options_parse(int argc, char** argv);

// Empties the -o file once it is known to be none of the sets' member files
// nor an archive named as a set (compared by device and inode). Returns
// false after a message.
bool options_prepare_output(const options& options, const file_descriptor& output);

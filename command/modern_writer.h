// The SQL text of the --modern output: a UTF-8 connection, a table of
// nullable typed columns in utf8mb4 with a spatially indexed geometry
// column, and the data as multi-row INSERTs with explicit column lists
// inside one transaction for the whole run (or LOAD DATA lines with -i).
// Geometries go out as exact WKT; texts are converted to UTF-8; values
// come from their stored text and are NULL where the file holds none.
// Names and texts are quoted by sql_writer's helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modern_values.h"
#include "output.h"
#include "output_options.h"
#include "pairlist.h"
#include "shapefile.h"
#include "text_encoding.h"

class modern_writer {
public:
    // Both are borrowed for the writer's life.
    modern_writer(output& out, const output_options& options);

    // SET NAMES utf8mb4; written first (not in the delimited form).
    void begin_run();

    // Prepares the writer for one opened set: its texts are decoded from
    // `encoding` (an iconv name), its columns named by `remaps` (read from
    // the set's first record on, so names may still be added), the SRID
    // taken from the options as they stand now. Returns
    // false, after a message, when iconv cannot convert from `encoding`.
    bool begin_set(const rirezeda::shapefile* set, const std::string& encoding,
                   const rirezeda::pairlist* remaps);

    // Appends the UTF-8 form of a raw name or text from the current set to
    // `out` (decoded as ISO-8859-1 when it is not valid in the set's
    // encoding); false in that case.
    bool decode(std::string_view bytes, std::string& out);

    // DROP TABLE and CREATE TABLE for the current set.
    void schema();

    // Writes one record of the current set: opens the transaction and an
    // INSERT as needed. Warnings (invalid values and texts) go out through
    // varlo_message, naming the record, the field and the stored text.
    // False, with nothing written, when the shape's text could not be made
    // (out of memory, after a message).
    bool record(const rirezeda::shapefile_record* record);

    // Closes the open INSERT of the current set.
    void end_set();

    // Closes the open INSERT and ends the transaction, if one was started:
    // COMMIT, or ROLLBACK when the run failed (nothing of it then loads).
    void end_run(bool commit);

private:
    struct prepared_cell {
        cell_state state = cell_state::null;
        bool quoted = false;  // a text or a date: written between quotes
        std::string text;     // the literal (texts in UTF-8, unescaped); reused
    };

    void prepare_cells(const rirezeda::shapefile_record* record);
    void write_sql_row();
    void write_delimited_row();
    void write_geometry_call();
    void close_statement();
    void make_insert_head();

    output& out_;
    const output_options& options_;
    const rirezeda::shapefile* set_ = nullptr;
    const rirezeda::pairlist* remaps_ = nullptr;
    text_decoder decoder_;
    std::string encoding_;        // the current set's source encoding
    std::string insert_head_;     // "INSERT INTO `t` (`a`, `geo`) VALUES\n" of the current set
    std::string srid_suffix_;     // ", N" or ", N, 'axis-order=long-lat'", or empty
    std::vector<prepared_cell> cells_;  // one per table field, reused
    std::string wkt_;             // the current record's geometry, reused
    std::size_t statement_rows_ = 0;   // rows in the open INSERT; 0: none open
    std::size_t statement_bytes_ = 0;  // bytes written of the open INSERT
    bool transaction_ = false;         // START TRANSACTION was written
};

// The SQL text of the --modern output: a UTF-8 connection, a table of
// nullable typed columns in utf8mb4 with a spatially indexed geometry
// column, and the data as multi-row INSERTs with explicit column lists (or
// LOAD DATA lines with -i).
//
// A load with schema and data never costs the table it replaces: the rows
// go into a staging table of the run's own (load_protocol), committed in
// batches, and only a run that read everything swaps it in with one atomic
// RENAME TABLE; a run that fails drops its staging table and leaves the
// table as it was. Data alone (-s) goes in one transaction: all or none.
// Geometries go out as exact binary (hex WKB), or as exact WKT with --wkt
// and in text columns; texts are converted to UTF-8; values
// come from their stored text and are NULL where the file holds none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "load_protocol.h"
#include "modern_values.h"
#include "repeated_warnings.h"
#include "writer.h"

// The most bytes a row of the plan's table can take in a statement when
// its shape's content holds `shape_bytes` bytes and its table record
// `record_bytes` bytes.
std::uint64_t modern_row_bytes_bound(const options& options, const table_plan& plan, std::int64_t shape_bytes,
                                     std::int64_t record_bytes);

// The statement size the server takes: --max-allowed-packet, else the
// server's default (16 MiB for MariaDB, 64 MiB for MySQL 8).
std::size_t modern_packet_limit(const options& options);

// The warning for a row of `bytes` bytes past the packet limit: the
// record (`record` counts from 0, the message from 1), the size and the
// settings that load it.
void modern_warn_large_row(const options& options, const std::string& set_name, std::int32_t record,
                           std::uint64_t bytes, bool bound);

class modern_writer final : public writer {
public:
    modern_writer(const options& options, output& out) : options_(options), out_(out) {}

    // SET NAMES utf8mb4 first, unless the run writes lines or nothing.
    void begin(const table_plan& plan) override;
    void schema() override;
    void begin_set(const set_plan& set) override;
    // Opens the transaction and an INSERT as needed. Warnings (invalid
    // values and texts) go out through varlo_message, naming the record
    // (from 1), the field and the stored text; each fault of a field is
    // told for its first few records in a set, and counted past them.
    bool record(const rirezeda::shapefile_record& record) override;
    // Closes the open INSERT of the set and tells how many warnings of a
    // kind were counted past those shown.
    void end_set() override;
    // Closes the open INSERT and ends the transaction, if one was started;
    // a complete run commits it and swaps the staging table in, any other
    // rolls back and drops the staging table.
    void finish(run_outcome outcome) override;

private:
    struct prepared_cell {
        cell_state state = cell_state::null;
        bool quoted = false;  // a text or a date: written between quotes
        std::string text;     // the literal (texts in UTF-8, unescaped); reused
    };

    void _prepare_cells(const rirezeda::shapefile_record& record);
    void _append_sql_row();
    void _append_delimited_row();
    void _append_geometry_call();  // ST_GeomFromWKB(x'...') or ST_GeomFromText('...')
    void _close_statement();
    void _make_insert_head();
    void _start_transaction();
    // The CREATE TABLE of the planned table under `name`, without its semicolon.
    void _append_create_table(std::string& text, const std::string& name) const;
    void _append_statements(const std::vector<std::string>& statements);
    // The note naming the columns made TEXT so that the row fits.
    void _note_text_columns(const std::vector<std::string>& columns) const;
    bool _shapes() const;

    const options& options_;
    output& out_;
    const table_plan* plan_ = nullptr;
    const set_plan* set_ = nullptr;
    std::string insert_head_;           // "INSERT INTO `t` (`a`, `geo`) VALUES\n" of the current set
    std::string srid_suffix_;           // ", N" or ", N, 'axis-order=long-lat'", or empty
    std::vector<prepared_cell> cells_;  // one per field of the set, reused
    repeated_warnings warnings_;        // the set's warnings, by field and fault
    std::string geometry_;              // the current record's geometry as hex WKB or WKT, reused
    std::string text_;                  // the row being made, reused
    std::size_t statement_rows_ = 0;    // rows in the open INSERT; 0: none open
    std::size_t statement_bytes_ = 0;   // bytes written of the open INSERT
    std::size_t transaction_bytes_ = 0; // bytes written in the open transaction
    std::size_t statement_limit_ = STATEMENT_BYTES;  // a multi-row statement closes before this
    bool transaction_ = false;          // START TRANSACTION was written
    bool staged_ = false;               // rows go to the staging table, swapped in at the end
    bool schema_written_ = false;
    std::string target_;                // the table the rows go into: the staging table or the table
    load_tables tables_;                // a staged load's tables
};

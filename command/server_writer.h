// The direct load (--modern --database): the --modern table and rows go
// straight into the server over the run's own connections, no client in
// between and no SQL text per row. The table and values are the --modern
// output's (modern_table); the rows travel as bound values, the geometry as
// WKB bytes, by the route the server allows (server_sender). A load with
// schema and data keeps the pipe's guarantees: the rows go into a staging
// table committed in batches, swapped in by one atomic RENAME TABLE only
// when everything was read and taken; a failed, refused, lost or
// interrupted load drops the staging table and leaves the table as it was.
// Data alone (-s) goes in one transaction: all or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interrupt.h"
#include "load_protocol.h"
#include "modern_table.h"
#include "progress.h"
#include "server_connection.h"
#include "server_sender.h"
#include "writer.h"

// The connections of a direct load, one per --jobs, spread over the --host
// list, made before any set is read (the password asked for once). Empty
// after a message when one cannot be made.
std::vector<std::unique_ptr<server_connection>> server_writer_connect(const options& options);

class server_writer final : public writer {
public:
    // `connections` holds at least one; `progress` counts the rows the
    // server has taken.
    server_writer(const options& options, std::vector<std::unique_ptr<server_connection>> connections,
                  progress_line& progress);
    ~server_writer() override;

    // Chooses the route and, from here to finish, turns Ctrl-C into a stop.
    void begin(const table_plan& plan) override;
    void schema() override;
    void begin_set(const set_plan& set) override;
    // Adds the record's row to the chunk being filled and sends the chunk
    // once it is full. Warnings as for modern_writer. Nothing is done once
    // the load has stopped.
    bool record(const rirezeda::shapefile_record& record) override;
    // Sends the set's last rows; tells the warnings counted past those shown.
    void end_set() override;
    // Sends the last rows and commits; a complete load swaps the staging
    // table in, any other rolls back and drops it.
    void finish(run_outcome outcome) override;
    stop_status stopped() const override;

private:
    void _choose_route();
    static bool _infile_allowed(server_connection& connection);
    send_route _route_of(const set_plan& set) const;
    void _number_as_the_server();
    std::shared_ptr<const load_statement> _statement(const set_plan& set) const;
    void _flush();
    void _count();
    bool _run(server_connection& connection, const std::string& sql, const char* what);
    bool _run_all(server_connection& connection, const std::vector<std::string>& statements, const char* what);
    void _report(const server_connection& connection, const char* what);
    void _swap();
    void _drop_staging();

    const options& options_;
    std::vector<std::unique_ptr<server_connection>> connections_;
    std::unique_ptr<sender_pool> pool_;  // a sender per connection, from begin on
    progress_line& progress_;
    std::optional<interrupt_guard> interrupt_;
    const table_plan* plan_ = nullptr;
    const set_plan* set_ = nullptr;
    send_route route_ = send_route::bulk;       // the route of rows with shapes of many points
    send_route small_rows_ = send_route::bulk;  // the route of points, and of rows without shapes
    std::string target_;                        // the table the rows go into: the staging table or the table
    load_tables tables_;                        // a staged load's tables
    std::string srid_arguments_;                // after the geometry in ST_GeomFromWKB(?...)
    bool staged_ = false;
    bool schema_written_ = false;
    bool keys_ = false;  // the rows carry their auto-increment key
    std::uint64_t next_key_ = 1;
    std::uint64_t key_step_ = 1;                       // the server's auto_increment_increment
    bool shapes_ = false;                              // the current set's rows carry a geometry
    std::shared_ptr<const load_statement> statement_;  // of the current set
    std::vector<modern_value> values_;                 // one per field of the set, reused
    repeated_warnings warnings_;                       // the set's warnings, by field and fault
    std::string geometry_;                             // a LOAD DATA line's geometry as hex WKB or text, reused
    row_chunk chunk_;                                  // the rows being gathered
    std::size_t chunk_rows_ = 0;                       // a chunk goes out with this many rows
    std::size_t chunk_bytes_ = 0;                      // or once it holds this many bytes
    std::int64_t counted_ = 0;                         // acknowledged rows shown on the progress line
    int failure_ = 0;                                  // the status to end with; 0 while all is well
};

// The one interface of the command's outputs: the run calls begin once the
// plan is made, then schema, then for each set begin_set, record per record
// and end_set, and finish at the end whatever happened. Three
// implementations: classic_writer (the default output), modern_writer
// (--modern) and server_writer (--modern --database: no text, the rows go
// into the server).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "options.h"
#include "output.h"
#include "shapefile.h"
#include "table_plan.h"

// How a run ended, for the writer to seal its output.
enum class run_outcome {
    complete,  // every record was read (or the user accepted a damaged read)
    damaged,   // records were lost to damaged input
    failed,    // the run stopped: nothing of it should load
};

class writer {
public:
    virtual ~writer() = default;

    // The table is decided; `plan` is borrowed until finish.
    virtual void begin(const table_plan& plan) = 0;
    // DROP TABLE and CREATE TABLE of the planned table.
    virtual void schema() = 0;
    // The records that follow come from this set; `set` is borrowed until
    // end_set.
    virtual void begin_set(const set_plan& set) = 0;
    // Writes one record. False, with nothing written, when its shape's text
    // could not be made (out of memory, after a message).
    virtual bool record(const rirezeda::shapefile_record& record) = 0;
    virtual void end_set() = 0;
    // Ends the output, whatever happened.
    virtual void finish(run_outcome outcome) = 0;
    // The status the run must end with because the writer cannot go on (a
    // server that refused a row, a lost connection, an interrupt), after
    // its message; none while all is well. Text outputs report write
    // failures through their output instead.
    virtual std::optional<int> stopped() const { return std::nullopt; }
};

class progress_line;
class server_connection;

// The writer of the options' output; `options`, `out` and `progress` are
// borrowed for its life. A direct load takes the connections the run
// opened (server_writer_connect), one per job.
std::unique_ptr<writer> writer_make(const options& options, output& out, progress_line& progress,
                                    std::vector<std::unique_ptr<server_connection>> connections);

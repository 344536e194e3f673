// The one interface of the command's outputs: the run calls begin once the
// plan is made, then schema, then for each set begin_set, record per record
// and end_set, and finish at the end whatever happened. Two
// implementations: classic_writer (the default output) and modern_writer
// (--modern).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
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
};

// The writer of the options' output; `options` and `out` are borrowed for
// its life.
std::unique_ptr<writer> writer_make(const options& options, output& out);

// What one output puts into the CREATE TABLE statement that both lay out
// alike: the name, a line for the auto-increment key, a line per column, the
// geometry column and its spatial index, the primary key.
struct table_types {
    std::string_view key;              // the auto-increment key's type
    std::vector<std::string> columns;  // one type per planned column
    std::string geometry;              // the geometry column's type
    bool spatial_index = false;        // the geometry column is indexed
    std::string_view table_options;    // between the closing parenthesis and the semicolon
};

// Appends CREATE TABLE `name` of the plan's columns, typed by `types`,
// without its semicolon (a --modern load runs it as a prepared statement).
void writer_append_create_table(std::string& out, const table_plan& plan, std::string_view name,
                                const table_types& types);

// Appends one line of LOAD DATA (-i) as both outputs write it: \N for the
// auto-increment key, which the server fills, then `values` values, each
// appended by append_value(i) (escaped for LOAD DATA, or \N), then
// `geometry` when given; tab-separated, ended by a newline.
template <typename AppendValue>
void writer_append_line(std::string& out, const table_plan& plan, std::size_t values, AppendValue append_value,
                        const std::string* geometry)
{
    bool first = true;
    const auto next_value = [&] {
        if (!first) out += '\t';
        first = false;
    };
    if (plan.auto_increment_key) {
        next_value();
        out += "\\N";
    }
    for (std::size_t i = 0; i < values; ++i) {
        next_value();
        append_value(i);
    }
    if (geometry != nullptr) {
        next_value();
        out += *geometry;
    }
    out += '\n';
}

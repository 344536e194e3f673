#include "run.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "message.h"
#include "options.h"
#include "output.h"
#include "owners.h"
#include "progress.h"
#include "query.h"
#include "repeated_warnings.h"
#include "reproject.h"
#include "run_plan.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "writer.h"

using namespace rirezeda;

namespace {

// What a run holds while its sets go by.
struct run_state {
    run_state(const options& given, int fd) : settings(given), progress(given.modern() && given.progress)
    {
        out.fd = fd;
        sql = writer_make(settings, out);
        if (given.modern() && given.to_srid) reproject.emplace(*given.to_srid, given.srid);
    }

    const options& settings;
    run_plan plan;  // made before any output; its sets own their extracted archives until the run ends
    output out;
    std::unique_ptr<writer> sql;
    progress_line progress;
    std::optional<reprojector> reproject;  // --to-srid
    bool lost_records = false;     // a pass ended early
    std::int64_t records_lost = 0;  // of the sets read without a query, what their counts promised and was not read
    std::int64_t records_read = 0;  // with a query: the rows it was tested on
    std::int64_t records_written = 0;
};

// The records a set is expected to hold: the table's count, else the
// index's entries.
std::int64_t _expected_records(const shapefile& set)
{
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF)) return set.dbf->records;
    if (shapefile_has(&set, SHAPEFILE_HAS_SHX)) return std::max<std::int64_t>(0, shx_entry_count(set.shx));
    return 0;
}

// Writes the records of one opened set.
stop_status _write_set(run_state& run, shapefile& set, const planned_set& planned)
{
    const set_plan& plan = planned.plan;
    const int transformation = planned.transformation;
    const shapefile_scan_owner scan = query_scan(run.settings, set);
    if (!scan) return EXIT_USAGE;
    // The plan knows the count when the run leaves the index unread.
    const std::int64_t expected = planned.expected_records >= 0 ? planned.expected_records : _expected_records(set);
    run.progress.expect(expected);
    run.sql->begin_set(plan);
    std::int64_t written = 0;
    repeated_warnings untransformed;
    while (run.out.error == 0) {
        const shapefile_record_owner record(shapefile_scan_read_next(scan.get()));
        if (!record) break;
        if (transformation >= 0 && record->geometry != nullptr &&
            !run.reproject->transform(transformation, *record->geometry) && untransformed.count(0)) {
            varlo_message(nullptr, "Warning: record %d of `%s' cannot be transformed to EPSG:%d; its shape is written empty.\n",
                          record->number + 1, plan.name.c_str(), run.reproject->target_srid());
        }
        if (!run.sql->record(*record)) return EXIT_NO_MEMORY;
        run.progress.count();
        ++written;
    }
    run.sql->end_set();
    run.records_written += written;
    if (run.settings.query && set.dbf->end_position >= 0) {
        run.records_read += set.dbf->end_position - set.deleted_records;
    }
    untransformed.end_set([&](std::size_t, std::int64_t more) {
        varlo_message(nullptr, "Warning: %lld more records of `%s' cannot be transformed to EPSG:%d; their shapes are written empty.\n",
                      static_cast<long long>(more), plan.name.c_str(), run.reproject->target_srid());
    });
    if (set.deleted_records > 0) {
        varlo_message(nullptr, "Note: %lld deleted records of `%s' were skipped.\n",
                      static_cast<long long>(set.deleted_records), plan.name.c_str());
    }
    if (set.lost_records) {
        run.lost_records = true;
        if (!run.settings.query) run.records_lost += std::max<std::int64_t>(0, expected - written);
    }
    return std::nullopt;
}

int _loop(run_state& run)
{
    const options& options = run.settings;
    if (const stop_status stop = run_plan_make(options, run.reproject, run.plan)) return *stop;
    run.sql->begin(*run.plan.table);
    if (options.schema) run.sql->schema();
    for (planned_set& planned : run.plan.sets) {
        stop_status status;
        const shapefile_owner set = run_plan_open(run.plan, planned, status);
        if (!set) return status.value_or(EXIT_OPEN_FAILED);
        if (!options.data) continue;
        if (const stop_status stop = _write_set(run, *set, planned)) return *stop;
        if (run.out.error != 0) return EXIT_WRITE_FAILED;
    }
    return run.lost_records ? EXIT_LOST_RECORDS : EXIT_OK;
}

// --modern: the note on a query that matched none of the records read.
// The table is kept as it was unless --accept-empty asks for it empty.
void _note_no_match(const run_state& run)
{
    const options& options = run.settings;
    std::string ending = "no row was written";
    if (options.schema && !options.delimited) {
        const std::string table = "`" + run.plan.table->table + "'";
        ending = options.accept_empty ? table + " is now empty"
                                      : table + " is kept as it was (--accept-empty loads the empty table)";
    }
    varlo_message(nullptr, "Note: the query `%s' matched none of the %lld records read; %s.\n",
                  varlo_escape(*options.query).c_str(), static_cast<long long>(run.records_read), ending.c_str());
}

// Ends the output and decides the exit status: a write failure or a pass
// ended for want of memory outweighs what the run looked like.
int _finish(run_state& run, int status)
{
    const options& options = run.settings;
    // The progress ends with its count, before the notes on how the load ended.
    run.progress.finish();
    const bool damaged = status == EXIT_LOST_RECORDS && !options.accept_damaged;
    const bool matched_none = options.modern() && options.data && options.query && run.plan.table &&
                              run.records_written == 0 && (status == EXIT_OK || status == EXIT_LOST_RECORDS) &&
                              !varlo_out_of_memory_reported();
    const bool kept_empty = matched_none && !options.accept_empty;
    const bool complete = (status == EXIT_OK || (status == EXIT_LOST_RECORDS && !damaged)) && !kept_empty;
    run.sql->finish(complete ? run_outcome::complete : damaged ? run_outcome::damaged : run_outcome::failed);
    if (options.modern() && options.data && status == EXIT_LOST_RECORDS && run.plan.table && (damaged || complete)) {
        const std::string lost =
            run.records_lost > 0 ? std::to_string(run.records_lost) + " records were lost" : "records were lost";
        if (damaged) {
            varlo_message(nullptr, "Note: %s to damaged input; `%s' is kept as it was (--accept-damaged loads what was read).\n",
                          lost.c_str(), run.plan.table->table.c_str());
        } else {
            varlo_message(nullptr, "Note: %s to damaged input; `%s' holds what was read.\n", lost.c_str(),
                          run.plan.table->table.c_str());
        }
    }
    if (matched_none && !damaged) _note_no_match(run);
    if (kept_empty && status == EXIT_OK) status = EXIT_NO_MATCH;
    if (!output_flush(run.out)) {
        varlo_message(nullptr, "Couldn't write the output: Error %i: %s\n", run.out.error,
                      std::strerror(run.out.error));
        if (status == EXIT_OK || status == EXIT_LOST_RECORDS) status = EXIT_WRITE_FAILED;
    }
    if (varlo_out_of_memory_reported()) status = EXIT_NO_MEMORY;
    return status;
}

int _run(int argc, char** argv)
{
    varlo_out_of_memory_reset();
    const command_line line = options_parse(argc, argv);
    if (!line.value) return line.status;
    if (!options_prepare_output(*line.value, line.output)) return EXIT_USAGE;
    run_state run(*line.value, line.output.valid() ? line.output.get() : STDOUT_FILENO);
    int status = EXIT_OK;
    try {
        status = _loop(run);
    } catch (const std::bad_alloc&) {
        varlo_message(nullptr, "Out of memory\n");
        status = EXIT_NO_MEMORY;
    }
    return _finish(run, status);
}

}  // namespace

int varlofeed_run(int argc, char** argv)
{
    try {
        return _run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Copies of option arguments and names before the run starts.
        varlo_message(nullptr, "Couldn't initialize, out of memory?\n");
        return EXIT_NO_MEMORY;
    }
}

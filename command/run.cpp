#include "run.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "compare.h"
#include "exit_status.h"
#include "message.h"
#include "options.h"
#include "output.h"
#include "owners.h"
#include "progress.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "srid.h"
#include "table_plan.h"
#include "text_encoding.h"
#include "writer.h"

using namespace rirezeda;

namespace {

// What a run holds while its sets go by.
struct run_state {
    run_state(const options& given, int fd) : settings(given), namer(given), progress(given.modern() && given.progress)
    {
        out.fd = fd;
        sql = writer_make(settings, out);
    }

    const options& settings;
    output out;
    std::unique_ptr<writer> sql;
    column_namer namer;
    std::optional<table_plan> plan;  // made at the first set
    progress_line progress;
    bool lost_records = false;
};

bool _has(const shapefile& set, std::uint32_t flag)
{
    return (set.flags & flag) != 0;
}

// The set at `path`, opened with the members the options allow, or null
// after a message with `status` set.
shapefile_owner _open_set(const options& options, const std::string& path, int& status)
{
    std::uint32_t member_flags = options.member_flags;
    if (options.modern()) {
        member_flags |= SHAPEFILE_ALL_SHAPES;
        // A set that ships no table loads its shapes alone.
        std::error_code error;
        if ((member_flags & (SHAPEFILE_NO_DBF | SHAPEFILE_NO_SHP)) == 0 &&
            std::filesystem::exists(path + ".shp", error) && !std::filesystem::exists(path + ".dbf", error) &&
            !error) {
            varlo_message(nullptr, "Note: %s.dbf does not exist; converting the shapes only.\n", path.c_str());
            member_flags |= SHAPEFILE_NO_DBF;
        }
    }
    shapefile_owner set(shapefile_init(member_flags));
    if (!set) {
        varlo_message(nullptr, "Couldn't initialize, out of memory?\n");
        status = EXIT_NO_MEMORY;
        return nullptr;
    }
    if (shapefile_open(set.get(), path.c_str(), 'r') < 0) {
        if (!varlo_out_of_memory_reported()) varlo_message(nullptr, "Couldn't open files, missing files?\n");
        status = EXIT_OPEN_FAILED;
        return nullptr;
    }
    return set;
}

// A new scan of the set, filtered by the query key=value when one is given;
// null after a message (a query without "=", a key the table lacks).
shapefile_scan_owner _scan(shapefile& set, const std::optional<std::string>& query)
{
    if (!query) return shapefile_scan_owner(shapefile_scan_init(&set, nullptr, nullptr, nullptr));
    const std::size_t equals = query->find('=');
    if (equals == std::string::npos) {
        varlo_message(nullptr, "Bad query format '%s', should be of the form 'key=value'.", query->c_str());
        return nullptr;
    }
    const std::string key = query->substr(0, equals);
    const std::string value = query->substr(equals + 1);
    return shapefile_scan_owner(shapefile_scan_init(&set, &compare_string_ci_eq, key.c_str(), value.c_str()));
}

// The records a set is expected to hold: the table's count, else the
// index's entries.
std::int64_t _expected_records(const shapefile& set)
{
    if (_has(set, SHAPEFILE_HAS_DBF)) return set.dbf->records;
    if (_has(set, SHAPEFILE_HAS_SHX) && set.shx->header) {
        return std::max<std::int64_t>(0, (std::int64_t{set.shx->header->filelength} * 2 - 100) / 8);
    }
    return 0;
}

// --modern reads each set's texts in its own encoding, and takes the SRID of
// the run from the first set's .prj. Returns the status to end with, or -1.
int _read_modern_set(const options& options, shapefile& set, bool first, set_plan& plan,
                     text_decoder& decoder, std::optional<int>& srid)
{
    srid = options.srid;
    if (first && _has(set, SHAPEFILE_HAS_SHP) && !options.srid && !options.geometry_as_text) {
        const srid_choice choice = srid_from_prj(set.base_name);
        if (!choice.note.empty()) varlo_message(nullptr, "%s", choice.note.c_str());
        srid = choice.srid;
    }
    // encoding_choose reads the table through once and rewinds it.
    const std::optional<encoding_choice> encoding = encoding_choose(&set, options.encoding);
    if (!encoding) return varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_USAGE;
    if (!encoding->note.empty()) varlo_message(nullptr, "%s", encoding->note.c_str());
    if (!decoder.open(encoding->name)) {
        varlo_message(nullptr, "Couldn't convert texts from %s to UTF-8.\n", encoding->name.c_str());
        return EXIT_USAGE;
    }
    plan.decoder = &decoder;
    plan.encoding = encoding->name;
    return -1;
}

// Loads one opened set: names its columns, makes the plan and writes the
// schema at the first set, then writes its records. Returns the status to
// end the run with, or EXIT_OK to go on.
int _load_set(run_state& run, shapefile& set, bool first)
{
    const options& options = run.settings;
    set_plan plan;
    plan.set = &set;
    text_decoder decoder;
    std::optional<int> srid;
    if (options.modern()) {
        if (const int status = _read_modern_set(options, set, first, plan, decoder, srid); status >= 0) {
            return status;
        }
    }
    plan.columns = run.namer.name(set, plan.decoder, plan.encoding);
    if (first) {
        run.plan = table_plan_make(options, set, plan.columns, srid);
        if (!run.plan) return EXIT_USAGE;
        run.sql->begin(*run.plan);
        if (options.schema) run.sql->schema();
    }
    if (!options.data) return EXIT_OK;

    const shapefile_scan_owner scan = _scan(set, options.query);
    if (!scan) return EXIT_USAGE;
    run.progress.expect(_expected_records(set));
    run.sql->begin_set(plan);
    while (run.out.error == 0) {
        const shapefile_record_owner record(shapefile_scan_read_next(scan.get()));
        if (!record) break;
        if (!run.sql->record(*record)) return EXIT_NO_MEMORY;
        run.progress.count();
    }
    run.sql->end_set();
    if (set.lost_records) run.lost_records = true;
    return EXIT_OK;
}

// Ends the output and decides the exit status: a write failure or a pass
// ended for want of memory outweighs what the run looked like.
int _finish(run_state& run, int status)
{
    run.sql->finish(status == EXIT_OK || status == EXIT_LOST_RECORDS);
    run.progress.finish();
    if (!output_flush(run.out)) {
        varlo_message(nullptr, "Couldn't write the output: Error %i: %s\n", run.out.error,
                      std::strerror(run.out.error));
        if (status == EXIT_OK || status == EXIT_LOST_RECORDS) status = EXIT_WRITE_FAILED;
    }
    if (varlo_out_of_memory_reported()) status = EXIT_NO_MEMORY;
    return status;
}

int _loop(run_state& run)
{
    bool first = true;
    for (const std::string& path : run.settings.set_paths) {
        int status = EXIT_OK;
        const shapefile_owner set = _open_set(run.settings, path, status);
        if (!set) return status;
        status = _load_set(run, *set, first);
        if (status != EXIT_OK) return status;
        if (run.out.error != 0) return EXIT_WRITE_FAILED;
        first = false;
    }
    return run.lost_records ? EXIT_LOST_RECORDS : EXIT_OK;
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

#include "run.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "compare.h"
#include "exit_status.h"
#include "message.h"
#include "modern_writer.h"
#include "options.h"
#include "output.h"
#include "owners.h"
#include "progress.h"
#include "reproject.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "srid.h"
#include "table_plan.h"
#include "text_encoding.h"
#include "utf8.h"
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
    std::vector<resolved_set> sets;  // one per file argument, resolved before the run reads any; they own the
                                     // extracted archives until the run ends
    output out;
    std::unique_ptr<writer> sql;
    std::optional<table_plan> plan;  // made at the first set
    progress_line progress;
    std::optional<reprojector> reproject;  // --to-srid
    bool lost_records = false;     // a pass ended early
    std::int64_t records_lost = 0;  // of the sets read without a query, what their counts promised and was not read
};

// The members a set in an archive must bring: those _open_set needs.
archive_needs _archive_needs(const options& options)
{
    const bool shp = (options.member_flags & SHAPEFILE_NO_SHP) == 0;
    archive_needs needs;
    needs.shp = shp;
    needs.shx = shp && (options.member_flags & SHAPEFILE_NO_SHX) == 0 && !options.modern();
    needs.dbf = (options.member_flags & SHAPEFILE_NO_DBF) == 0 && !(options.modern() && shp);
    return needs;
}

// Every file argument made ready to open, before any is read: a set in an
// archive is extracted. Returns the status to end with, or -1.
int _resolve_sets(run_state& run)
{
    const archive_needs needs = _archive_needs(run.settings);
    run.sets.reserve(run.settings.set_paths.size());
    for (const std::string& argument : run.settings.set_paths) {
        resolved_set set;
        if (const int status = archive_resolve(argument, needs, set); status >= 0) return status;
        run.sets.push_back(std::move(set));
    }
    return -1;
}

// A note about a set names it as the user did, not by the directory its
// archive was extracted into.
void _note(const std::string& note, const resolved_set& set)
{
    if (set.base == set.shown) {
        varlo_message(nullptr, "%s", note.c_str());
        return;
    }
    std::string shown = note;
    for (std::size_t at = shown.find(set.base); at != std::string::npos; at = shown.find(set.base, at)) {
        shown.replace(at, set.base.size(), set.shown);
        at += set.shown.size();
    }
    varlo_message(nullptr, "%s", shown.c_str());
}

// The set, opened with the members the options allow, or null after a
// message with `status` set.
shapefile_owner _open_set(const options& options, const resolved_set& resolved, int& status, bool notes = true)
{
    const std::string& path = resolved.base;
    std::uint32_t member_flags = options.member_flags;
    if (options.modern()) {
        member_flags |= SHAPEFILE_ALL_SHAPES | SHAPEFILE_STORED_TABLE;
        // A set that ships no table loads its shapes alone; one that ships
        // no index is read in file order.
        const auto missing = [&](const char* member, std::uint32_t excluded) {
            std::error_code error;
            return (member_flags & (excluded | SHAPEFILE_NO_SHP)) == 0 &&
                   std::filesystem::exists(path + ".shp", error) &&
                   !std::filesystem::exists(path + member, error) && !error;
        };
        if (missing(".dbf", SHAPEFILE_NO_DBF)) {
            if (notes) {
                varlo_message(nullptr, "Note: %s.dbf does not exist; converting the shapes only.\n", resolved.shown.c_str());
            }
            member_flags |= SHAPEFILE_NO_DBF;
        }
        if (missing(".shx", SHAPEFILE_NO_SHX)) {
            if (notes) {
                varlo_message(nullptr, "Note: %s.shx does not exist; reading the shapes in file order.\n", resolved.shown.c_str());
            }
            member_flags |= SHAPEFILE_NO_SHX;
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
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF)) return set.dbf->records;
    if (shapefile_has(&set, SHAPEFILE_HAS_SHX)) return std::max<std::int64_t>(0, shx_entry_count(set.shx));
    return 0;
}

// What --modern learns of a set before any output: the encoding of its
// texts and the plan's column of each of its fields.
struct set_survey {
    std::string encoding;
    std::vector<std::size_t> column_of;
    bool sizes_known = false;            // the index gave its largest record
    std::int32_t largest_record = 0;
    std::int64_t largest_shape_bytes = 0;
    std::int64_t record_bytes = 0;       // the table's record length
    int transformation = -1;             // --to-srid: the reprojector's transformation of its shapes
};

// The largest record of a --modern set, from its index, before any output.
void _size_records(shapefile& set, set_survey& survey)
{
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF)) survey.record_bytes = set.dbf->record_length;
    if (!shapefile_has(&set, SHAPEFILE_HAS_SHP)) {
        survey.sizes_known = true;
        return;
    }
    survey.sizes_known = shapefile_has(&set, SHAPEFILE_HAS_SHX) &&
                         shx_largest_record(set.shx, survey.largest_record, survey.largest_shape_bytes);
}

// The encoding of a --modern set's texts, and a decoder open on it.
// Returns the status to end with, or -1.
int _choose_encoding(const options& options, const resolved_set& resolved, shapefile& set, set_plan& plan,
                     text_decoder& decoder)
{
    // encoding_choose reads the table through once, measuring its numbers'
    // digits on the way, and rewinds it.
    rirezeda::dbf_survey survey;
    const std::optional<encoding_choice> encoding = encoding_choose(&set, options.encoding, &survey);
    if (!encoding) return varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_USAGE;
    if (!encoding->note.empty()) _note(encoding->note, resolved);
    if (!decoder.open(encoding->name)) {
        varlo_message(nullptr, "Couldn't convert texts from %s to UTF-8.\n", encoding->name.c_str());
        return EXIT_USAGE;
    }
    plan.decoder = &decoder;
    plan.encoding = encoding->name;
    plan.digits = std::move(survey.numbers);
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF) && encoding_widens(encoding->name)) {
        // Such texts are decoded once more to size their columns.
        const std::vector<dbf_field>& fields = set.dbf->fields;
        plan.decoded_widths.assign(fields.size(), 0);
        std::string decoded;
        rirezeda::dbf_survey scratch;
        const int read = rirezeda::dbf_survey_run(set.dbf, scratch, [&](const dbf_field& field, std::string_view bytes) {
            decoded.clear();
            decoder.to_utf8(bytes, decoded);
            std::size_t& width = plan.decoded_widths[static_cast<std::size_t>(&field - fields.data())];
            width = std::max(width, rirezeda::utf8_characters(decoded));
        });
        if (read != 0) return EXIT_NO_MEMORY;
    }
    return -1;
}

// --modern plans the table from every set before any output: each is
// opened, its encoding chosen and its fields added to the table's columns.
// The SRID of the run comes from --to-srid, else --srid, else the first
// set's .prj; with --to-srid each set's transformation is made here, so a
// set whose system is unknown is refused before any output. Returns the
// status to end with, or -1 with the plan made.
int _survey(run_state& run, std::vector<set_survey>& surveys)
{
    const options& options = run.settings;
    table_planner planner(options);
    std::optional<int> srid = options.to_srid ? options.to_srid : options.srid;
    bool geometry = false;
    for (const resolved_set& resolved : run.sets) {
        int status = EXIT_OK;
        const shapefile_owner set = _open_set(options, resolved, status);
        if (!set) return status;
        if (surveys.empty() && shapefile_has(set.get(), SHAPEFILE_HAS_SHP) && !srid && !options.geometry_as_text) {
            const srid_choice choice = srid_from_prj(set->base_name);
            if (!choice.note.empty()) _note(choice.note, resolved);
            srid = choice.srid;
        }
        set_plan plan;
        text_decoder decoder;
        const int chosen = _choose_encoding(options, resolved, *set, plan, decoder);
        if (chosen >= 0) return chosen;
        if (!planner.add_set(*set, plan)) return EXIT_USAGE;
        set_survey survey{plan.encoding, plan.column_of};
        if (run.reproject && shapefile_has(set.get(), SHAPEFILE_HAS_SHP)) {
            survey.transformation = run.reproject->prepare(set->base_name);
            if (survey.transformation < 0) return varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_USAGE;
        }
        _size_records(*set, survey);
        surveys.push_back(survey);
        geometry = geometry || shapefile_has(set.get(), SHAPEFILE_HAS_SHP);
    }
    run.plan = planner.make(run.sets.front().base, geometry, srid);
    if (!run.plan) return EXIT_USAGE;
    for (std::size_t i = 0; i < surveys.size(); ++i) {
        const set_survey& survey = surveys[i];
        if (!survey.sizes_known || !options.data || options.delimited) continue;
        const std::uint64_t bound =
            modern_row_bytes_bound(options, *run.plan, survey.largest_shape_bytes, survey.record_bytes);
        if (bound > modern_packet_limit(options)) {
            modern_warn_large_row(options, run.sets[i].shown, survey.largest_record, bound, true);
        }
    }
    return -1;
}

// Writes the records of one opened set. Returns the status to end the run
// with, or EXIT_OK to go on.
int _write_set(run_state& run, shapefile& set, const set_plan& plan, int transformation)
{
    const shapefile_scan_owner scan = _scan(set, run.settings.query);
    if (!scan) return EXIT_USAGE;
    const std::int64_t expected = _expected_records(set);
    run.progress.expect(expected);
    run.sql->begin_set(plan);
    std::int64_t written = 0;
    while (run.out.error == 0) {
        const shapefile_record_owner record(shapefile_scan_read_next(scan.get()));
        if (!record) break;
        if (transformation >= 0 && record->geometry != nullptr &&
            !run.reproject->transform(transformation, *record->geometry)) {
            varlo_message(nullptr, "Warning: record %d of `%s' cannot be transformed to EPSG:%d; its shape is written empty.\n",
                          record->number, set.base_name.c_str(), run.reproject->target_srid());
        }
        if (!run.sql->record(*record)) return EXIT_NO_MEMORY;
        run.progress.count();
        ++written;
    }
    run.sql->end_set();
    if (set.deleted_records > 0) {
        varlo_message(nullptr, "Note: %lld deleted records of `%s' were skipped.\n",
                      static_cast<long long>(set.deleted_records), set.base_name.c_str());
    }
    if (set.lost_records) {
        run.lost_records = true;
        if (!run.settings.query) run.records_lost += std::max<std::int64_t>(0, expected - written);
    }
    return EXIT_OK;
}

int _loop(run_state& run)
{
    const options& options = run.settings;
    if (const int status = _resolve_sets(run); status >= 0) return status;
    std::vector<set_survey> surveys;
    if (options.modern()) {
        if (const int status = _survey(run, surveys); status >= 0) return status;
    }
    table_planner planner(options);
    for (std::size_t i = 0; i < run.sets.size(); ++i) {
        int status = EXIT_OK;
        const shapefile_owner set = _open_set(options, run.sets[i], status, !options.modern());
        if (!set) return status;
        set_plan plan;
        plan.set = set.get();
        text_decoder decoder;
        if (options.modern()) {
            if (!decoder.open(surveys[i].encoding)) return EXIT_USAGE;  // it opened in the survey
            plan.decoder = &decoder;
            plan.encoding = surveys[i].encoding;
            plan.column_of = surveys[i].column_of;
            plan.sizes_known = surveys[i].sizes_known;
            table_plan_bind(*run.plan, plan);
        } else {
            planner.add_set(*set, plan);
            if (i == 0)
                run.plan =
                    planner.make(run.sets[i].base, shapefile_has(set.get(), SHAPEFILE_HAS_SHP), std::nullopt);
            if (!run.plan) return EXIT_USAGE;
        }
        if (i == 0) {
            run.sql->begin(*run.plan);
            if (options.schema) run.sql->schema();
        }
        if (!options.data) continue;
        status = _write_set(run, *set, plan, options.modern() ? surveys[i].transformation : -1);
        if (status != EXIT_OK) return status;
        if (run.out.error != 0) return EXIT_WRITE_FAILED;
    }
    return run.lost_records ? EXIT_LOST_RECORDS : EXIT_OK;
}

// Ends the output and decides the exit status: a write failure or a pass
// ended for want of memory outweighs what the run looked like.
int _finish(run_state& run, int status)
{
    const options& options = run.settings;
    const bool damaged = status == EXIT_LOST_RECORDS && !options.accept_damaged;
    run.sql->finish(status == EXIT_OK || (status == EXIT_LOST_RECORDS && !damaged) ? run_outcome::complete
                    : damaged                                                     ? run_outcome::damaged
                                                                                  : run_outcome::failed);
    if (options.modern() && options.data && status == EXIT_LOST_RECORDS && run.plan) {
        const std::string lost =
            run.records_lost > 0 ? std::to_string(run.records_lost) + " records were lost" : "records were lost";
        if (damaged) {
            varlo_message(nullptr, "Note: %s to damaged input; `%s' is kept as it was (--accept-damaged loads what was read).\n",
                          lost.c_str(), run.plan->table.c_str());
        } else {
            varlo_message(nullptr, "Note: %s to damaged input; `%s' holds what was read.\n", lost.c_str(),
                          run.plan->table.c_str());
        }
    }
    run.progress.finish();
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

#include "run_plan.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "message.h"
#include "modern_writer.h"
#include "query.h"
#include "shapefile.h"
#include "srid.h"
#include "utf8.h"

using namespace rirezeda;

namespace {

// The members a set in an archive must bring: those the plan opens.
archive_needs _archive_needs(const options& options)
{
    const bool shp = (options.member_flags & SHAPEFILE_NO_SHP) == 0;
    archive_needs needs;
    needs.shp = shp;
    needs.shx = shp && (options.member_flags & SHAPEFILE_NO_SHX) == 0 && !options.modern();
    needs.dbf = (options.member_flags & SHAPEFILE_NO_DBF) == 0 && !(options.modern() && shp);
    needs.plain_set = options.modern();
    return needs;
}

// Every file argument made ready to open, before any is read: a set in an
// archive is extracted.
stop_status _resolve_sets(const options& options, run_plan& plan)
{
    const archive_needs needs = _archive_needs(options);
    plan.sets.reserve(options.set_paths.size());
    for (const std::string& argument : options.set_paths) {
        planned_set& set = plan.sets.emplace_back();
        if (const stop_status stop = archive_resolve(argument, needs, set.source)) return stop;
        set.plan.name = set.source.shown;
    }
    return std::nullopt;
}

// The members the run opens: those the options allow; under --modern, less
// a .dbf or .shx the set does not ship (with a note), as a set that ships no
// table loads its shapes alone and one that ships no index is read in file
// order. None, after a message with `status` set, for a query on a set
// without its table.
std::optional<std::uint32_t> _member_flags(const options& options, const resolved_set& source, stop_status& status)
{
    std::uint32_t flags = options.member_flags;
    if (!options.modern()) return flags;
    // Messages name records from 1, as the key numbers the rows.
    flags |= SHAPEFILE_ALL_SHAPES | SHAPEFILE_STORED_TABLE | SHAPEFILE_NAMES_FROM_1;
    const std::string& path = source.base;
    const auto missing = [&](const char* member, std::uint32_t excluded) {
        std::error_code error;
        return (flags & (excluded | SHAPEFILE_NO_SHP)) == 0 && std::filesystem::exists(path + ".shp", error) &&
               !std::filesystem::exists(path + member, error) && !error;
    };
    if (missing(".dbf", SHAPEFILE_NO_DBF)) {
        if (options.query && options.data) {
            varlo_message(nullptr, "ERROR: The query `%s' needs the .dbf file: %s.dbf does not exist.\n",
                          varlo_escape(*options.query).c_str(), source.shown.c_str());
            status = EXIT_OPEN_FAILED;
            return std::nullopt;
        }
        varlo_message(nullptr, "Note: %s.dbf does not exist; converting the shapes only.\n", source.shown.c_str());
        flags |= SHAPEFILE_NO_DBF;
    }
    if (missing(".shx", SHAPEFILE_NO_SHX)) {
        varlo_message(nullptr, "Note: %s.shx does not exist; reading the shapes in file order.\n",
                      source.shown.c_str());
        flags |= SHAPEFILE_NO_SHX;
    }
    return flags;
}

// The set's members opened, or null after a message with `status` set.
shapefile_owner _open(const std::string& base, std::uint32_t member_flags, stop_status& status)
{
    shapefile_owner set(shapefile_init(member_flags));
    if (!set) {
        varlo_message(nullptr, "Couldn't initialize, out of memory?\n");
        status = EXIT_NO_MEMORY;
        return nullptr;
    }
    if (shapefile_open(set.get(), base.c_str(), 'r') < 0) {
        if (!varlo_out_of_memory_reported()) varlo_message(nullptr, "Couldn't open files, missing files?\n");
        status = EXIT_OPEN_FAILED;
        return nullptr;
    }
    return set;
}

// The encoding of a --modern set's texts, a decoder open on it, and its
// numbers' digits, from one read of its table.
stop_status _choose_encoding(const options& options, shapefile& set, planned_set& planned)
{
    set_plan& plan = planned.plan;
    rirezeda::dbf_survey survey;
    const std::optional<encoding_choice> encoding =
        encoding_choose(&set, planned.source.shown, options.encoding, &survey);
    if (!encoding) return varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_USAGE;
    if (!encoding->note.empty()) varlo_message(nullptr, "%s", encoding->note.c_str());
    planned.decoder = std::make_unique<text_decoder>();
    text_decoder& decoder = *planned.decoder;
    if (!decoder.open(encoding->name)) {
        varlo_message(nullptr, "Couldn't convert texts from %s to UTF-8.\n", encoding->name.c_str());
        return EXIT_USAGE;
    }
    plan.decoder = &decoder;
    plan.encoding = encoding->name;
    plan.digits = std::move(survey.numbers);
    if (shapefile_has(&set, SHAPEFILE_HAS_DBF) && encoding_widens(encoding->name)) {
        // A text of such an encoding can decode to more characters than it
        // has bytes: its column is sized from the decoded texts, one more
        // read of the table that only these rare encodings need.
        const std::vector<dbf_field>& fields = set.dbf->fields;
        plan.decoded_widths.assign(fields.size(), 0);
        std::string decoded;
        rirezeda::dbf_survey scratch;
        const int read =
            rirezeda::dbf_survey_run(set.dbf, scratch, [&](const dbf_field& field, std::string_view bytes) {
                decoded.clear();
                decoder.to_utf8(bytes, decoded);
                std::size_t& width = plan.decoded_widths[static_cast<std::size_t>(&field - fields.data())];
                width = std::max(width, rirezeda::utf8_characters(decoded));
            });
        if (read != 0) return EXIT_NO_MEMORY;
    }
    return std::nullopt;
}

// What a --modern set's index tells before any output: its largest record,
// and whether its records follow each other from the start of the .shp to
// its end. Then the run reads the shapes in file order, which finds the
// same records, and leaves the index unread.
void _survey_index(shapefile& set, planned_set& planned)
{
    shx_survey index;
    if (!shapefile_has(&set, SHAPEFILE_HAS_SHX) || !shx_survey_read(set.shx, index)) return;
    planned.largest_record = index.largest_record;
    planned.largest_shape_bytes = index.largest_length;
    if (!shapefile_has(&set, SHAPEFILE_HAS_DBF)) planned.expected_records = index.entries;
    const bool same_count = !shapefile_has(&set, SHAPEFILE_HAS_DBF) || index.entries == set.dbf->records;
    if (same_count && index.records_end >= 0 && index.records_end == set.shp->file_size) {
        planned.member_flags |= SHAPEFILE_NO_SHX;
    }
}

// One --modern set surveyed: opened once, its table read once for its
// encoding and digits, its index once for its record sizes, its .prj once
// for its SRID (the first set's, when no option gives one) and its
// transformation (--to-srid), its fields added to the table's columns and
// the query checked on it, quietly.
stop_status _survey_set(const options& options, std::optional<reprojector>& reproject, table_planner& planner,
                        std::optional<int>& srid, bool first, planned_set& planned)
{
    stop_status status;
    const std::optional<std::uint32_t> flags = _member_flags(options, planned.source, status);
    if (!flags) return status;
    planned.member_flags = *flags;
    const shapefile_owner set = _open(planned.source.base, planned.member_flags, status);
    if (!set) return status;
    const bool shapes = shapefile_has(set.get(), SHAPEFILE_HAS_SHP);
    planned.shapes = shapes;
    const bool srid_from_set = first && shapes && !srid && !options.geometry_as_text;
    const bool transformed = reproject && shapes;
    prj_file prj{set_member_status::absent, "", "", 0};
    if (srid_from_set || (transformed && !options.srid))
        prj = srid_read_prj(planned.source.base, planned.source.shown);
    if (srid_from_set) {
        const srid_choice choice = srid_from_prj(prj, planned.source.shown);
        if (!choice.note.empty()) varlo_message(nullptr, "%s", choice.note.c_str());
        srid = choice.srid;
    }
    if (const stop_status stop = _choose_encoding(options, *set, planned)) return stop;
    if (!planner.add_set(*set, planned.plan)) return EXIT_USAGE;
    planned.query_refused = options.query && options.data && !query_holds(options, *set);
    if (transformed) {
        planned.transformation = reproject->prepare(prj, planned.source.shown);
        if (planned.transformation < 0) return varlo_out_of_memory_reported() ? EXIT_NO_MEMORY : EXIT_USAGE;
    }
    if (shapefile_has(set.get(), SHAPEFILE_HAS_DBF)) {
        planned.expected_records = set->dbf->records;
        planned.record_bytes = set->dbf->record_length;
    }
    if (shapes) _survey_index(*set, planned);
    return std::nullopt;
}

// --modern plans the table from every set before any output. The SRID of
// the run comes from --to-srid, else --srid, else the first set's .prj;
// with --to-srid each set's transformation is made here, so a set whose
// system is unknown is refused before any output.
stop_status _plan_modern(const options& options, std::optional<reprojector>& reproject, run_plan& plan)
{
    table_planner planner(options);
    std::optional<int> srid = options.to_srid ? options.to_srid : options.srid;
    bool geometry = false;
    for (planned_set& set : plan.sets) {
        if (const stop_status stop =
                _survey_set(options, reproject, planner, srid, &set == &plan.sets.front(), set)) {
            return stop;
        }
        geometry = geometry || set.shapes;
    }
    plan.table = planner.make(plan.sets.front().source.base, geometry, srid);
    if (!plan.table) return EXIT_USAGE;
    // The query, once the names are checked: a typo must not reach the
    // output. Only a set that refuses it is opened again, for the reason.
    for (planned_set& set : plan.sets) {
        if (!set.query_refused) continue;
        stop_status status;
        const shapefile_owner opened = _open(set.source.base, set.member_flags, status);
        if (!opened) return status;
        if (!query_scan(options, *opened)) return EXIT_USAGE;
    }
    for (planned_set& set : plan.sets) {
        set.plan.sizes_known = !set.shapes || set.largest_record >= 0;
        if (set.largest_record < 0 || !options.data || options.delimited) continue;
        const std::uint64_t bound =
            modern_row_bytes_bound(options, *plan.table, set.largest_shape_bytes, set.record_bytes);
        if (bound > modern_packet_limit(options)) {
            modern_warn_large_row(options, set.source.shown, set.largest_record, bound, true);
        }
    }
    return std::nullopt;
}

// The default output plans from the first set alone, checks the query on
// it, and keeps it open for the run.
stop_status _plan_default(const options& options, run_plan& plan)
{
    planned_set& first = plan.sets.front();
    first.member_flags = options.member_flags;
    stop_status status;
    first.opened = _open(first.source.base, first.member_flags, status);
    if (!first.opened) return status;
    table_planner& planner = plan.planner.emplace(options);
    planner.add_set(*first.opened, first.plan);
    plan.table = planner.make(first.source.base, shapefile_has(first.opened.get(), SHAPEFILE_HAS_SHP), std::nullopt);
    if (!plan.table) return EXIT_USAGE;
    if (options.data && options.query && !query_scan(options, *first.opened)) return EXIT_USAGE;
    for (std::size_t i = 1; i < plan.sets.size(); ++i) plan.sets[i].member_flags = options.member_flags;
    return std::nullopt;
}

}  // namespace

stop_status run_plan_make(const options& options, std::optional<reprojector>& reproject, run_plan& plan)
{
    if (const stop_status stop = _resolve_sets(options, plan)) return stop;
    return options.modern() ? _plan_modern(options, reproject, plan) : _plan_default(options, plan);
}

shapefile_owner run_plan_open(run_plan& plan, planned_set& set, stop_status& status)
{
    shapefile_owner opened = set.opened ? std::move(set.opened) : _open(set.source.base, set.member_flags, status);
    if (!opened) return nullptr;
    set.plan.set = opened.get();
    // Later sets of the default output are named into the first set's
    // columns as they come; --modern sets take the names the plan gave
    // their fields.
    if (&set != &plan.sets.front() && plan.planner) plan.planner->add_set(*opened, set.plan);
    if (!plan.planner) table_plan_bind(*plan.table, set.plan);
    return opened;
}

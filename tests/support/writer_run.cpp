/*
 * Runs one writer end to end in a scratch directory. It opens every set and names each into one
 * planner, then plans the table from the first base and whether the first set has a .shp. It
 * writes the schema and the records into out.sql and reads that file back. The directory, the
 * descriptor and the sets all end with the call, so only the text is returned.
 */
#include "writer_run.h"

#include <fcntl.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "command_runner.h"
#include "fixture_builder.h"
#include "library_open.h"
#include "output.h"
#include "owners.h"
#include "table_plan.h"
#include "text_encoding.h"
#include "writer.h"

namespace fixture {

std::string write_sets(const options& options, const std::vector<std::filesystem::path>& bases, run_outcome outcome)
{
    const scratch_dir dir;
    const std::filesystem::path sql = dir.path() / "out.sql";
    // fd is declared before out and sql_writer, so it is destroyed after them and stays open
    // through the writer's last use of out.fd.
    const file_descriptor fd(::open(sql.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!fd.valid()) throw std::runtime_error("cannot create " + sql.string());
    output out;
    out.fd = fd.get();
    const std::unique_ptr<writer> sql_writer = writer_make(options, out);
    std::vector<rirezeda::shapefile_owner> sets;
    for (const std::filesystem::path& base : bases) sets.push_back(open_set(base, options.member_flags));
    // Texts are read as UTF-8; each set is named into the plan, which
    // --modern makes from every set and the default output from the first.
    text_decoder decoder;
    if (options.modern() && !decoder.open("UTF-8")) throw std::runtime_error("no UTF-8 decoder");
    table_planner planner(options);
    std::vector<set_plan> plans(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (options.modern()) {
            plans[i].decoder = &decoder;
            plans[i].encoding = "UTF-8";
        }
        if (!planner.add_set(*sets[i], plans[i])) throw std::runtime_error("the names were refused");
    }
    // Precondition: at least one base, since bases.front() is read just below even when sets is
    // empty.
    const bool geometry = !sets.empty() && (sets.front()->flags & rirezeda::SHAPEFILE_HAS_SHP) != 0;
    const std::optional<table_plan> plan = planner.make(bases.front().string(), geometry, options.srid);
    if (!plan) throw std::runtime_error("the plan was refused");
    sql_writer->begin(*plan);
    if (options.schema) sql_writer->schema();
    // With options.data off, no set is bound or read, and only the plan, the schema and finish are
    // written.
    for (std::size_t i = 0; i < sets.size() && options.data; ++i) {
        table_plan_bind(*plan, plans[i]);
        sql_writer->begin_set(plans[i]);
        // Records are read until shapefile_read_next returns null, and each is freed by its owner
        // before the next is read.
        while (const rirezeda::shapefile_record_owner record{rirezeda::shapefile_read_next(sets[i].get())}) {
            if (!sql_writer->record(*record)) throw std::runtime_error("a record was not written");
        }
        sql_writer->end_set();
    }
    sql_writer->finish(outcome);
    if (!output_flush(out)) throw std::runtime_error("cannot write " + sql.string());
    return read_text(sql);
}

}  // namespace fixture

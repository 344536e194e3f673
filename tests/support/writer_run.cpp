#include "writer_run.h"

#include <fcntl.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "command_runner.h"
#include "fixture_builder.h"
#include "output.h"
#include "owners.h"
#include "table_plan.h"
#include "text_encoding.h"
#include "writer.h"

namespace fixture {

std::string write_sets(const options& options, const std::vector<std::filesystem::path>& bases, bool succeeded)
{
    const scratch_dir dir;
    const std::filesystem::path sql = dir.path() / "out.sql";
    const file_descriptor fd(::open(sql.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!fd.valid()) throw std::runtime_error("cannot create " + sql.string());
    output out;
    out.fd = fd.get();
    const std::unique_ptr<writer> sql_writer = writer_make(options, out);
    column_namer namer(options);
    std::optional<table_plan> plan;  // outlives the writer's use of it
    for (const std::filesystem::path& base : bases) {
        const rirezeda::shapefile_owner set(rirezeda::shapefile_init(options.member_flags));
        if (!set || rirezeda::shapefile_open(set.get(), base.c_str(), 'r') < 0) {
            throw std::runtime_error("cannot open " + base.string());
        }
        set_plan set_plan;
        set_plan.set = set.get();
        text_decoder decoder;
        if (options.modern()) {
            set_plan.encoding = "UTF-8";
            if (!decoder.open(set_plan.encoding)) throw std::runtime_error("no UTF-8 decoder");
            set_plan.decoder = &decoder;
        }
        set_plan.columns = namer.name(*set, set_plan.decoder, set_plan.encoding);
        if (!plan) {
            plan = table_plan_make(options, *set, set_plan.columns, options.srid);
            if (!plan) throw std::runtime_error("the plan was refused");
            sql_writer->begin(*plan);
            if (options.schema) sql_writer->schema();
        }
        if (!options.data) continue;
        sql_writer->begin_set(set_plan);
        while (const rirezeda::shapefile_record_owner record{rirezeda::shapefile_read_next(set.get())}) {
            if (!sql_writer->record(*record)) throw std::runtime_error("a record was not written");
        }
        sql_writer->end_set();
    }
    sql_writer->finish(succeeded);
    if (!output_flush(out)) throw std::runtime_error("cannot write " + sql.string());
    return read_text(sql);
}

}  // namespace fixture

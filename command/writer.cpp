/*
 * Picks the writer for the run's output and lays out the CREATE TABLE text both writers share.
 * writer_make returns a modern_writer under --modern and a classic_writer otherwise.
 * writer_append_create_table writes, in this order: the key line, the column lines, the geometry
 * line with its index, then the primary key.
 */
#include "writer.h"

#include "classic_writer.h"
#include "modern_writer.h"
#include "sql_quote.h"

std::unique_ptr<writer> writer_make(const options& options, output& out)
{
    if (options.modern()) return std::make_unique<modern_writer>(options, out);
    return std::make_unique<classic_writer>(options, out);
}

void writer_append_create_table(std::string& out, const table_plan& plan, std::string_view name,
                                const table_types& types)
{
    out += "CREATE TABLE ";
    quote_name(out, name);
    out += " (\n";
    const auto line = [&out](std::string_view column, std::string_view type) {
        quote_column_line(out, column, type);
        out += ",\n";
    };
    if (plan.auto_increment_key) line(*plan.auto_increment_key, types.key);
    // types.columns is read at the plan's column index, so it needs at least as many entries as
    // plan.columns. Every line ends in a comma, and the PRIMARY KEY line that follows closes the
    // list.
    for (std::size_t i = 0; i < plan.columns.size(); ++i) line(plan.columns[i].name, types.columns[i]);
    if (plan.geometry) {
        line(plan.geometry_column, types.geometry);
        if (types.spatial_index) quote_spatial_index(out, plan.geometry_column);
    }
    out += "  PRIMARY KEY (";
    // One of the two keys must be set, because the other is dereferenced unchecked. The
    // auto-increment key wins when both are set.
    quote_name(out, plan.auto_increment_key ? *plan.auto_increment_key : *plan.primary_key);
    out += ")\n)";
    out += types.table_options;
}

#include "table_plan.h"

#include <strings.h>

#include "message.h"

using namespace rirezeda;

namespace {

bool _has(const shapefile& set, std::uint32_t flag)
{
    return (set.flags & flag) != 0;
}

bool _same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The text after the last '/', or the whole argument when it holds none.
std::string _base_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct named_column {
    std::string_view name;
    const char* role;
};

// The schema's columns in order: the key, the fields, the geometry.
std::vector<named_column> _schema_columns(const table_plan& plan)
{
    std::vector<named_column> columns;
    if (plan.auto_increment_key) columns.push_back({*plan.auto_increment_key, "auto-increment key"});
    for (const planned_column& column : plan.columns) columns.push_back({column.name, "column"});
    if (plan.geometry) columns.push_back({plan.geometry_column, "geometry column"});
    return columns;
}

// MySQL refuses a table with two columns whose names are equal without
// regard to ASCII case: the message names both, or is empty.
std::string _column_conflict(const table_plan& plan)
{
    const std::vector<named_column> columns = _schema_columns(plan);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            if (!_same_name(columns[i].name, columns[j].name)) continue;
            return std::string("The ") + columns[i].role + " `" + std::string(columns[i].name) + "' and the " +
                   columns[j].role + " `" + std::string(columns[j].name) +
                   "' have the same name in MySQL; rename one with -a, -p, -r or -g.\n";
        }
    }
    return {};
}

bool _column_taken(const table_plan& plan, std::string_view name)
{
    for (const planned_column& column : plan.columns) {
        if (_same_name(column.name, name)) return true;
    }
    return plan.geometry && _same_name(plan.geometry_column, name);
}

}  // namespace

const std::string* column_namer::_remapped(const char* field) const
{
    const auto& remaps = options_.remaps;
    if (options_.modern()) {
        for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
            if (remap->field == field) return &remap->column;
        }
    }
    for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
        if (::strcasecmp(remap->field.c_str(), field) == 0) return &remap->column;
    }
    return nullptr;
}

std::vector<std::string> column_namer::name(const shapefile& set, text_decoder* decoder, const std::string& encoding)
{
    std::vector<std::string> columns;
    if (!_has(set, SHAPEFILE_HAS_DBF)) return columns;
    // The default output has always shared a column among fields of one set
    // whose names differ in case; --modern names each as stored.
    const std::size_t earlier = seen_.size();
    for (const dbf_field& field : set.dbf->fields) {
        if (const std::string* column = _remapped(field.name)) {
            columns.push_back(*column);
            continue;
        }
        const std::size_t searched = options_.modern() ? earlier : seen_.size();
        const std::string* shared = nullptr;
        for (std::size_t i = 0; i < searched && shared == nullptr; ++i) {
            if (::strcasecmp(seen_[i].first.c_str(), field.name) == 0) shared = &seen_[i].second;
        }
        if (shared != nullptr) {
            columns.push_back(*shared);
            continue;
        }
        std::string column;
        if (decoder == nullptr) {
            column = field.name;
        } else if (!decoder->to_utf8(field.name, column)) {
            varlo_message(nullptr, "Field %s: name not valid in %s; read as ISO-8859-1.\n", field.name,
                          encoding.c_str());
        }
        seen_.emplace_back(field.name, column);
        columns.push_back(std::move(column));
    }
    return columns;
}

std::optional<table_plan> table_plan_make(const options& options, const shapefile& first,
                                          const std::vector<std::string>& columns, std::optional<int> srid)
{
    table_plan plan;
    plan.table = options.table ? *options.table : _base_name(first.base_name);
    plan.auto_increment_key = options.auto_increment_key;
    plan.primary_key = options.primary_key;
    plan.geometry_column = options.geometry_field;
    plan.geometry = _has(first, SHAPEFILE_HAS_SHP);
    plan.srid = srid;
    if (_has(first, SHAPEFILE_HAS_DBF)) {
        for (std::size_t i = 0; i < columns.size() && i < first.dbf->fields.size(); ++i) {
            plan.columns.push_back({columns[i], first.dbf->fields[i]});
        }
    }
    if (options.modern() && utf8_characters(plan.table) > SERVER_NAME_CHARACTERS) {
        varlo_message(nullptr, "The table name is too long: %zu characters, at most %zu.\n",
                      utf8_characters(plan.table), SERVER_NAME_CHARACTERS);
        return std::nullopt;
    }
    if (!options.schema) return plan;
    // Many tables have a field named ID: rather than refuse them, the
    // --modern key that nobody named takes the first free name after it.
    if (options.modern() && options.default_key && _column_taken(plan, "id")) {
        std::string key;
        for (int n = 1; key.empty() || _column_taken(plan, key); ++n) key = "id_" + std::to_string(n);
        varlo_message(nullptr, "Note: the table has a column named id; the key is `%s' (-a names it).\n",
                      key.c_str());
        plan.auto_increment_key = key;
    }
    if (const std::string conflict = _column_conflict(plan); !conflict.empty()) {
        varlo_message(nullptr, "%s", conflict.c_str());
        return std::nullopt;
    }
    return plan;
}

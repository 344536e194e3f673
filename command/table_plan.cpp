/*
 * Plans the one table that several shapefile sets load into. A table_planner gets add_set once per
 * set, in order, and builds its list of columns. make then turns that list and the options into a
 * table_plan, checking the table name, the key and clashing column names, and table_plan_bind
 * gives each set the column names its fields load into. With --modern, columns are matched by the
 * servers' name keys, fields of later sets merge into earlier columns of the same name and widen
 * their type, and column_of records where each field went. The default output takes its columns
 * from the first set alone and shares them by name, ignoring case.
 */
#include "table_plan.h"

#include <strings.h>

#include <algorithm>

#include "message.h"
#include "server_names.h"

using namespace rirezeda;

namespace {

// The text after the last '/', or the whole argument when it holds none.
std::string _base_name(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Two column names are one column: without regard to ASCII case for the
// default output, as the servers compare them for --modern.
bool _same_column(const options& options, std::string_view a, std::string_view b)
{
    if (options.modern()) return server_name_key(a) == server_name_key(b);
    // The size check comes first because strncasecmp compares only a.size() bytes: without it, id
    // would match id_1.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct named_column {
    std::string_view name;
    const char* role;
};

// The table's columns in order: the key, the fields, the geometry. The
// first two that are one column, in a message, or an empty text.
std::string _column_conflict(const options& options, const table_plan& plan)
{
    std::vector<named_column> columns;
    if (plan.auto_increment_key) columns.push_back({*plan.auto_increment_key, "auto-increment key"});
    for (const planned_column& column : plan.columns) columns.push_back({column.name, "column"});
    if (plan.geometry) columns.push_back({plan.geometry_column, "geometry column"});
    // Pairs are tried in table order, so the message names the first clash found, the earlier
    // column first.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            if (!_same_column(options, columns[i].name, columns[j].name)) continue;
            return std::string("The ") + columns[i].role + " `" + varlo_escape(columns[i].name) + "' and the " +
                   columns[j].role + " `" + varlo_escape(columns[j].name) +
                   "' have the same name in MySQL; rename one with -a, -p, -r or -g.\n";
        }
    }
    return {};
}

bool _column_taken(const options& options, const table_plan& plan, std::string_view name)
{
    for (const planned_column& column : plan.columns) {
        if (_same_column(options, column.name, name)) return true;
    }
    return plan.geometry && _same_column(options, plan.geometry_column, name);
}

// A field type that holds the values of both: the wider of two alike,
// a number with decimals for N and F, else text as wide as either.
bool _widen(dbf_field& column, const dbf_field& field)
{
    const auto number = [](const dbf_field& f) { return f.type == 'N' || f.type == 'F'; };
    // Two numbers keep the larger count of whole digits and of decimals: N(5,0) with F(8,2) gives
    // whole 6 and decimals 2, so F(8,2); the length is capped at 255. Differing N and F become F.
    if (number(column) && number(field)) {
        const int whole = std::max(column.length - column.decimals, field.length - field.decimals);
        const int decimals = std::max(column.decimals, field.decimals);
        if (column.type != field.type) column.type = 'F';
        column.decimals = static_cast<std::uint8_t>(decimals);
        column.length = static_cast<std::uint8_t>(std::min(255, whole + decimals));
        return true;
    }
    // Alike types that are not numbers keep the longer length: C(4) with C(12) gives C(12).
    if (column.type == field.type) {
        column.length = std::max(column.length, field.length);
        return true;
    }
    column.type = 'C';
    column.decimals = 0;
    // Unlike types become text at least 10 wide: D(8) with C(4) gives C(10). false tells the
    // caller that the column now holds text.
    column.length = std::max({column.length, field.length, std::uint8_t{10}});
    return false;
}

}  // namespace

const std::string* table_planner::_remapped(const char* field, std::span<const dbf_field> fields) const
{
    const auto& remaps = options_.remaps;
    if (options_.modern()) {
        // A name written as a field spells it means that field alone; one
        // that only matches ignoring case renames the fields it matches.
        for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
            // Reverse order makes the last remap given for a name win.
            if (remap->field == field) return &remap->column;
        }
        const auto spelled = [&fields](const std::string& name) {
            return std::any_of(fields.begin(), fields.end(),
                               [&name](const dbf_field& f) { return name == f.name; });
        };
        for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
            // With fields Name and NAME, a remap for name renames both; a remap for Name is caught
            // by the exact loop above for Name and is skipped here for NAME, leaving NAME alone.
            if (::strcasecmp(remap->field.c_str(), field) == 0 && !spelled(remap->field)) return &remap->column;
        }
        return nullptr;
    }
    for (auto remap = remaps.rbegin(); remap != remaps.rend(); ++remap) {
        if (::strcasecmp(remap->field.c_str(), field) == 0) return &remap->column;
    }
    return nullptr;
}

std::string table_planner::_modern_name(const dbf_field& field, const set_plan& plan, bool& user_named)
{
    // fields_seen_ counts fields over all sets, so the fallback name field_N numbers them across
    // the whole table.
    ++fields_seen_;
    user_named = false;
    if (const std::string* column = _remapped(field.name, plan.set->dbf->fields)) {
        user_named = true;
        return *column;
    }
    std::string decoded;
    // A name that does not decode is reported, and the work goes on with whatever the decoder left
    // in decoded.
    if (!plan.decoder->to_utf8(field.name, decoded)) {
        varlo_message(nullptr, "Field %s: name not valid in %s; read as ISO-8859-1.\n",
                      varlo_escape(field.name).c_str(), plan.encoding.c_str());
    }
    // server_name_repair gets the decoded name and a fallback; a changed result is reported so
    // that the user knows the column's name.
    std::string name = server_name_repair(decoded, "field_" + std::to_string(fields_seen_));
    if (name != decoded) {
        varlo_message(nullptr, "Note: the field `%s' of `%s' loads into the column `%s' (the servers refuse its name).\n",
                      varlo_escape(decoded).c_str(), plan.set->base_name.c_str(), name.c_str());
    }
    return name;
}

std::size_t table_planner::_modern_column(const dbf_field& field, const dbf_number_digits& digits,
                                          const std::string& set_name, std::string name, bool user_named,
                                          std::size_t set_start, bool& refused)
{
    std::u32string key = server_name_key(name);
    const auto find = [&](const std::u32string& k) {
        return std::find_if(columns_.begin(), columns_.end(), [&](const planned_column& c) { return c.key == k; });
    };
    auto same = find(key);
    // A match at or past set_start is a column of this same set; one before it belongs to an
    // earlier set and is merged below.
    if (same != columns_.end() && static_cast<std::size_t>(same - columns_.begin()) >= set_start) {
        // Two fields of one set: the servers would refuse the second column.
        if (user_named) {
            varlo_message(nullptr, "The column `%s' would take two fields of `%s'; rename one with -r.\n",
                          varlo_escape(name).c_str(), set_name.c_str());
            refused = true;
            return 0;
        }
        std::string unique;
        // Tries name_2, name_3 and on until the key matches no column of any set: if name_2 is
        // already a column, the field becomes name_3.
        for (int n = 2; same != columns_.end(); ++n) {
            unique = server_name_repair(name, name) + "_" + std::to_string(n);
            key = server_name_key(unique);
            same = find(key);
        }
        varlo_message(nullptr, "Note: the field `%s' of `%s' loads into the column `%s' (`%s' is another field's).\n",
                      varlo_escape(field.name).c_str(), set_name.c_str(), unique.c_str(), varlo_escape(name).c_str());
        name = unique;
    }
    if (same == columns_.end()) {
        columns_.push_back({std::move(name), field, std::move(key), digits, std::nullopt});
        return columns_.size() - 1;
    }
    // The merged column keeps the most integer and fraction digits either side saw and the total
    // count of values, and it is marked exponent or not_plain when either side was.
    dbf_number_digits& merged = same->digits;
    merged.integer = std::max(merged.integer, digits.integer);
    merged.fraction = std::max(merged.fraction, digits.fraction);
    merged.values += digits.values;
    merged.exponent = merged.exponent || digits.exponent;
    merged.not_plain = merged.not_plain || digits.not_plain;
    const char before = static_cast<char>(same->field.type);
    if (!_widen(same->field, field)) {
        varlo_message(nullptr, "Note: the column `%s' takes %c fields and %c fields of `%s'; it holds them as text.\n",
                      varlo_escape(same->name).c_str(), before, static_cast<char>(field.type), set_name.c_str());
    }
    return static_cast<std::size_t>(same - columns_.begin());
}

bool table_planner::add_set(const shapefile& set, set_plan& plan)
{
    plan.set = &set;
    plan.columns.clear();
    plan.column_of.clear();
    if (!shapefile_has(&set, SHAPEFILE_HAS_DBF)) return true;
    if (options_.modern()) {
        // Columns already planned belong to earlier sets; _modern_column refuses only clashes at
        // or after this index.
        const std::size_t set_start = columns_.size();
        const std::vector<dbf_field>& fields = set.dbf->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            dbf_field field = fields[i];
            // A CHAR column counts characters: an encoding that decodes one
            // byte to several needs room for the widest decoded text.
            if (i < plan.decoded_widths.size() && plan.decoded_widths[i] > field.length) {
                // Example: a C(10) field whose widest value decodes to 14 characters is planned as
                // C(14); widths above 255 are capped.
                field.length = static_cast<std::uint8_t>(std::min<std::size_t>(255, plan.decoded_widths[i]));
            }
            bool user_named = false;
            std::string name = _modern_name(field, plan, user_named);
            bool refused = false;
            const dbf_number_digits digits = i < plan.digits.size() ? plan.digits[i] : dbf_number_digits{};
            const std::size_t column = _modern_column(field, digits, set.base_name, std::move(name), user_named,
                                                      set_start, refused);
            // A refused set stops at once; plan.column_of then holds only the fields before the
            // refused one.
            if (refused) return false;
            plan.column_of.push_back(column);
        }
        return true;
    }
    // The default output has always shared a column among fields whose
    // names differ in case, those of one set included.
    for (const dbf_field& field : set.dbf->fields) {
        // A remap wins; otherwise a field whose name matches an earlier one, ignoring case, takes
        // that earlier name, so Name after NAME loads into NAME.
        const std::string* column = _remapped(field.name, set.dbf->fields);
        for (std::size_t i = 0; i < seen_.size() && column == nullptr; ++i) {
            if (::strcasecmp(seen_[i].first.c_str(), field.name) == 0) column = &seen_[i].second;
        }
        std::string name = column != nullptr ? *column : std::string(field.name);
        if (column == nullptr) seen_.emplace_back(field.name, field.name);
        // Only the first set adds columns; fields of later sets just get names in plan.columns.
        if (!first_added_) columns_.push_back({name, field, {}, {}, std::nullopt});
        plan.columns.push_back(std::move(name));
    }
    first_added_ = true;
    return true;
}

std::optional<table_plan> table_planner::make(const std::string& first, bool geometry, std::optional<int> srid)
{
    table_plan plan;
    // Without a table option, the name is the first path's text after its last slash: a first of
    // data/roads gives roads.
    plan.table = options_.table ? *options_.table : _base_name(first);
    plan.auto_increment_key = options_.auto_increment_key;
    plan.primary_key = options_.primary_key;
    plan.geometry_column = options_.geometry_field;
    plan.geometry = geometry;
    plan.srid = srid;
    plan.columns = columns_;
    if (options_.modern()) {
        // Numbers with decimals load exactly: a DECIMAL that holds every
        // stored value, or DOUBLE with a note where none can.
        for (planned_column& column : plan.columns) {
            const bool number = column.field.type == 'N' || column.field.type == 'F';
            if (!number || column.field.decimals == 0) continue;
            column.decimal = decimal_type_choose(column.field, column.digits);
            if (!column.decimal->note.empty()) varlo_message(nullptr, "%s", column.decimal->note.c_str());
        }
        if (const std::string problem = server_name_problem(plan.table); !problem.empty()) {
            varlo_message(nullptr, "The table name %s.\n", problem.c_str());
            return std::nullopt;
        }
    }
    // Without the schema option, no key is chosen and no clash is checked; the plan is returned as
    // it is.
    if (!options_.schema) return plan;
    // Many tables have a field named ID: rather than refuse them, the
    // --modern key that nobody named takes the first free name after it.
    if (options_.modern() && options_.default_key && _column_taken(options_, plan, "id")) {
        std::string key;
        // key starts empty so that the loop runs at least once: with columns id and id_1, it tries
        // id_1 and then takes id_2.
        for (int n = 1; key.empty() || _column_taken(options_, plan, key); ++n) key = "id_" + std::to_string(n);
        varlo_message(nullptr, "Note: the table has a column named id; the key is `%s' (-a names it).\n",
                      key.c_str());
        plan.auto_increment_key = key;
    }
    if (const std::string conflict = _column_conflict(options_, plan); !conflict.empty()) {
        varlo_message(nullptr, "%s", conflict.c_str());
        return std::nullopt;
    }
    return plan;
}

void table_plan_bind(const table_plan& plan, set_plan& set)
{
    // column_of is filled only by the --modern add_set, so this does nothing for the default
    // output or for a set without a table.
    if (set.column_of.empty()) return;
    set.columns.clear();
    set.stored_text.clear();
    const std::vector<dbf_field>& fields = set.set->dbf->fields;
    for (std::size_t i = 0; i < set.column_of.size(); ++i) {
        const planned_column& column = plan.columns[set.column_of[i]];
        set.columns.push_back(column.name);
        // stored_text marks a field whose column became CHAR through widening while the field
        // itself is not C, so its values load as text.
        set.stored_text.push_back(column.field.type == 'C' && fields[i].type != 'C');
    }
}

#include "modern_writer.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "load_protocol.h"
#include "message.h"
#include "sql_quote.h"
#include "wkb.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

// Room each value takes in a statement besides its escaped text: quotes,
// separator, a NULL keyword.
constexpr std::size_t VALUE_OVERHEAD = 8;
// The geometry call around the WKT, parentheses and line end of a row.
constexpr std::size_t ROW_OVERHEAD = 64;

// The faults a field's warnings tell, each shown a few times a set
// (repeated_warnings), numbered with the field's index by _warning_kind.
enum field_fault : std::size_t {
    bad_value,  // a value its type cannot hold: written as NULL
    bad_text,   // a text not valid in the set's encoding
};

std::size_t _warning_kind(std::size_t field, field_fault fault)
{
    return 2 * field + fault;
}

const char* _kind(const dbf_field& field)
{
    switch (field.type) {
    case 'D':
        return "date";
    case 'L':
        return "logical value";
    default:
        return "number";
    }
}

// Each point of a shape's content (16 bytes) takes at most two shortest
// round-trip doubles of 24 characters, a blank and a separator in text.
constexpr std::uint64_t WKT_BYTES_PER_POINT = 24 + 1 + 24 + 2;
constexpr std::uint64_t SHAPE_BYTES_PER_POINT = 16;
// In binary a point takes its 16 bytes and each part (4 bytes of content,
// and a point at least) up to 13 bytes of headers: at most 5/4 of the
// content, then two hex digits a byte.
constexpr std::uint64_t WKB_HEX_PER_4_SHAPE_BYTES = 5 * 2;
// A single-byte text may take 3 bytes in UTF-8, then doubled by escaping.
constexpr std::uint64_t TEXT_GROWTH = 6;

std::string _mib(std::uint64_t bytes)
{
    std::array<char, 32> text;
    const auto end = std::to_chars(text.data(), text.data() + text.size(),
                                   static_cast<double>(bytes) / (1 << 20), std::chars_format::fixed, 1)
                         .ptr;
    return std::string(text.data(), end) + " MiB";
}

}  // namespace

std::uint64_t modern_row_bytes_bound(const options& options, const table_plan& plan, std::int64_t shape_bytes,
                                     std::int64_t record_bytes)
{
    const auto shape = static_cast<std::uint64_t>(std::max<std::int64_t>(0, shape_bytes));
    const auto record = static_cast<std::uint64_t>(std::max<std::int64_t>(0, record_bytes));
    const bool text = options.wkt || options.geometry_as_text;
    const std::uint64_t geometry = text ? (shape / SHAPE_BYTES_PER_POINT + 1) * WKT_BYTES_PER_POINT
                                        : (shape + 64) / 4 * WKB_HEX_PER_4_SHAPE_BYTES;
    return ROW_OVERHEAD + geometry + record * TEXT_GROWTH + plan.columns.size() * VALUE_OVERHEAD;
}

std::size_t modern_packet_limit(const options& options)
{
    if (options.max_allowed_packet) return *options.max_allowed_packet;
    return options.server == sql_server::mysql ? std::size_t{64} << 20 : std::size_t{16} << 20;
}

void modern_warn_large_row(const options& options, const std::string& set_name, std::int32_t record,
                           std::uint64_t bytes, bool bound)
{
    constexpr std::uint64_t MIB = 1 << 20;
    constexpr std::uint64_t SERVER_MAXIMUM = std::uint64_t{1} << 30;
    const std::uint64_t setting = (bytes + MIB - 1) / MIB * MIB + MIB;
    const std::string size = (bound ? "up to " : "") + _mib(bytes);
    if (setting > SERVER_MAXIMUM) {
        varlo_message(nullptr, "Warning: record %d of `%s' needs a statement of %s, past what any server takes (1 GiB).\n",
                      record + 1, set_name.c_str(), size.c_str());
        return;
    }
    varlo_message(nullptr,
                  "Warning: record %d of `%s' needs a statement of %s, more than the server takes (%s); to load it, "
                  "run SET GLOBAL max_allowed_packet=%llu; on the server and give the client "
                  "--max-allowed-packet=%llu.\n",
                  record + 1, set_name.c_str(), size.c_str(), _mib(modern_packet_limit(options)).c_str(),
                  static_cast<unsigned long long>(setting), static_cast<unsigned long long>(setting));
}

bool modern_writer::_shapes() const
{
    return shapefile_has(set_->set, SHAPEFILE_HAS_SHP);
}

void modern_writer::begin(const table_plan& plan)
{
    plan_ = &plan;
    srid_suffix_.clear();
    if (plan.srid) {
        std::array<char, 16> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), *plan.srid).ptr;
        srid_suffix_ = ", ";
        srid_suffix_.append(digits.data(), end);
        // MySQL 8 otherwise reads a geographic SRS's coordinates latitude
        // first. The option is MySQL's alone: in a version comment, MySQL 8
        // runs it while MariaDB and MySQL 5.7 skip it, so one script loads
        // into all three.
        srid_suffix_ += options_.server == sql_server::mysql ? ", 'axis-order=long-lat'"
                                                               : " /*!80003 , 'axis-order=long-lat' */";
    }
    staged_ = options_.schema && options_.data && !options_.delimited;
    if (staged_) tables_ = load_protocol_tables(plan.table, load_protocol_token());
    statement_limit_ = std::min(STATEMENT_BYTES, modern_packet_limit(options_));
    target_ = staged_ ? tables_.staging : plan.table;
    if (!options_.delimited && (options_.schema || options_.data)) output_write(out_, "SET NAMES utf8mb4;\n");
}

void modern_writer::_append_statements(const std::vector<std::string>& statements)
{
    for (const std::string& statement : statements) {
        text_ += statement;
        text_ += ";\n";
    }
}

void modern_writer::schema()
{
    text_.clear();
    if (staged_) {
        // Killed runs may have left their staging tables; the new one is
        // created with its owner.
        _append_statements(load_protocol_sweep(tables_));
        std::string create;
        _append_create_table(create, target_);
        _append_statements(load_protocol_create(create));
    } else {
        text_ += "DROP TABLE IF EXISTS ";
        quote_name(text_, target_);
        text_ += ";\n";
        _append_create_table(text_, target_);
        text_ += ";\n";
    }
    text_ += '\n';
    output_write(out_, text_);
    schema_written_ = true;
}

void modern_writer::_note_text_columns(const std::vector<std::string>& columns) const
{
    constexpr std::size_t NAMED = 5;
    std::string names;
    for (std::size_t i = 0; i < columns.size() && i < NAMED; ++i) {
        if (i > 0) names += ", ";
        names += '`' + varlo_escape(columns[i]) + '\'';
    }
    if (columns.size() > NAMED) names += " and " + std::to_string(columns.size() - NAMED) + " more";
    const std::string widest =
        columns.size() == 1 ? "the widest is TEXT" : "the " + std::to_string(columns.size()) + " widest are TEXT";
    varlo_message(nullptr,
                  "Note: the text columns of `%s' would pass the servers' row limit (65,535 bytes, or 8,126 on an "
                  "InnoDB page); %s: %s.\n",
                  varlo_escape(plan_->table).c_str(), widest.c_str(), names.c_str());
}

void modern_writer::_append_create_table(std::string& text, const std::string& name) const
{
    const table_plan& plan = *plan_;
    table_types types;
    types.key = "INT UNSIGNED NOT NULL AUTO_INCREMENT";
    types.table_options = " DEFAULT CHARSET=utf8mb4";
    std::vector<dbf_field> fields;
    for (const planned_column& column : plan.columns) fields.push_back(column.field);
    const std::vector<bool> as_text = modern_text_columns(fields);
    std::vector<std::string> text_columns;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const std::string& column = plan.columns[i].name;
        const bool key = plan.primary_key && ::strcasecmp(column.c_str(), plan.primary_key->c_str()) == 0;
        // A key cannot be a TEXT column without a prefix length.
        const std::optional<decimal_type>& decimal = plan.columns[i].decimal;
        const bool made_text = !decimal && !key && i < as_text.size() && as_text[i];
        if (made_text) text_columns.push_back(column);
        std::string& type = types.columns.emplace_back(decimal ? decimal->sql : modern_column_type(fields[i], made_text));
        if (key) type += " NOT NULL";
    }
    if (!text_columns.empty()) _note_text_columns(text_columns);
    if (options_.geometry_as_text) {
        types.geometry = "LONGTEXT NOT NULL";
    } else {
        types.geometry = "GEOMETRY NOT NULL";
        types.spatial_index = true;
        if (plan.srid) {
            // MySQL uses a spatial index only on a column restricted to
            // one SRID; MariaDB has no such attribute and skips it in
            // its version comment.
            const bool mysql = options_.server == sql_server::mysql;
            types.geometry += mysql ? " SRID " : " /*!80003 SRID ";
            types.geometry += std::to_string(*plan.srid);
            if (!mysql) types.geometry += " */";
        }
    }
    writer_append_create_table(text, plan, name, types);
}

void modern_writer::begin_set(const set_plan& set)
{
    set_ = &set;
    cells_.resize(set.columns.size());
    insert_head_.clear();  // made at the set's first record
}

void modern_writer::_make_insert_head()
{
    // The columns are named, so that the key is left to the server and a
    // later set with other fields (or none) loads into the same table.
    insert_head_ = "INSERT INTO ";
    quote_name(insert_head_, target_);
    insert_head_ += " (";
    bool first = true;
    const auto column = [&](std::string_view name) {
        if (!first) insert_head_ += ", ";
        first = false;
        quote_name(insert_head_, name);
    };
    for (const std::string& name : set_->columns) column(name);
    if (_shapes()) column(plan_->geometry_column);
    insert_head_ += ") VALUES\n";
}

void modern_writer::_prepare_cells(const shapefile_record& record)
{
    const dbf_record& row = *record.dbf_record;
    const std::vector<dbf_field>& fields = set_->set->dbf->fields;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        prepared_cell& prepared = cells_[i];
        if (i >= row.cells.size()) {
            // A row shorter than the table's fields holds no value there.
            prepared.state = cell_state::null;
            continue;
        }
        const dbf_field& field = fields[i];
        const dbf_cell& cell = row.cells[i];
        prepared.text.clear();
        // A field whose column is text (C, or another type in a column it
        // shares with a C field of another set) goes in as its stored text.
        const bool stored_text = i < set_->stored_text.size() && set_->stored_text[i];
        if (field.type == 'C' || stored_text) {
            prepared.quoted = true;
            const std::string_view text =
                field.type == 'L' ? std::string_view(&cell.logical, 1) : std::string_view(cell.string);
            if (modern_text_is_blank(text)) {
                prepared.state = cell_state::null;
                continue;
            }
            prepared.state = cell_state::value;
            if (!set_->decoder->to_utf8(text, prepared.text) && warnings_.count(_warning_kind(i, bad_text))) {
                varlo_message(nullptr, "Record %d, field %s: text not valid in %s; read as ISO-8859-1.\n",
                              record.number + 1, varlo_escape(field.name).c_str(), set_->encoding.c_str());
            }
            continue;
        }
        const std::string_view stored =
            field.type == 'L' ? std::string_view(&cell.logical, 1) : std::string_view(cell.string);
        const std::optional<decimal_type>* decimal =
            i < set_->column_of.size() ? &plan_->columns[set_->column_of[i]].decimal : nullptr;
        if (decimal != nullptr && decimal->has_value() && (*decimal)->exact) {
            prepared.state = decimal_cell(stored, (*decimal)->precision, (*decimal)->scale, prepared.text);
        } else {
            prepared.state = modern_cell(field, stored, prepared.text);
        }
        prepared.quoted = field.type == 'D';
        if (prepared.state == cell_state::invalid && warnings_.count(_warning_kind(i, bad_value))) {
            varlo_message(nullptr, "Record %d, field %s: '%s' is not a valid %s; written as NULL.\n",
                          record.number + 1, varlo_escape(field.name).c_str(), varlo_escape(stored).c_str(),
                          _kind(field));
        }
    }
}

void modern_writer::_append_geometry_call()
{
    if (options_.geometry_as_text) {
        quote_string(text_, geometry_);
        return;
    }
    // Neither the exact WKT nor the hex digits hold a quote or a backslash:
    // they go out as they are.
    text_ += options_.wkt ? "ST_GeomFromText('" : "ST_GeomFromWKB(x'";
    text_ += geometry_;
    text_ += '\'';
    text_ += srid_suffix_;
    text_ += ')';
}

void modern_writer::_start_transaction()
{
    output_write(out_, "START TRANSACTION;\n");
    transaction_ = true;
    transaction_bytes_ = 0;
}

void modern_writer::_close_statement()
{
    if (statement_rows_ == 0) return;
    output_write(out_, ";\n");
    transaction_bytes_ += statement_bytes_;
    statement_rows_ = 0;
    statement_bytes_ = 0;
    // A staged load commits in batches: each transaction (and a cluster's
    // writeset) stays modest, and a failure still costs only the staging table.
    if (staged_ && transaction_bytes_ >= options_.batch_bytes) {
        output_write(out_, "COMMIT;\n");
        transaction_ = false;
    }
}

void modern_writer::_append_sql_row()
{
    // An upper bound of the row's length (every byte escaped) decides
    // whether it still fits the open statement.
    std::size_t row_bytes = ROW_OVERHEAD + geometry_.size() + srid_suffix_.size();
    for (const prepared_cell& cell : cells_) row_bytes += 2 * cell.text.size() + VALUE_OVERHEAD;

    if (statement_rows_ > 0 &&
        (statement_rows_ >= options_.rows_per_insert || statement_bytes_ + row_bytes > statement_limit_)) {
        _close_statement();
    }
    // The row is not yet in text_: what goes straight out comes before it.
    if (!transaction_) _start_transaction();
    if (statement_rows_ == 0) {
        if (insert_head_.empty()) _make_insert_head();
        text_ += insert_head_;
        statement_bytes_ = insert_head_.size();
    } else {
        text_ += ",\n";
    }
    ++statement_rows_;
    statement_bytes_ += row_bytes;

    text_ += '(';
    bool first = true;
    for (const prepared_cell& cell : cells_) {
        if (!first) text_ += ", ";
        first = false;
        if (cell.state != cell_state::value) {
            text_ += "NULL";
        } else if (cell.quoted) {
            quote_string(text_, cell.text);
        } else {
            text_ += cell.text;
        }
    }
    if (_shapes()) {
        if (!first) text_ += ", ";
        _append_geometry_call();
    }
    text_ += ')';
}

void modern_writer::_append_delimited_row()
{
    const auto append_value = [&](std::size_t i) {
        if (cells_[i].state != cell_state::value) {
            text_ += "\\N";
        } else {
            quote_delimited(text_, cells_[i].text);
        }
    };
    writer_append_line(text_, *plan_, cells_.size(), append_value, _shapes() ? &geometry_ : nullptr);
}

bool modern_writer::record(const shapefile_record& record)
{
    geometry_.clear();
    if (_shapes()) {
        // Binary is exact and takes no decimal conversion; the text form
        // is for reading the SQL (--wkt) and for text columns (-G).
        const bool text = options_.wkt || options_.geometry_as_text;
        if (!(text ? wkt_write_exact(record.geometry, geometry_) : wkb_write_hex(record.geometry, geometry_))) {
            return false;
        }
    }
    if (record.dbf_record != nullptr) _prepare_cells(record);

    text_.clear();
    if (options_.delimited) {
        _append_delimited_row();
    } else {
        _append_sql_row();
        // A set without its index could not be sized before any output: a
        // row past the server's limit is told when it is met.
        if (!set_->sizes_known && text_.size() > modern_packet_limit(options_)) {
            modern_warn_large_row(options_, set_->name, record.number, text_.size(), false);
        }
    }
    output_write(out_, text_);
    return true;
}

void modern_writer::end_set()
{
    _close_statement();
    warnings_.end_set([this](std::size_t kind, std::int64_t more) {
        const dbf_field& field = set_->set->dbf->fields[kind / 2];
        const std::string name = varlo_escape(field.name);
        const bool one = more == 1;
        if (kind % 2 == bad_text) {
            varlo_message(nullptr, "Field %s of `%s': %lld more %s not valid in %s; read as ISO-8859-1.\n",
                          name.c_str(), set_->name.c_str(), static_cast<long long>(more), one ? "text" : "texts",
                          set_->encoding.c_str());
        } else {
            varlo_message(nullptr, "Field %s of `%s': %lld more %s not a valid %s; written as NULL.\n",
                          name.c_str(), set_->name.c_str(), static_cast<long long>(more),
                          one ? "value is" : "values are", _kind(field));
        }
    });
}

void modern_writer::finish(run_outcome outcome)
{
    _close_statement();
    const bool complete = outcome == run_outcome::complete;
    if (transaction_) {
        output_write(out_, complete ? "COMMIT;\n" : "ROLLBACK;\n");
        transaction_ = false;
    }
    if (!staged_ || !schema_written_) return;
    text_.clear();
    _append_statements(complete ? load_protocol_swap(tables_) : load_protocol_abandon(tables_));
    output_write(out_, text_);
}

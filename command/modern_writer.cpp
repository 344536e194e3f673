#include "modern_writer.h"

#include <strings.h>

#include <array>
#include <charconv>
#include <string_view>

#include "message.h"
#include "sql_writer.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

// Room each value takes in a statement besides its escaped text: quotes,
// separator, a NULL keyword.
constexpr std::size_t VALUE_OVERHEAD = 8;
// The geometry call around the WKT, parentheses and line end of a row.
constexpr std::size_t ROW_OVERHEAD = 64;

bool _has(const shapefile* set, std::uint32_t flag)
{
    return (set->flags & flag) != 0;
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

}  // namespace

modern_writer::modern_writer(output& out, const output_options& options) : out_(out), options_(options) {}

void modern_writer::begin_run()
{
    if (!options_.delimited) output_write(out_, "SET NAMES utf8mb4;\n");
}

bool modern_writer::begin_set(const shapefile* set, const std::string& encoding, const pairlist* remaps)
{
    set_ = set;
    remaps_ = remaps;
    if (encoding != encoding_ || encoding_.empty()) {
        if (!decoder_.open(encoding)) {
            varlo_message(nullptr, "Couldn't convert texts from %s to UTF-8.\n", encoding.c_str());
            return false;
        }
        encoding_ = encoding;
    }
    cells_.resize(_has(set, SHAPEFILE_HAS_DBF) ? set->dbf->fields.size() : 0);
    insert_head_.clear();  // made at the first record, once the columns are named

    srid_suffix_.clear();
    if (options_.srid) {
        std::array<char, 16> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), *options_.srid).ptr;
        srid_suffix_ = ", ";
        srid_suffix_.append(digits.data(), end);
        // MySQL 8 otherwise reads a geographic SRS's coordinates latitude first.
        if (options_.server == sql_server::mysql) srid_suffix_ += ", 'axis-order=long-lat'";
    }
    return true;
}

void modern_writer::make_insert_head()
{
    const shapefile* set = set_;
    const std::size_t fields = cells_.size();
    // The columns are named, so that the key is left to the server and a
    // later set with other fields (or none) loads into the same table.
    insert_head_ = "INSERT INTO ";
    insert_head_ += sql_table_name(options_.table);
    insert_head_ += " (";
    bool first = true;
    const auto column = [&](const char* quoted) {
        if (!first) insert_head_ += ", ";
        first = false;
        insert_head_ += quoted;
    };
    for (std::size_t i = 0; i < fields; ++i) column(sql_field_name(&set->dbf->fields[i], remaps_));
    if (_has(set, SHAPEFILE_HAS_SHP)) column(sql_backquote(options_.geometry_field));
    insert_head_ += ") VALUES\n";
}

bool modern_writer::decode(std::string_view bytes, std::string& out)
{
    return decoder_.to_utf8(bytes, out);
}

void modern_writer::schema()
{
    const shapefile* set = set_;
    output_write(out_, "DROP TABLE IF EXISTS ");
    print_quoted_name(out_, options_.table);
    output_write(out_, ";\nCREATE TABLE ");
    print_quoted_name(out_, options_.table);
    output_write(out_, " (\n");
    if (options_.auto_increment_key) {
        print_column_line(out_, sql_backquote(*options_.auto_increment_key),
                          "INT UNSIGNED NOT NULL AUTO_INCREMENT,\n");
    }
    if (_has(set, SHAPEFILE_HAS_DBF)) {
        const std::vector<dbf_field>& fields = set->dbf->fields;
        const std::vector<bool> as_text = modern_text_columns(fields);
        std::string type;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const char* column = pairlist_get_value(remaps_, fields[i].name);
            const bool key = options_.primary_key && column != nullptr &&
                             ::strcasecmp(column, options_.primary_key->c_str()) == 0;
            // A key cannot be a TEXT column without a prefix length.
            type = modern_column_type(fields[i], !key && i < as_text.size() && as_text[i]);
            type += key ? " NOT NULL,\n" : ",\n";
            print_column_line(out_, sql_field_name(&fields[i], remaps_), type);
        }
    }
    if (_has(set, SHAPEFILE_HAS_SHP)) {
        const char* geometry_column = sql_backquote(options_.geometry_field);
        if (options_.geometry_as_text) {
            print_column_line(out_, geometry_column, "LONGTEXT NOT NULL,\n");
        } else {
            std::string type = "GEOMETRY NOT NULL";
            if (options_.server == sql_server::mysql && options_.srid) {
                // MySQL uses a spatial index only on a column restricted to one SRID.
                type += " SRID ";
                type += std::to_string(*options_.srid);
            }
            type += ",\n";
            print_column_line(out_, geometry_column, type);
            output_write(out_, "  SPATIAL INDEX (");
            output_write(out_, geometry_column);
            output_write(out_, "),\n");
        }
    }
    output_write(out_, "  PRIMARY KEY (");
    output_write(out_, sql_backquote(options_.auto_increment_key ? *options_.auto_increment_key
                                                                 : *options_.primary_key));
    output_write(out_, ")\n) DEFAULT CHARSET=utf8mb4;\n\n");
}

void modern_writer::prepare_cells(const shapefile_record* record)
{
    const dbf_record* row = record->dbf_record;
    const std::vector<dbf_field>& fields = set_->dbf->fields;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i >= row->cells.size()) {
            // A row shorter than the table's fields holds no value there.
            cells_[i].state = cell_state::null;
            continue;
        }
        const dbf_field& field = fields[i];
        const dbf_cell& cell = row->cells[i];
        prepared_cell& prepared = cells_[i];
        prepared.text.clear();
        if (field.type == 'C') {
            prepared.quoted = true;
            if (modern_text_is_blank(cell.string)) {
                prepared.state = cell_state::null;
                continue;
            }
            prepared.state = cell_state::value;
            if (!decoder_.to_utf8(cell.string, prepared.text)) {
                varlo_message(nullptr, "Record %d, field %s: text not valid in %s; read as ISO-8859-1.\n",
                             record->number, field.name, encoding_.c_str());
            }
            continue;
        }
        const std::string_view stored =
            field.type == 'L' ? std::string_view(&cell.logical, 1) : std::string_view(cell.string);
        prepared.state = modern_cell(field, stored, prepared.text);
        prepared.quoted = field.type == 'D';
        if (prepared.state == cell_state::invalid) {
            varlo_message(nullptr, "Record %d, field %s: '%.*s' is not a valid %s; written as NULL.\n",
                         record->number, field.name, static_cast<int>(stored.size()), stored.data(),
                         _kind(field));
        }
    }
}

void modern_writer::write_geometry_call()
{
    if (options_.geometry_as_text) {
        print_single_quoted_string(out_, wkt_);
        return;
    }
    // The exact WKT holds no quote or backslash: it goes out as it is.
    output_write(out_, "ST_GeomFromText('");
    output_write(out_, wkt_);
    output_put(out_, '\'');
    output_write(out_, srid_suffix_);
    output_put(out_, ')');
}

void modern_writer::close_statement()
{
    if (statement_rows_ == 0) return;
    output_write(out_, ";\n");
    statement_rows_ = 0;
    statement_bytes_ = 0;
}

void modern_writer::write_sql_row()
{
    // An upper bound of the row's length (every byte escaped) decides
    // whether it still fits the open statement.
    std::size_t row_bytes = ROW_OVERHEAD + wkt_.size() + srid_suffix_.size();
    for (const prepared_cell& cell : cells_) row_bytes += 2 * cell.text.size() + VALUE_OVERHEAD;

    if (statement_rows_ > 0 && (statement_rows_ >= options_.rows_per_insert ||
                                statement_bytes_ + row_bytes > options_.statement_bytes)) {
        close_statement();
    }
    if (statement_rows_ == 0) {
        if (insert_head_.empty()) make_insert_head();
        output_write(out_, insert_head_);
        statement_bytes_ = insert_head_.size();
    } else {
        output_write(out_, ",\n");
    }
    ++statement_rows_;
    statement_bytes_ += row_bytes;

    output_put(out_, '(');
    bool first = true;
    for (const prepared_cell& cell : cells_) {
        if (!first) output_write(out_, ", ");
        first = false;
        if (cell.state != cell_state::value) {
            output_write(out_, "NULL");
        } else if (cell.quoted) {
            print_single_quoted_string(out_, cell.text);
        } else {
            output_write(out_, cell.text);
        }
    }
    if (_has(set_, SHAPEFILE_HAS_SHP)) {
        if (!first) output_write(out_, ", ");
        write_geometry_call();
    }
    output_put(out_, ')');
}

void modern_writer::write_delimited_row()
{
    bool first = true;
    const auto next_value = [&] {
        if (!first) output_put(out_, '\t');
        first = false;
    };
    if (options_.auto_increment_key) {
        next_value();
        output_write(out_, "\\N");
    }
    for (const prepared_cell& cell : cells_) {
        next_value();
        if (cell.state != cell_state::value) {
            output_write(out_, "\\N");
        } else {
            print_delimited_string(out_, cell.text);
        }
    }
    if (_has(set_, SHAPEFILE_HAS_SHP)) {
        next_value();
        output_write(out_, wkt_);
    }
    output_put(out_, '\n');
}

bool modern_writer::record(const shapefile_record* record)
{
    wkt_.clear();
    if (_has(set_, SHAPEFILE_HAS_SHP) && !wkt_write_exact(record->geometry, wkt_)) return false;
    if (record->dbf_record != nullptr) prepare_cells(record);

    if (options_.delimited) {
        write_delimited_row();
        return true;
    }
    if (!transaction_) {
        output_write(out_, "START TRANSACTION;\n");
        transaction_ = true;
    }
    write_sql_row();
    return true;
}

void modern_writer::end_set()
{
    close_statement();
}

void modern_writer::end_run(bool commit)
{
    close_statement();
    if (!transaction_) return;
    output_write(out_, commit ? "COMMIT;\n" : "ROLLBACK;\n");
    transaction_ = false;
}

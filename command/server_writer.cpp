#include "server_writer.h"

#include <mysqld_error.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "exit_status.h"
#include "load_protocol.h"
#include "message.h"
#include "shp.h"
#include "sql_quote.h"
#include "wkb.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

bool _is_point_type(std::int32_t type)
{
    return type == SHP_POINT || type == SHP_POINTZ || type == SHP_POINTM;
}

// A prepared statement takes at most this many placeholders.
constexpr std::size_t PLACEHOLDERS = 65535;

}  // namespace

std::vector<std::unique_ptr<server_connection>> server_writer_connect(const options& options)
{
    std::vector<std::unique_ptr<server_connection>> connections;
    const server_password password = server_password_get(options.target);
    if (password.failed) return connections;
    for (unsigned job = 0; job < options.target.jobs; ++job) {
        server_error error;
        std::unique_ptr<server_connection> connection =
            server_connection::open(options.target, job, password, error);
        if (!connection) return {};
        connections.push_back(std::move(connection));
    }
    return connections;
}

server_writer::server_writer(const options& options, std::vector<std::unique_ptr<server_connection>> connections,
                             progress_line& progress)
    : options_(options), connections_(std::move(connections)), progress_(progress)
{
}

server_writer::~server_writer() = default;

stop_status server_writer::stopped() const
{
    if (failure_ != 0) return failure_;
    if (pool_ && pool_->failure() != 0) return pool_->failure();
    return std::nullopt;
}

bool server_writer::_run(server_connection& connection, const std::string& sql, const char* what)
{
    if (connection.execute(sql)) return true;
    _report(connection, what);
    return false;
}

bool server_writer::_run_all(server_connection& connection, const std::vector<std::string>& statements,
                             const char* what)
{
    for (const std::string& statement : statements) {
        if (!_run(connection, statement, what)) return false;
    }
    return true;
}

void server_writer::_report(const server_connection& connection, const char* what)
{
    const server_error& error = connection.error();
    varlo_message(nullptr, "The server refused %s: Error %u: %s\n", what, error.code, error.message.c_str());
    failure_ = error.lost ? EXIT_CONNECTION : EXIT_SERVER_REFUSED;
}

void server_writer::_choose_route()
{
    server_connection& connection = *connections_.front();
    switch (options_.target.route) {
    case load_route::automatic:
        // Measured (bench/load.sh): a row of a few small values goes fastest
        // in LOAD DATA's lines, where the server allows them; a row with a
        // shape of many points as bound bytes, which the bulk execution
        // sends with half the bytes of hex.
        route_ = connection.bulk() ? send_route::bulk : send_route::inserts;
        small_rows_ = _infile_allowed(connection) ? send_route::local_infile : route_;
        break;
    case load_route::bulk:
        route_ = send_route::bulk;
        if (!connection.bulk()) {
            varlo_message(nullptr,
                          "--load-route=bulk needs a server that executes a statement over arrays of rows "
                          "(MariaDB 10.2 or later); %s does not.\n",
                          connection.name().c_str());
            failure_ = EXIT_SERVER_REFUSED;
        }
        break;
    case load_route::local_infile:
        route_ = send_route::local_infile;
        // A server that keeps local_infile off refuses every LOAD DATA LOCAL.
        if (!_infile_allowed(connection)) {
            varlo_message(nullptr,
                          "--load-route=local-infile needs a server whose local_infile is ON; %s keeps it OFF.\n",
                          connection.name().c_str());
            failure_ = EXIT_SERVER_REFUSED;
        }
        break;
    case load_route::inserts:
        route_ = send_route::inserts;
        break;
    }
    if (options_.target.route != load_route::automatic) small_rows_ = route_;
}

bool server_writer::_infile_allowed(server_connection& connection)
{
    const auto allowed = connection.query_row("SELECT @@local_infile");
    return !(allowed && allowed->size() == 1 && allowed->front() == "0");
}

send_route server_writer::_route_of(const set_plan& set) const
{
    // Points, and rows without shapes, are small rows.
    const rirezeda::shp* shp = set.set->shp;
    const bool points =
        !modern_set_has_shapes(set) || (shp != nullptr && shp->header && _is_point_type(shp->header->shapetype));
    return points ? small_rows_ : route_;
}

void server_writer::begin(const table_plan& plan)
{
    plan_ = &plan;
    interrupt_.emplace();
    staged_ = options_.schema && options_.data;
    if (staged_) tables_ = load_protocol_tables(plan.table, load_protocol_token());
    target_ = staged_ ? tables_.staging : plan.table;
    // The server numbers rows of one statement in a row, but may leave a gap
    // after each execution over an array; the staging table is the load's
    // own, so its rows are numbered here, as the server numbers the pipe's.
    keys_ = staged_ && plan.auto_increment_key.has_value();
    if (keys_) _number_as_the_server();
    if (plan.primary_key && connections_.size() > 1) {
        // Two connections that insert one key wait on each other's open
        // transaction until the server gives up: a key of the records goes
        // over one connection, which meets a key twice at once and names
        // its record.
        varlo_message(nullptr,
                      "Note: the key `%s' comes from the records, so one connection loads them (--jobs=%u is "
                      "not used).\n",
                      plan.primary_key->c_str(), options_.target.jobs);
        connections_.resize(1);
    }
    srid_arguments_ = modern_srid_arguments(options_, plan);
    _choose_route();
    // A chunk is one execution: as large as the pipe's statements, and
    // within the server's packet limit.
    chunk_bytes_ = STATEMENT_BYTES;
    if (const auto packet = connections_.front()->query_row("SELECT @@max_allowed_packet");
        packet && !packet->empty()) {
        std::size_t limit = 0;
        std::from_chars(packet->front().data(), packet->front().data() + packet->front().size(), limit);
        if (limit > 0) chunk_bytes_ = std::min(chunk_bytes_, limit / 2);
    }
    // Data alone is all or none: one transaction, nothing kept to send again.
    const std::size_t batch_bytes = staged_ ? options_.batch_bytes : 0;
    std::vector<std::unique_ptr<load_sender>> senders;
    for (const auto& connection : connections_) {
        senders.push_back(std::make_unique<load_sender>(*connection, batch_bytes));
    }
    // The first connection owns the staging table; made again, it says so
    // again, or another run's sweep would take the table for a leftover.
    if (staged_) senders.front()->on_reconnect(load_protocol_reclaim(tables_));
    pool_ = std::make_unique<sender_pool>(std::move(senders));
}

void server_writer::_number_as_the_server()
{
    // A cluster's nodes number by steps (auto_increment_increment), each from
    // its own offset; a lone server by 1 from 1. An offset past the step is
    // not used.
    next_key_ = 1;
    key_step_ = 1;
    const auto settings =
        connections_.front()->query_row("SELECT @@auto_increment_increment, @@auto_increment_offset");
    if (!settings || settings->size() != 2) return;
    std::uint64_t step = 0;
    std::uint64_t offset = 0;
    std::from_chars((*settings)[0].data(), (*settings)[0].data() + (*settings)[0].size(), step);
    std::from_chars((*settings)[1].data(), (*settings)[1].data() + (*settings)[1].size(), offset);
    if (step == 0) return;
    key_step_ = step;
    next_key_ = offset >= 1 && offset <= step ? offset : 1;
}

void server_writer::schema()
{
    if (failure_ != 0) return;
    server_connection& connection = *connections_.front();
    std::string create;
    modern_append_create_table(create, options_, *plan_, target_);
    if (staged_) {
        // Killed runs may have left their staging tables; the new one is
        // created with this connection as its owner.
        std::vector<std::string> statements = load_protocol_sweep(tables_);
        for (std::string& statement : load_protocol_create(create)) statements.push_back(std::move(statement));
        if (!_run_all(connection, statements, "the staging table")) return;
    } else {
        std::string drop = "DROP TABLE IF EXISTS ";
        quote_name(drop, target_);
        if (!_run(connection, drop, "to drop the table") || !_run(connection, create, "the table")) return;
    }
    schema_written_ = true;
    // On a cluster another connection may reach a node that has not yet
    // applied the CREATE TABLE: it reads the table once, waiting for its
    // node to catch up (a server without Galera refuses the setting, and
    // has nothing to wait for).
    for (std::size_t i = 1; i < connections_.size() && options_.data; ++i) {
        server_connection& other = *connections_[i];
        other.execute("SET SESSION wsrep_sync_wait = 1");
        std::string probe = "SELECT 1 FROM ";
        quote_name(probe, target_);
        probe += " LIMIT 0";
        if (!_run(other, probe, "to read the new table on another connection")) return;
    }
}

std::shared_ptr<const load_statement> server_writer::_statement(const set_plan& set) const
{
    auto statement = std::make_shared<load_statement>();
    statement->route = _route_of(set);
    statement->set_name = set.name;
    statement->table = target_;
    if (keys_) statement->key = *plan_->auto_increment_key;
    const bool shapes = modern_set_has_shapes(set);
    const bool text = options_.geometry_as_text;
    if (statement->route == send_route::local_infile) {
        // The lines are LOAD DATA's default format, as -i writes them: the
        // key first, the geometry in hex last.
        std::string& sql = statement->head;
        // (Appended to the empty string: GCC 12 warns wrongly of an overlap in an assignment.)
        sql += "LOAD DATA LOCAL INFILE 'rows' INTO TABLE ";
        quote_name(sql, target_);
        sql += " CHARACTER SET utf8mb4 ";
        modern_append_columns(sql, *plan_, set, true, shapes && !text);
        if (shapes && !text) {
            sql += " SET ";
            quote_name(sql, plan_->geometry_column);
            sql += " = ST_GeomFromWKB(UNHEX(@g)" + srid_arguments_ + ')';
        }
        return statement;
    }
    statement->head += "INSERT INTO ";
    quote_name(statement->head, target_);
    statement->head += ' ';
    modern_append_columns(statement->head, *plan_, set, keys_);
    statement->head += " VALUES ";
    std::string& tuple = statement->tuple;
    tuple += '(';
    const std::size_t values = set.columns.size() + (keys_ ? 1 : 0);
    for (std::size_t i = 0; i < values; ++i) {
        tuple += i == 0 ? "?" : ", ?";
        statement->types.push_back(MYSQL_TYPE_STRING);
    }
    if (shapes) {
        if (values > 0) tuple += ", ";
        // WKB goes as bytes; the text form (-G) into its text column.
        tuple += text ? "?" : "ST_GeomFromWKB(?" + srid_arguments_ + ')';
        statement->types.push_back(text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB);
    }
    tuple += ')';
    return statement;
}

void server_writer::begin_set(const set_plan& set)
{
    set_ = &set;
    values_.resize(set.columns.size());
    shapes_ = modern_set_has_shapes(set);
    statement_ = _statement(set);
    const std::size_t parameters = std::max<std::size_t>(1, statement_->types.size());
    chunk_rows_ = options_.rows_per_insert;
    if (statement_->route == send_route::inserts) chunk_rows_ = std::min(chunk_rows_, PLACEHOLDERS / parameters);
}

bool server_writer::record(const shapefile_record& record)
{
    if (stopped()) return true;
    if (const int signal = interrupt_guard::received(); signal != 0) {
        failure_ = EXIT_INTERRUPTED + signal;
        return true;
    }
    if (record.dbf_record != nullptr) modern_values_of(*plan_, *set_, record, values_, warnings_);
    const bool text = options_.geometry_as_text;
    if (!chunk_.statement) chunk_.statement = statement_;
    // The key, when the load numbers the rows itself.
    std::array<char, 24> digits;
    const std::string_view
        key(digits.data(),
            keys_ ? static_cast<std::size_t>(
                        std::to_chars(digits.data(), digits.data() + digits.size(), next_key_).ptr - digits.data())
                  : 0);
    if (statement_->route == send_route::local_infile) {
        geometry_.clear();
        if (shapes_ &&
            !(text ? wkt_write_exact(record.geometry, geometry_) : wkb_write_hex(record.geometry, geometry_))) {
            return false;
        }
        modern_append_line(chunk_.bytes, *plan_, values_, geometry_, shapes_, keys_ ? key : "\\N");
    } else {
        const std::size_t values_before = chunk_.values.size();
        if (keys_) {
            chunk_.values.push_back({chunk_.bytes.size(), key.size(), false});
            chunk_.bytes += key;
        }
        for (const modern_value& value : values_) {
            const bool null = value.state != cell_state::value;
            chunk_.values.push_back({chunk_.bytes.size(), null ? 0 : value.text.size(), null});
            if (!null) chunk_.bytes += value.text;
        }
        if (shapes_) {
            const std::size_t offset = chunk_.bytes.size();
            if (!(text ? wkt_write_exact(record.geometry, chunk_.bytes)
                       : wkb_write(record.geometry, chunk_.bytes))) {
                chunk_.values.resize(values_before);
                return false;
            }
            chunk_.values.push_back({offset, chunk_.bytes.size() - offset, false});
        }
    }
    if (chunk_.records.empty()) chunk_.first_key = next_key_;
    chunk_.last_key = next_key_;
    chunk_.records.push_back(record.number + 1);
    next_key_ += key_step_;
    if (chunk_.rows() >= chunk_rows_ || chunk_.bytes.size() >= chunk_bytes_) _flush();
    return true;
}

void server_writer::_count()
{
    const std::int64_t acknowledged = pool_->acknowledged();
    progress_.add(acknowledged - counted_);
    counted_ = acknowledged;
}

void server_writer::_flush()
{
    if (chunk_.rows() == 0 || stopped()) return;
    // A sender that fails says why; the load stops at the next record.
    pool_->push(std::move(chunk_));
    chunk_ = pool_->spare();
    _count();
}

void server_writer::end_set()
{
    _flush();
    modern_tell_repeated(warnings_, *set_);
}

void server_writer::_drop_staging()
{
    server_connection& connection = *connections_.front();
    const std::vector<std::string> abandon = load_protocol_abandon(tables_);
    const auto run = [&] {
        for (const std::string& statement : abandon) {
            if (!connection.execute(statement)) return false;
        }
        return true;
    };
    if (run()) return;
    if (connection.error().lost && connection.reconnect() && run()) return;
    const server_error& error = connection.error();
    varlo_message(nullptr,
                  "Couldn't drop the staging table `%s' (Error %u: %s); the next load of `%s' drops it.\n",
                  tables_.staging.c_str(), error.code, error.message.c_str(), tables_.table.c_str());
}

void server_writer::_swap()
{
    server_connection& connection = *connections_.front();
    // A table that does not exist yet takes the staging table's name in one
    // statement, where the swap costs four (each a write of the data
    // dictionary); one that exists refuses the rename, changing nothing.
    std::string rename = "RENAME TABLE ";
    quote_name(rename, tables_.staging);
    rename += " TO ";
    quote_name(rename, plan_->table);
    if (connection.execute(rename)) return;
    if (connection.error().code != ER_TABLE_EXISTS_ERROR) {
        _report(connection, "to rename the loaded table");
        _drop_staging();
        return;
    }
    if (!_run_all(connection, load_protocol_swap(tables_), "to swap the loaded table in")) _drop_staging();
}

void server_writer::finish(run_outcome outcome)
{
    if (plan_ == nullptr || !pool_) return;
    bool complete = outcome == run_outcome::complete && !stopped();
    if (complete) {
        _flush();
        pool_->drain();
        complete = !stopped();
        for (const auto& sender : pool_->senders()) complete = complete && sender->commit();
        _count();
    } else if (pool_) {
        pool_->stop();
    }
    if (!complete && pool_) {
        for (const auto& sender : pool_->senders()) sender->abandon();
    }
    if (staged_ && schema_written_) {
        if (complete) {
            _swap();
        } else {
            _drop_staging();
        }
    }
    if (failure_ > EXIT_INTERRUPTED) {
        varlo_message(nullptr, "Interrupted: `%s' is kept as it was.\n", plan_->table.c_str());
    }
    interrupt_.reset();
}

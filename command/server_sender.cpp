/*
 * Moves chunks of rows into the server, one load_sender per connection and a sender_pool feeding
 * them from one queue. send adds a chunk to open_ and runs it inside a transaction started on
 * demand; a retryable failure goes to _retry, which reconnects or rolls back and replays every
 * kept chunk from the first; commit issues COMMIT and moves the kept chunks to done_, which the
 * pool hands back as spares. A refused chunk goes to _refused, which resends its rows one at a
 * time to name the record. Pool threads take chunks under one mutex but send without it, and one
 * failed send ends the queue for all.
 */
#include "server_sender.h"

#include <mysqld_error.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "exit_status.h"
#include "message.h"
#include "sql_quote.h"

using namespace rirezeda;

namespace {

// A transaction lost to the connection or to the cluster is sent again this
// many times, after a pause that doubles each time from PAUSE.
constexpr int RETRIES = 3;
constexpr auto PAUSE = std::chrono::milliseconds(500);
// Statements prepared for other sets are closed past this many.
constexpr std::size_t PREPARED_KEPT = 8;

}  // namespace

// Dropping the statement releases the chunk's share of its load_statement; counted is reset so the
// chunk's next rows are counted afresh.
void row_chunk::clear()
{
    statement.reset();
    bytes.clear();
    values.clear();
    records.clear();
    counted = false;
}

load_sender::load_sender(server_connection& connection, std::size_t batch_bytes)
    : connection_(connection), batch_bytes_(batch_bytes)
{
}

void load_sender::_release_open()
{
    // The moved-from shells are erased next, and transaction_bytes_ restarts so the next batch is
    // measured from zero.
    for (row_chunk& chunk : open_) done_.push_back(std::move(chunk));
    open_.clear();
    transaction_bytes_ = 0;
}

MYSQL_STMT* load_sender::_prepared(const std::shared_ptr<const load_statement>& statement, std::size_t rows)
{
    // The inserts route needs a statement per row count, e.g. one of 500 rows for a chunk and one
    // of 1 row while _refused searches it.
    const auto key = std::make_pair(statement.get(), rows);
    if (const auto found = prepared_.find(key); found != prepared_.end()) return found->second.handle.get();
    // When full the whole cache is dropped, closing every statement it owns, rather than one
    // entry.
    if (prepared_.size() >= PREPARED_KEPT) prepared_.clear();
    std::string sql = statement->head;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ", ";
        sql += statement->tuple;
    }
    statement_owner handle = connection_.prepare(sql);
    if (!handle) {
        prepare_failed_ = true;
        return nullptr;
    }
    MYSQL_STMT* prepared = handle.get();
    // The entry shares ownership of the load_statement, so its address, the key, cannot pass to
    // another statement while the entry stands.
    prepared_[key] = prepared_statement{statement, std::move(handle)};
    return prepared;
}

bool load_sender::_execute_bulk(const row_chunk& chunk, std::size_t from, std::size_t rows)
{
    MYSQL_STMT* statement = _prepared(chunk.statement, 1);
    if (statement == nullptr) return false;
    const std::vector<enum_field_types>& types = chunk.statement->types;
    const std::size_t parameters = types.size();
    // Column after column: each placeholder's values of every row.
    pointers_.resize(parameters * rows);
    lengths_.resize(parameters * rows);
    indicators_.resize(parameters * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t p = 0; p < parameters; ++p) {
            const chunk_value& value = chunk.values[(from + r) * parameters + p];
            // The chunk's values are row after row, the arrays column after column: with 2
            // placeholders and 3 rows, row 1's second value (p = 1, r = 1) lands at index 4.
            const std::size_t i = p * rows + r;
            // The client library only reads the values it is given.
            pointers_[i] = const_cast<char*>(chunk.bytes.data() + value.offset);
            lengths_[i] = value.length;
            indicators_[i] = value.null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
        }
    }
    // Each bind points into its placeholder's block of the scratch arrays, sized above before
    // these addresses are taken; they must keep their size until the execution ends.
    binds_.assign(parameters, MYSQL_BIND{});
    for (std::size_t p = 0; p < parameters; ++p) {
        binds_[p].buffer_type = types[p];
        binds_[p].buffer = &pointers_[p * rows];
        binds_[p].length = &lengths_[p * rows];
        binds_[p].u.indicator = &indicators_[p * rows];
    }
    // Set on every call, since the cached one-row statement serves chunks and single rows of
    // different counts.
    auto array_size = static_cast<unsigned int>(rows);
    if (mysql_stmt_attr_set(statement, STMT_ATTR_ARRAY_SIZE, &array_size) != 0 ||
        mysql_stmt_bind_param(statement, binds_.data()) != 0 || mysql_stmt_execute(statement) != 0) {
        connection_.take_error(statement);
        return false;
    }
    return true;
}

bool load_sender::_execute_inserts(const row_chunk& chunk, std::size_t from, std::size_t rows)
{
    MYSQL_STMT* statement = _prepared(chunk.statement, rows);
    if (statement == nullptr) return false;
    const std::vector<enum_field_types>& types = chunk.statement->types;
    const std::size_t parameters = types.size();
    // One bind per value, row after row, so bind i takes the type of placeholder i % parameters.
    binds_.assign(parameters * rows, MYSQL_BIND{});
    lengths_.resize(parameters * rows);
    for (std::size_t i = 0; i < parameters * rows; ++i) {
        const chunk_value& value = chunk.values[from * parameters + i];
        MYSQL_BIND& bind = binds_[i];
        // A NULL is bound by its type alone, with no buffer or length.
        if (value.null) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        bind.buffer_type = types[i % parameters];
        bind.buffer = const_cast<char*>(chunk.bytes.data() + value.offset);
        bind.buffer_length = value.length;
        lengths_[i] = value.length;
        bind.length = &lengths_[i];
    }
    if (mysql_stmt_bind_param(statement, binds_.data()) != 0 || mysql_stmt_execute(statement) != 0) {
        connection_.take_error(statement);
        return false;
    }
    return true;
}

bool load_sender::_execute_rows(const row_chunk& chunk, std::size_t from, std::size_t rows)
{
    assert(chunk.values.size() == chunk.rows() * chunk.statement->types.size());
    return chunk.statement->route == send_route::bulk ? _execute_bulk(chunk, from, rows)
                                                      : _execute_inserts(chunk, from, rows);
}

bool load_sender::_execute_lines(std::string_view lines)
{
    // statement_head_ was set by _execute for the chunk being sent, and stays set while _refused
    // resends its lines one by one.
    if (!connection_.execute_load(statement_head_, lines)) return false;
    if (mysql_warning_count(connection_.handle()) == 0) return true;
    // LOCAL turns what the server would refuse into warnings: any warning
    // is a row it did not take as sent.
    const std::optional<std::vector<std::string>> warning = connection_.query_row("SHOW WARNINGS LIMIT 1");
    if (!warning) return false;
    warning_.clear();
    // SHOW WARNINGS gives the code and message in its second and third columns; the reason takes
    // the same form as _reason's.
    if (warning->size() >= 3) warning_ = "Error " + (*warning)[1] + ": " + (*warning)[2];
    return false;
}

void load_sender::_refused(const row_chunk& chunk)
{
    // Copied because the row-by-row resends below overwrite error(); failure_ set first stops
    // _retry's loop and later sends.
    const server_error first = connection_.error();
    const char* set = chunk.statement->set_name.c_str();
    failure_ = EXIT_SERVER_REFUSED;
    if (prepare_failed_) {
        // No row is at fault: the statement itself is refused.
        varlo_message(nullptr, "The server refused the rows of `%s': Error %u: %s\n", set, first.code,
                      first.message.c_str());
        return;
    }
    // Taken before the search, so the chunk's own warning is used up here and each resent row
    // reports its own.
    const std::string reason = _reason(first);
    // The savepoint from _execute removes the rows LOAD DATA took from this chunk; if that
    // rollback fails, the search cannot start clean and the whole range is named.
    if (chunk.statement->route == send_route::local_infile &&
        !connection_.execute("ROLLBACK TO SAVEPOINT chunk")) {
        varlo_message(nullptr, "Records %d to %d of `%s': refused by the server: %s\n", chunk.records.front(),
                      chunk.records.back(), set, reason.c_str());
        return;
    }
    // The rows are sent one by one until the server refuses one: that is
    // the record to name. (Those it takes go with the transaction, which
    // the failed load rolls back.)
    std::size_t line = 0;
    // Only a chunk of two or more rows is searched; a one-row chunk is already its record.
    for (std::size_t row = 0; row < chunk.rows() && chunk.rows() > 1; ++row) {
        bool sent = false;
        if (chunk.statement->route == send_route::local_infile) {
            // Each row is one line of the chunk's bytes ended by '\n'; line walks from one row's
            // start to the next.
            const std::size_t end = chunk.bytes.find('\n', line) + 1;
            sent = _execute_lines(std::string_view(chunk.bytes).substr(line, end - line));
            line = end;
        } else {
            sent = _execute_rows(chunk, row, 1);
        }
        if (sent) continue;
        // A retryable failure of one row (a deadlock, a lost connection) says nothing of that row,
        // so the search stops and the chunk's range is named.
        if (connection_.error().retryable && warning_.empty()) break;
        varlo_message(nullptr, "Record %d of `%s': refused by the server: %s\n", chunk.records[row], set,
                      _reason(connection_.error()).c_str());
        return;
    }
    // Reached also when every row went in alone or the search stopped: the chunk's first reason
    // stands.
    if (chunk.rows() == 1) {
        varlo_message(nullptr, "Record %d of `%s': refused by the server: %s\n", chunk.records.front(), set,
                      reason.c_str());
    } else {
        varlo_message(nullptr, "Records %d to %d of `%s': refused by the server: %s\n", chunk.records.front(),
                      chunk.records.back(), set, reason.c_str());
    }
}

std::string load_sender::_reason(const server_error& error)
{
    // A warning wins over the error and is used up, so it is given as a reason only once.
    if (!warning_.empty()) return std::exchange(warning_, std::string());
    return "Error " + std::to_string(error.code) + ": " + error.message;
}

bool load_sender::_execute(row_chunk& chunk)
{
    // Reset per chunk so a preparation failure or warning from before is not blamed on this chunk.
    prepare_failed_ = false;
    warning_.clear();
    if (chunk.statement->route == send_route::local_infile) {
        statement_head_ = chunk.statement->head;
        // LOAD DATA keeps the rows it took when it warns of others: the
        // search for the refused row starts from before the chunk.
        if (!connection_.execute("SAVEPOINT chunk")) return false;
    }
    const bool sent = chunk.statement->route == send_route::local_infile ? _execute_lines(chunk.bytes)
                                                                         : _execute_rows(chunk, 0, chunk.rows());
    if (!sent) {
        // A retryable error with no warning is left to _retry; any other failure is searched for
        // its row, unless a failure is already recorded.
        if (failure_ == 0 && (!connection_.error().retryable || !warning_.empty())) _refused(chunk);
        return false;
    }
    if (!connection_.in_transaction()) {
        // A cluster that aborts an idle transaction to apply another node's
        // rows may say nothing of it and run the next statement on its own,
        // committed at once: its rows are taken back, and the batch goes
        // again as after a deadlock.
        in_transaction_ = false;
        if (!_remove_stray(chunk)) return false;
        // The made-up deadlock is retryable and not lost, so _retry rolls back and sends the batch
        // again within RETRIES.
        connection_.fail({ER_LOCK_DEADLOCK, "the server ended the transaction without an error", false, true});
        return false;
    }
    // counted keeps a chunk replayed by _retry from adding its rows twice; rows count once
    // executed, before any COMMIT.
    if (!chunk.counted) {
        acknowledged_.fetch_add(static_cast<std::int64_t>(chunk.rows()));
        chunk.counted = true;
    }
    return true;
}

bool load_sender::_remove_stray(const row_chunk& chunk)
{
    const load_statement& statement = *chunk.statement;
    // Stray rows are found only by their key range, and only a load that keeps its chunks can send
    // them again: keys 1001 to 1500 give DELETE FROM the table WHERE the key BETWEEN 1001 AND
    // 1500.
    if (!statement.key.empty() && batch_bytes_ > 0) {
        std::string remove = "DELETE FROM ";
        quote_name(remove, statement.table);
        remove += " WHERE ";
        quote_name(remove, statement.key);
        remove += " BETWEEN " + std::to_string(chunk.first_key) + " AND " + std::to_string(chunk.last_key);
        if (connection_.execute(remove)) return true;
    }
    varlo_message(nullptr,
                  "The server ended the load's transaction without an error (as a cluster may when it aborts "
                  "one), "
                  "and rows of `%s' went in on their own; the load stops.\n",
                  statement.set_name.c_str());
    failure_ = EXIT_SERVER_REFUSED;
    return false;
}

bool load_sender::_attempt(std::size_t first)
{
    // A transaction is started only when none is open, as after a commit or a failure that
    // _recover ended.
    if (!in_transaction_) {
        if (!connection_.execute("START TRANSACTION")) return false;
        in_transaction_ = true;
    }
    // send passes the new chunk's index; _retry passes 0 to replay every kept chunk in order.
    for (std::size_t i = first; i < open_.size(); ++i) {
        if (!_execute(open_[i])) return false;
    }
    return true;
}

bool load_sender::_recover()
{
    // Copied before reconnect or ROLLBACK overwrite error(); either way the server's transaction
    // is over, so in_transaction_ falls.
    const server_error error = connection_.error();
    in_transaction_ = false;
    if (error.lost) {
        // Prepared statements belong to the old connection, so the cache is emptied before
        // reconnecting.
        prepared_.clear();
        if (!connection_.reconnect()) return false;
        // Each is run: one that fails without losing the connection is
        // passed (see on_reconnect).
        for (const std::string& statement : on_reconnect_) {
            if (!connection_.execute(statement) && connection_.error().lost) return false;
        }
        return true;
    }
    connection_.execute("ROLLBACK");
    return true;
}

// Sends the open transaction again after a failure the server may not
// repeat, up to RETRIES times. False after a message when it failed for
// good.
bool load_sender::_retry()
{
    // Each turn raises retries_; a failed recovery or resend leaves a new error() for the next
    // turn, and a report or _refused sets failure_, which ends the loop.
    while (failure_ == 0) {
        const server_error error = connection_.error();
        const int retry = ++retries_;
        // With batch_bytes_ 0 the earlier chunks of the transaction are not kept, so nothing is
        // resent.
        const bool again = error.retryable && batch_bytes_ > 0 && retry <= RETRIES;
        if (!again) {
            if (error.lost) {
                varlo_message(nullptr, "Lost the connection to %s: Error %u: %s\n", connection_.name().c_str(),
                              error.code, error.message.c_str());
                failure_ = EXIT_CONNECTION;
            } else {
                varlo_message(nullptr, "The server refused the load: Error %u: %s\n", error.code,
                              error.message.c_str());
                failure_ = EXIT_SERVER_REFUSED;
            }
            break;
        }
        varlo_message(nullptr, "Note: %s (Error %u: %s); sending the batch again (%d of %d).\n",
                      error.lost ? "the connection was lost" : "the server rolled the batch back", error.code,
                      error.message.c_str(), retry, RETRIES);
        // Retries 1, 2 and 3 wait 500, 1000 and 2000 ms.
        std::this_thread::sleep_for(PAUSE * (1 << (retry - 1)));
        if (_recover() && _attempt(0)) return true;
    }
    return false;
}

bool load_sender::send(row_chunk&& chunk)
{
    if (failure_ != 0) return false;
    // The chunk joins open_ before it is sent, so any replay includes it.
    transaction_bytes_ += chunk.bytes.size();
    open_.push_back(std::move(chunk));
    if (!_attempt(open_.size() - 1) && !_retry()) return false;
    // A load that is all or none keeps nothing to send again.
    if (batch_bytes_ == 0) _release_open();
    // With batch_bytes_ of 4 MB and chunks of 1.5 MB, the third send reaches 4.5 MB and commits.
    if (batch_bytes_ > 0 && transaction_bytes_ >= batch_bytes_) return commit();
    return true;
}

bool load_sender::commit()
{
    if (failure_ != 0) return false;
    // A loop because _retry resends the batch and leaves a new transaction open, which must be
    // committed in turn.
    while (in_transaction_) {
        if (connection_.execute("COMMIT")) {
            in_transaction_ = false;
            // Retries count per transaction, so the next one may use all RETRIES again.
            retries_ = 0;
            _release_open();
            return true;
        }
        const server_error& error = connection_.error();
        if (error.lost) {
            // The COMMIT may have been carried out or not: sent again, the
            // batch could load twice.
            varlo_message(nullptr,
                          "Lost the connection to %s while committing (Error %u: %s): whether the batch was "
                          "committed is unknown, so the load stops.\n",
                          connection_.name().c_str(), error.code, error.message.c_str());
            failure_ = EXIT_CONNECTION;
            return false;
        }
        // A cluster refuses a transaction at COMMIT when it loses its
        // certification; the transaction is rolled back and goes again.
        in_transaction_ = false;
        if (!_retry()) return false;
    }
    return true;
}

void load_sender::abandon()
{
    // The ROLLBACK's result is not checked; the kept chunks go to done_ either way.
    if (in_transaction_) connection_.execute("ROLLBACK");
    in_transaction_ = false;
    _release_open();
}

namespace {

// A queue of this many chunks per sender keeps every sender fed.
constexpr std::size_t QUEUED_PER_SENDER = 2;

}  // namespace

sender_pool::sender_pool(std::vector<std::unique_ptr<load_sender>> senders) : senders_(std::move(senders))
{
    // Each thread holds a reference to its sender's element of senders_, which nothing here
    // resizes afterwards.
    for (const auto& sender : senders_) threads_.emplace_back([this, &sender] { _work(*sender); });
}

sender_pool::~sender_pool()
{
    // Destroying a std::thread that is still joinable calls std::terminate, so the threads are
    // joined here first.
    stop();
}

void sender_pool::_work(load_sender& sender)
{
    // Ctrl-C is the main thread's to see.
    sigset_t signals;
    // The mask is per thread: blocked here, SIGINT and SIGTERM go to a thread that leaves them
    // unblocked.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Returns only once the queue is empty, so after a drain every queued chunk is still sent.
        changed_.wait(lock, [&] { return !queue_.empty() || ending_; });
        if (queue_.empty()) return;
        row_chunk chunk = std::move(queue_.front());
        queue_.pop_front();
        // busy_ lets _end(false) wait for chunks being sent as well as queued ones.
        ++busy_;
        changed_.notify_all();
        // Released for the send, so other senders and push are not held up by the server.
        lock.unlock();
        const bool sent = sender.send(std::move(chunk));
        std::vector<row_chunk> done = sender.take_done();
        lock.lock();
        --busy_;
        for (row_chunk& spare : done) spares_.push_back(std::move(spare));
        if (!sent) {
            // A failure empties the queue and ends the pool: push then returns false and idle
            // threads exit.
            queue_.clear();
            ending_ = true;
        }
        changed_.notify_all();
    }
}

bool sender_pool::push(row_chunk&& chunk)
{
    std::unique_lock lock(mutex_);
    // At most QUEUED_PER_SENDER chunks per sender are queued, e.g. 6 for 3 senders.
    changed_.wait(lock, [&] { return queue_.size() < QUEUED_PER_SENDER * senders_.size() || ending_; });
    if (ending_) return false;
    queue_.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
}

row_chunk sender_pool::spare()
{
    const std::lock_guard lock(mutex_);
    // A new chunk when none has come back yet; a reused one is cleared, keeping only its memory.
    if (spares_.empty()) return row_chunk();
    row_chunk chunk = std::move(spares_.back());
    spares_.pop_back();
    chunk.clear();
    return chunk;
}

void sender_pool::_end(bool drop_queued)
{
    {
        std::unique_lock lock(mutex_);
        // drain waits for an empty queue and no busy sender, or for a failure; stop skips the wait
        // and drops the queue.
        if (!drop_queued) changed_.wait(lock, [&] { return (queue_.empty() && busy_ == 0) || ending_; });
        queue_.clear();
        ending_ = true;
        changed_.notify_all();
    }
    // Joined outside the lock, which the threads need to leave their wait; joinable() makes a
    // second end, as drain then the destructor, join nothing more.
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void sender_pool::drain()
{
    _end(false);
}

void sender_pool::stop()
{
    _end(true);
}

std::int64_t sender_pool::acknowledged() const
{
    std::int64_t rows = 0;
    // Each sender's count is read in turn, so the total can lag senders still sending.
    for (const auto& sender : senders_) rows += sender->acknowledged();
    return rows;
}

int sender_pool::failure() const
{
    // The first in the senders' order, not necessarily the first to fail.
    for (const auto& sender : senders_) {
        if (sender->failure() != 0) return sender->failure();
    }
    return 0;
}

// The rows of a direct load on their way into the server. A sender owns
// the work of one connection: rows come in chunks of one set, each sent in
// one execution by the load's route, inside transactions that are committed
// once they pass the batch size. A chunk the server refuses is searched for the row it
// refused, and the message names that record. A lost connection or a lost
// certification (a cluster's deadlock) is retried a bounded number of
// times: the connection is made again if it was lost and the open
// transaction, whose chunks are kept until it commits, is sent again.
// A pool runs each sender on a thread of its own, taking chunks from one
// queue, so that the rows are made while the server stores the ones before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "server_connection.h"

// How the rows reach the server.
enum class send_route {
    bulk,          // one prepared INSERT of one row's placeholders, executed over arrays of rows
    local_infile,  // LOAD DATA LOCAL INFILE of the chunk's lines, fed from memory
    inserts,       // a prepared INSERT of a chunk's rows of placeholders
};

// The statement that loads one set's rows.
struct load_statement {
    send_route route = send_route::bulk;
    std::string set_name;  // the set, for messages
    std::string table;     // the table the rows go into
    std::string key;       // the auto-increment key the rows carry, or empty
    std::string head;      // "INSERT INTO `t` (`a`, `geo`) VALUES ", or the whole LOAD DATA statement
    std::string tuple;     // one row's placeholders, "(?, ST_GeomFromWKB(?, 4326))"
    std::vector<enum_field_types> types;  // per placeholder: MYSQL_TYPE_STRING, or MYSQL_TYPE_BLOB for WKB
};

// One value of a chunk's row: a slice of the chunk's bytes, or NULL.
struct chunk_value {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool null = false;
};

// Rows of one set sent in one execution.
struct row_chunk {
    std::shared_ptr<const load_statement> statement;
    std::string bytes;                  // the rows' values back to back; for LOAD DATA, their lines
    std::vector<chunk_value> values;    // row after row, one per placeholder (none for LOAD DATA)
    std::vector<std::int32_t> records;  // the record of each row, numbered from 1 as messages name it
    std::uint64_t first_key = 0;        // with load_statement::key: the keys of its first and last rows
    std::uint64_t last_key = 0;
    bool counted = false;  // its rows were counted as acknowledged

    std::size_t rows() const { return records.size(); }
    // Empties the chunk, keeping its memory.
    void clear();
};

class load_sender {
public:
    // `batch_bytes`: a transaction is committed once its chunks hold this
    // many bytes; 0 commits only when asked (a load that must be all or
    // none), and then nothing is kept to be sent again.
    load_sender(server_connection& connection, std::size_t batch_bytes);
    load_sender(const load_sender&) = delete;
    load_sender& operator=(const load_sender&) = delete;

    // Statements to run on the connection each time it is made again after
    // it was lost, before the batch is sent again (the staging table's
    // owner taken anew): each is tried, one the server refuses is passed.
    void on_reconnect(std::vector<std::string> statements) { on_reconnect_ = std::move(statements); }

    // Sends the chunk within the open transaction (started as needed) and
    // commits the transaction when it has passed the batch size. False
    // after a message when the server refused a row (the record named) or
    // the connection was lost past its retries; failure() then tells which.
    bool send(row_chunk&& chunk);
    // Commits the open transaction, if any. False as for send.
    bool commit();
    // Rolls the open transaction back; errors are ignored (a lost
    // connection rolls it back too).
    void abandon();

    // Rows the server has taken, each counted once. Read from any thread.
    std::int64_t acknowledged() const { return acknowledged_; }
    // EXIT_SERVER_REFUSED or EXIT_CONNECTION once a send failed, else 0.
    // Read from any thread.
    int failure() const { return failure_; }
    // The chunks the sender is done with (sent, and committed where they
    // were kept), for reuse.
    std::vector<row_chunk> take_done() { return std::exchange(done_, {}); }

private:
    bool _attempt(std::size_t first);
    bool _execute(row_chunk& chunk);
    bool _execute_rows(const row_chunk& chunk, std::size_t from, std::size_t rows);
    bool _execute_bulk(const row_chunk& chunk, std::size_t from, std::size_t rows);
    bool _execute_inserts(const row_chunk& chunk, std::size_t from, std::size_t rows);
    bool _execute_lines(std::string_view lines);
    void _refused(const row_chunk& chunk);
    std::string _reason(const server_error& error);
    bool _recover();
    bool _remove_stray(const row_chunk& chunk);
    bool _retry();
    void _release_open();
    MYSQL_STMT* _prepared(const std::shared_ptr<const load_statement>& statement, std::size_t rows);

    server_connection& connection_;
    std::size_t batch_bytes_;
    std::vector<row_chunk> open_;            // the chunks of the open transaction, kept to be sent again
    std::vector<row_chunk> done_;            // chunks sent and done with, for reuse
    std::vector<std::string> on_reconnect_;  // run after the connection is made again
    std::size_t transaction_bytes_ = 0;
    bool in_transaction_ = false;
    int retries_ = 0;  // of the open transaction
    std::atomic<std::int64_t> acknowledged_ = 0;
    std::atomic<int> failure_ = 0;
    bool prepare_failed_ = false;  // the last failure was the statement's preparation
    std::string statement_head_;   // the LOAD DATA statement of the chunk being sent
    std::string warning_;          // the warning LOAD DATA gave for a row it changed, as a reason
    // Statements prepared on the current connection, by statement and
    // rows; each holds its load_statement, whose address is its key.
    struct prepared_statement {
        std::shared_ptr<const load_statement> statement;
        statement_owner handle;
    };
    std::map<std::pair<const load_statement*, std::size_t>, prepared_statement> prepared_;
    // Scratch of the bindings, reused.
    std::vector<MYSQL_BIND> binds_;
    std::vector<char*> pointers_;
    std::vector<unsigned long> lengths_;
    std::vector<char> indicators_;
};

// The senders of a load, each on a thread of its own, taking chunks from
// one queue as they are free: with several connections the rows go in side
// by side. The queue holds a few chunks, so memory stays bounded.
class sender_pool {
public:
    // Starts a thread per sender; `senders` are the pool's until it ends.
    explicit sender_pool(std::vector<std::unique_ptr<load_sender>> senders);
    // Stops the threads as stop() does.
    ~sender_pool();
    sender_pool(const sender_pool&) = delete;
    sender_pool& operator=(const sender_pool&) = delete;

    // Queues the chunk for the first free sender, waiting while the queue
    // is full. False, with nothing queued, once a sender has failed.
    bool push(row_chunk&& chunk);
    // A chunk to fill: one a sender is done with, or a new one.
    row_chunk spare();
    // Waits until every queued chunk is sent (or a sender failed), then
    // ends the threads: the senders are the caller's to commit or abandon.
    void drain();
    // Ends the threads after the chunks they are sending; the queued ones
    // are dropped.
    void stop();

    std::int64_t acknowledged() const;
    // The first sender's failure status, or 0.
    int failure() const;
    // The senders, to commit or abandon once the threads have ended.
    const std::vector<std::unique_ptr<load_sender>>& senders() const { return senders_; }

private:
    void _work(load_sender& sender);
    void _end(bool drop_queued);

    std::vector<std::unique_ptr<load_sender>> senders_;
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a chunk queued or taken, a sender idle, the end
    std::deque<row_chunk> queue_;
    std::vector<row_chunk> spares_;
    std::size_t busy_ = 0;  // senders sending a chunk
    bool ending_ = false;
};

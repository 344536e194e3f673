// The statements by which a --modern load replaces a table, safe when any
// number of runs load the same table at once, through one server or through
// the nodes of a cluster: readers see the old table or the new one, whole,
// and every run publishes its own rows whole or fails.
//
// Each run stages its rows in a table no other run can name,
// <stem>__load_<token>, the token being 64 random bits; so no run writes
// into, or swaps in, another's rows. The staging table is created owned:
// its COMMENT, set by the same CREATE TABLE, names its owner as the server
// knows it, "varlofeed load by <account> on <host>:<port>, connection <id>",
// the account as the process list shows it. Before creating its own, a run
// sweeps what killed runs of the table left: a staging table whose owner is
// on this node, of this account, and whose connection is no longer in the
// process list (which shows an account its own connections, and only on
// the node it runs on); and a replaced table, <stem>__old_<token>, which
// only ever waits to be dropped. A staging table owned on another node or by
// another account, or whose comment is not such an owner, is never dropped:
// a later run through that node, as that account, sweeps it. Advisory locks
// cannot decide this: a cluster's nodes each keep their own.
//
// In a script: sweep, create, the rows (committed in batches), then swap,
// or abandon when the run failed. Each function gives whole statements,
// without their final semicolon, to run in order on one connection whose
// character set is utf8mb4; they keep state in the session's variables
// @varlofeed_owner and @varlofeed_sql and the prepared statement
// varlofeed_step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names of one run's tables.
struct load_tables {
    std::string table;     // the table the run replaces
    std::string stem;      // the table's name, cut to leave room for the suffixes
    std::string staging;   // <stem>__load_<token>: the run's rows until the swap
    std::string replaced;  // <stem>__old_<token>: the old table from the swap until it is dropped
};

// Sixteen lowercase hexadecimal digits that name a run's tables: 64 bits
// from the system's random source, or the value of the environment
// variable VARLO_TEST_LOAD_TOKEN when it holds sixteen such digits (the
// tests' fixed output).
std::string load_protocol_token();

// The names for `table` and `token` (load_protocol_token's form), each
// within the servers' 64 characters.
load_tables load_protocol_tables(std::string_view table, std::string_view token);

// Takes this connection's owner and drops the leftovers of killed runs of
// the table that it may judge (at most four; a later run takes the rest).
std::vector<std::string> load_protocol_sweep(const load_tables& tables);

// Runs `create_table`, a CREATE TABLE of tables.staging without its final
// semicolon, with this connection's owner as its comment. After the sweep.
std::vector<std::string> load_protocol_create(std::string_view create_table);

// Names this connection the owner of the run's staging table anew, for a
// run that connected again after losing its connection: a sweep judges a
// staging table by the connection its comment names, and the old one is
// gone. Best effort: the caller runs every statement, going on past one
// that fails (the renaming waits at most RECLAIM_WAIT_SECONDS for the
// run's other connections); left unnamed, the table may be swept by
// another run, which makes this run fail with its table kept.
constexpr int RECLAIM_WAIT_SECONDS = 3;
std::vector<std::string> load_protocol_reclaim(const load_tables& tables);

// Publishes the staging table under the table's name in one atomic RENAME
// TABLE and drops the table it replaced.
std::vector<std::string> load_protocol_swap(const load_tables& tables);

// Drops the run's own staging table.
std::vector<std::string> load_protocol_abandon(const load_tables& tables);

// Talks to the private MariaDB server that ctest starts for these tests
// (scripts/mariadb-harness.sh; its directory comes in VARLO_MARIADB_DIR):
// runs SQL text through the mariadb client, and gives each test a database
// of its own, so tests can run side by side and see only their own tables.
// Also the values a loaded fixture must read back as.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_runner.h"
#include "fixture_builder.h"

namespace db {

struct client_result {
    std::string out;  // standard output of the client
    std::string err;  // its messages ("ERROR 1048 (23000) at line 9: ...")
    int status = -1;  // exit status; 128 + signal when killed
};

// The harness directory: VARLO_MARIADB_DIR, else the one this build uses.
std::filesystem::path server_dir();
// Its client option file (socket, user); throws when the server is missing.
std::filesystem::path server_config();

// The client option file of that server.
std::filesystem::path server_config();

// Runs the mariadb client on `database` with the file `input` as standard
// input, adding `options` (say "--local-infile=1") to the harness's own.
client_result run_client_file(const std::string& database, const std::filesystem::path& input,
                              const std::vector<std::string>& options = {});
client_result run_client(const std::string& database, std::string_view sql,
                         const std::vector<std::string>& options = {});
// The same with the option file `config` in place of the harness's (a
// cluster node's, say).
client_result run_client_file_on(const std::filesystem::path& config, const std::string& database,
                                 const std::filesystem::path& input, const std::vector<std::string>& options = {});
client_result run_client_on(const std::filesystem::path& config, const std::string& database, std::string_view sql,
                            const std::vector<std::string>& options = {});

// Runs two SQL texts on `database` side by side, each through the client
// with its option file, the second started `delay` after the first; their
// results in that order.
std::array<client_result, 2> run_clients_side_by_side(const std::string& database,
                                                      const std::array<std::filesystem::path, 2>& configs,
                                                      const std::array<std::string_view, 2>& texts,
                                                      std::chrono::milliseconds delay);

// A statement for the client that returns once `condition` (an SQL
// expression) holds, or after 30 seconds: a run's script waits on it for
// another run to reach a point. MariaDB's, with its DELIMITER lines.
std::string wait_until(std::string_view condition);

// A run that must fail: what it drills, its arguments, its exit status and
// a part of its message.
struct failing_run {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
};

using rows = std::vector<std::vector<std::string>>;

// The client's --batch output, one row a line, its values split at tabs.
rows split_rows(std::string_view out);

// The client's "ERROR ..." lines, without the failed statements it echoes.
std::string error_lines(const std::string& messages);

// How many times `what` occurs in `text`.
std::size_t count_of(std::string_view text, std::string_view what);

using fixture::hex;

// `name` between backquotes, its backquotes doubled.
std::string backquoted(std::string_view name);

// A single-quoted SQL string literal holding exactly `text`.
std::string sql_string(std::string_view text);

// What the server must hold for each row of a fixture table, one text per
// field, in the form that select_values() reads back: HEX of the trimmed
// text for C (the reader drops the trailing blanks of a full field, CHAR
// columns drop the rest) and for L; the date as YYYY-MM-DD; the number with
// the field's decimals, as the server shows a DOUBLE(M,D) or an integer.
rows expected_values(const fixture::dbf_layout& table);

// The select list that reads a fixture table's columns back in that form,
// for columns named as the fields (or as `names`, when given).
std::string select_values(const fixture::dbf_layout& table, const std::vector<std::string>& names = {});

// The text ST_AsText gives for a shape as the converter writes it:
// coordinates rounded to six decimals, shortest form, a polyline's parts as
// one LINESTRING, a polygon's parts as rings of one POLYGON.
std::string expected_wkt(const fixture::shape& shape);

// A database of its own for each test, dropped again at the end; and a
// scratch directory for its fixture sets and conversions.
class database_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs SQL on the test's database; fails the test when the client does.
    client_result sql(std::string_view text, const std::vector<std::string>& options = {});
    // Runs a query; each output line split at tabs. The client prints
    // values raw, so select HEX() of anything that may hold a tab or newline.
    rows query(std::string_view text);
    // The one value of a query that yields one row of one column.
    std::string value(std::string_view text);

    // Runs varlofeed in the scratch directory.
    fixture::command_result convert(const std::vector<std::string>& args) const;
    // The arguments of a direct load into the test's database: --modern,
    // no progress line, the server's option file, then `args`.
    std::vector<std::string> direct(const std::vector<std::string>& args) const;
    // Converts, expects a clean run, and pipes the output into the client.
    client_result load(const std::vector<std::string>& args, const std::vector<std::string>& options = {});
    // Converts to delimited lines (the caller gives -i -G) and loads them
    // into `table` with LOAD DATA LOCAL INFILE; the client's answer comes
    // back unchecked, its output holding the load's warnings, one a line
    // (level, code, message between tabs). With LOCAL the server turns what
    // INSERT refuses into warnings, so they must be looked at.
    client_result load_lines(const std::vector<std::string>& args, const std::string& table,
                             const std::vector<std::string>& options = {});

    // The base tables of the test's database, their names in HEX.
    std::vector<std::string> table_names_hex();

    // Races two scripts that reload one table (each of several batches),
    // script i going through the client with the option file configs[i].
    // Each is first loaded alone, to learn what `held` reads after it (the
    // table's rows and the tables that stand) and how long a load takes.
    // Then for `rounds` rounds both run side by side, taking turns to go
    // first, the second started later each round across the time one load
    // took; every run must end well, and `held` read one of the two after
    // every round. `held` is given what the round was, for its messages.
    void race_reloads(const std::array<std::string, 2>& scripts,
                      const std::array<std::filesystem::path, 2>& configs, int rounds,
                      const std::function<std::vector<std::string>(const std::string& when)>& held);

    fixture::scratch_dir scratch_;
    std::string database_;
};

}  // namespace db

// --modern loads into a three-node Galera cluster (scripts/galera-harness.sh;
// its directory comes in VARLO_GALERA_DIR, else the one this build uses).
// database_test talks to node 1. Loads go in through node 1; every node
// must then hold the same rows, a reload cut short must leave every node the
// old table, and each batch's writeset must stay within what --batch-mib
// allows. Reloads through two nodes at once each publish their own rows
// whole, and a killed run's staging table waits for a run through its own
// node. A load's transaction that the cluster aborts is sent again by the
// direct load, and stops the pipe's client with the old table kept. The
// other nodes are read with wsrep_sync_wait, so a read waits for what node 1
// committed before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db_client.h"

namespace {

std::filesystem::path cluster_dir()
{
    const char* dir = std::getenv("VARLO_GALERA_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return VARLO_GALERA_DEFAULT_DIR;
}

// `count` polygons of 40 vertices, each with a name of 190 characters:
// about 1.4 kB of SQL a row, so a 1 MiB batch holds some 1300 rows.
void write_parcels(const fixture::scratch_dir& scratch, const std::string& base, std::size_t count, double shift)
{
    fixture::shp_layout shapes;
    shapes.shape_type = 5;
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 200, 0}, {"AREA", 'N', 12, 3}};
    for (std::size_t i = 0; i < count; ++i) {
        fixture::shape ring;
        ring.type = 5;
        ring.parts = {0};
        const double x = shift + double(i % 100) * 0.01;
        const double y = double(i / 100) * 0.01;
        for (int k = 0; k < 39; ++k) {
            const double step = (k < 20 ? k : 39 - k) * 0.000123457;
            ring.points.push_back({x + (k < 20 ? step : 0.00987654), y + (k < 20 ? 0 : step) + k * 0.0000011});
        }
        ring.points.push_back(ring.points.front());
        shapes.shapes.push_back(ring);
        table.rows.push_back(
            {base + " " + std::to_string(i) + std::string(180, char('a' + i % 26)), std::to_string(i) + ".125"});
    }
    scratch.write_set(base, shapes, table);
}

class DbCluster : public db::database_test {
protected:
    static constexpr int NODES = 3;

    void SetUp() override
    {
        const std::filesystem::path dir = cluster_dir();
        if (std::filesystem::exists(dir / "unavailable")) {
            GTEST_SKIP() << "Galera cannot run here: " << fixture::read_text(dir / "unavailable");
        }
        ASSERT_TRUE(std::filesystem::exists(dir / "node1" / "client.cnf"))
            << "no cluster in " << dir.string()
            << " (ctest starts one; by hand: scripts/galera-harness.sh start DIR)";
        setenv("VARLO_MARIADB_DIR", (dir / "node1").c_str(), 1);
        db::database_test::SetUp();
    }

    // The client option file of node `node` (1 to 3).
    static std::filesystem::path node_config(int node)
    {
        return cluster_dir() / ("node" + std::to_string(node)) / "client.cnf";
    }

    // Runs a query on node `node` (1 to 3) in the test's database, after
    // every write the cluster committed before it.
    db::rows query_on(int node, const std::string& text)
    {
        const db::client_result result =
            db::run_client_on(node_config(node), database_, "SET SESSION wsrep_sync_wait=1;\n" + text,
                              {"--batch", "--raw", "--skip-column-names"});
        EXPECT_EQ(0, result.status) << "node " << node << ": " << result.err;
        return db::split_rows(result.out);
    }

    // What node `node` holds: x's row count and a checksum of its rows'
    // values, and the tables. The checksum leaves out the key: the cluster
    // numbers the rows inserted through each node apart.
    std::vector<std::string> state_on(int node)
    {
        const db::rows found =
            query_on(node, "SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|', NAME, AREA, ST_AsBinary(geo)))) FROM x;\n"
                           "SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) "
                           "FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = DATABASE();\n");
        if (found.size() != 2 || found[0].size() != 2) {
            ADD_FAILURE() << "node " << node << " answered " << found.size() << " rows";
            return {};
        }
        return {found[0][0], found[0][1], found[1][0]};
    }

    // Expects every node to hold what node 1 holds; returns that.
    std::vector<std::string> same_on_every_node(const std::string& when)
    {
        const std::vector<std::string> first = state_on(1);
        for (int node = 2; node <= NODES; ++node)
            EXPECT_EQ(first, state_on(node)) << "node " << node << " " << when;
        return first;
    }
};

TEST_F(DbCluster, ABatchedLoadReachesEveryNode)
{
    write_parcels(scratch_, "parcels", 4000, 0);
    const fixture::command_result run = convert({"--modern", "--batch-mib=1", "-t", "x", "parcels"});
    ASSERT_EQ(0, run.status) << run.err;
    ASSERT_GE(db::count_of(run.out, "COMMIT;"), 3u) << "too few batches to show anything";
    sql(run.out);

    const std::vector<std::string> held = same_on_every_node("after the load");
    EXPECT_EQ("4000", held.at(0));
    EXPECT_EQ("x", held.at(2));
    // The rows themselves, as a hash in key order, on each node.
    const std::string rows_hash =
        "SET SESSION group_concat_max_len = 1073741824;\n"
        "SELECT MD5(GROUP_CONCAT(MD5(CONCAT_WS('|', id, NAME, AREA, ST_AsBinary(geo))) ORDER BY id SEPARATOR '')) "
        "FROM x;\n";
    const db::rows on_first = query_on(1, rows_hash);
    for (int node = 2; node <= NODES; ++node) EXPECT_EQ(on_first, query_on(node, rows_hash)) << "node " << node;
    EXPECT_EQ("parcels 3999" + std::string(180, char('a' + 3999 % 26)),
              query_on(3, "SELECT NAME FROM x ORDER BY id DESC LIMIT 1;\n").at(0).at(0));
}

TEST_F(DbCluster, AReloadCutShortLeavesEveryNodeTheOldTable)
{
    write_parcels(scratch_, "old", 200, 0);
    write_parcels(scratch_, "new", 4000, 5);
    const fixture::command_result old_run = convert({"--modern", "-t", "x", "old"});
    ASSERT_EQ(0, old_run.status) << old_run.err;
    sql(old_run.out);
    const std::vector<std::string> before = same_on_every_node("after the first load");
    ASSERT_EQ("200", before.at(0));

    const fixture::command_result full = convert({"--modern", "--batch-mib=1", "-t", "x", "new"});
    ASSERT_EQ(0, full.status) << full.err;
    // The stream ends where the converter was killed: inside the second
    // batch, in its last INSERT, when the batch's first INSERT went in
    // uncommitted; then after every batch, just before the swap.
    const std::size_t first_commit = full.out.find("COMMIT;");
    const std::size_t second_commit = full.out.find("COMMIT;", first_commit + 1);
    ASSERT_NE(std::string::npos, second_commit);
    const std::size_t last_insert = full.out.rfind("INSERT INTO", second_commit);
    ASSERT_LT(full.out.find("INSERT INTO", first_commit), last_insert) << "the second batch is one statement";
    const std::size_t mid_batch = full.out.find("),\n(", (last_insert + second_commit) / 2);
    for (const std::size_t cut : {mid_batch + 2, full.out.find("CREATE TABLE IF NOT EXISTS `x`")}) {
        ASSERT_LT(cut, full.out.size());
        db::run_client(database_, full.out.substr(0, cut));
        std::vector<std::string> after = same_on_every_node("after a cut at byte " + std::to_string(cut));
        // The staging table keeps the batches committed before the cut.
        EXPECT_EQ(0u, after.at(2).find("x,x__load_")) << after.at(2);
        EXPECT_EQ(1u, db::count_of(after.at(2), ","));
        after.at(2) = before.at(2);
        EXPECT_EQ(before, after) << "cut at byte " << cut;
    }

    sql(full.out);
    const std::vector<std::string> reloaded = same_on_every_node("after the full reload");
    EXPECT_EQ("4000", reloaded.at(0));
    EXPECT_EQ("x", reloaded.at(2));
}

TEST_F(DbCluster, EachBatchIsOneBoundedWriteset)
{
    write_parcels(scratch_, "parcels", 4000, 0);
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    const fixture::command_result run = convert({"--modern", "--batch-mib=1", "-t", "x", "parcels"});
    ASSERT_EQ(0, run.status) << run.err;

    // Each transaction's SQL text, with node 1's counter of replicated
    // bytes read before START TRANSACTION and after COMMIT. No other
    // cluster test runs meanwhile (they share a ctest resource lock).
    const std::string reading = "SHOW GLOBAL STATUS LIKE 'wsrep_replicated_bytes';\n";
    std::vector<std::uint64_t> text_bytes;
    std::string probed;
    std::size_t copied = 0;
    for (std::size_t start = run.out.find("START TRANSACTION;"); start != std::string::npos;
         start = run.out.find("START TRANSACTION;", copied)) {
        const std::size_t commit = run.out.find("COMMIT;\n", start);
        ASSERT_NE(std::string::npos, commit);
        const std::size_t end = commit + 8;
        text_bytes.push_back(end - start);
        probed.append(run.out, copied, start - copied).append(reading);
        probed.append(run.out, start, end - start).append(reading);
        copied = end;
    }
    probed.append(run.out, copied);
    ASSERT_GE(text_bytes.size(), 3u) << "too few batches to show anything";

    const db::client_result loaded = sql(probed, {"--batch", "--raw", "--skip-column-names"});
    std::vector<std::uint64_t> counter;
    for (const std::vector<std::string>& row : db::split_rows(loaded.out)) {
        if (row.size() == 2 && row[0] == "wsrep_replicated_bytes") counter.push_back(std::stoull(row[1]));
    }
    ASSERT_EQ(2 * text_bytes.size(), counter.size()) << loaded.out.substr(0, 500);
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < text_bytes.size(); ++i) {
        // The text stays under the batch size, plus the one statement (at
        // most 1 MiB) that took it past. The writeset holds each row's
        // image and, as MariaDB annotates row events, the statements' text:
        // here under twice the text.
        const std::uint64_t writeset = counter[2 * i + 1] - counter[2 * i];
        EXPECT_LE(text_bytes[i], 2 * MIB) << "transaction " << i;
        EXPECT_GT(writeset, 0u) << "transaction " << i;
        EXPECT_LE(writeset, 2 * text_bytes[i]) << "transaction " << i;
        largest = std::max(largest, writeset);
    }
    EXPECT_EQ("4000", same_on_every_node("after the load").at(0));

    // So a cluster whose writeset limit is far below the whole load takes
    // it in batches, and refuses it as one transaction.
    const std::string saved = value("SELECT @@GLOBAL.wsrep_max_ws_size");
    sql("SET GLOBAL wsrep_max_ws_size = " + std::to_string(largest + largest / 4) + ";\n");
    const fixture::command_result whole = convert({"--modern", "--batch-mib=1024", "-t", "x", "parcels"});
    const db::client_result refused = db::run_client(database_, whole.out);
    const db::client_result batched = db::run_client(database_, run.out);
    sql("SET GLOBAL wsrep_max_ws_size = " + saved + ";\n");
    EXPECT_NE(0, refused.status) << "one transaction of " << whole.out.size() << " bytes was taken";
    EXPECT_NE(std::string::npos, refused.err.find("Maximum writeset size exceeded")) << refused.err;
    EXPECT_EQ(0, batched.status) << batched.err;
    const std::vector<std::string> held = same_on_every_node("after the batched reload");
    EXPECT_EQ("4000", held.at(0));
    EXPECT_EQ("x", held.at(2));
}

// Two reloads of x at once through two nodes, in rounds that start the
// second later each time, the sets taking turns to go first: every node
// holds one set whole every round, and no other table is left.
TEST_F(DbCluster, ReloadsThroughTwoNodesAtOnceLeaveOneWholeSet)
{
    std::array<std::string, 2> scripts;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string base(1, char('a' + i));
        write_parcels(scratch_, base, 3000, 5 * double(i));
        const fixture::command_result run = convert({"--modern", "--batch-mib=1", "-t", "x", base});
        ASSERT_EQ(0, run.status) << run.err;
        scripts[i] = run.out;
    }
    race_reloads(scripts, {node_config(1), node_config(2)}, 6,
                 [&](const std::string& when) { return same_on_every_node(when); });
}

// A run killed through node 1 leaves its staging table; a run through
// node 2 leaves it alone (node 2 cannot tell whether its owner still
// runs), and the next run through node 1 sweeps it.
TEST_F(DbCluster, AKilledRunsTableWaitsForARunThroughItsNode)
{
    write_parcels(scratch_, "parcels", 200, 0);
    const fixture::command_result run = convert({"--modern", "-t", "x", "parcels"});
    ASSERT_EQ(0, run.status) << run.err;
    sql(run.out);
    db::run_client_on(node_config(1), database_, run.out.substr(0, run.out.find("COMMIT;")));
    const std::string left = same_on_every_node("after the killed run").at(2);
    EXPECT_EQ(0u, left.find("x,x__load_")) << left;

    const fixture::command_result again = convert({"--modern", "-t", "x", "parcels"});
    EXPECT_EQ(0, db::run_client_on(node_config(2), database_, again.out).status);
    EXPECT_EQ(left, same_on_every_node("after a run through node 2").at(2));
    EXPECT_EQ(0, db::run_client_on(node_config(1), database_, again.out).status);
    EXPECT_EQ("x", same_on_every_node("after a run through node 1").at(2));
}

// Rows added through two nodes at once (-s, one transaction each): both
// sets land whole on every node.
TEST_F(DbCluster, DataAddedThroughTwoNodesAtOnceLandsWhole)
{
    write_parcels(scratch_, "a", 1000, 0);
    write_parcels(scratch_, "b", 1000, 5);
    sql(convert({"--modern", "-n", "-t", "x", "a"}).out);
    const fixture::command_result a = convert({"--modern", "-s", "-t", "x", "a"});
    const fixture::command_result b = convert({"--modern", "-s", "-t", "x", "b"});
    const auto results = db::run_clients_side_by_side(database_, {node_config(1), node_config(2)}, {a.out, b.out},
                                                      std::chrono::milliseconds(50));
    EXPECT_EQ(0, results[0].status) << db::error_lines(results[0].err);
    EXPECT_EQ(0, results[1].status) << db::error_lines(results[1].err);
    for (int node = 1; node <= NODES; ++node) {
        EXPECT_EQ((db::rows{{"1000", "1000"}}),
                  query_on(node, "SELECT SUM(NAME LIKE 'a %'), SUM(NAME LIKE 'b %') FROM x;\n"))
            << "node " << node;
    }
}

}  // namespace

// A direct load (--database) through the cluster: through node 1 (direct()
// reaches it by its socket), and over two connections on nodes 1 and 2;
// every node must hold what the pipe loads. Then a transaction the cluster aborts (a row of another node's
// committed first on the same key, as a lost certification does) is sent
// again, and the load ends whole.
class DbClusterDirect : public DbCluster {
protected:
    // The SQL port of node `node`.
    std::string port_of(int node)
    {
        std::string ports = fixture::read_text(cluster_dir() / ("node" + std::to_string(node)) / "ports");
        return ports.substr(0, ports.find_first_of(" \n"));
    }

    // The direct load's command line through node `node`, by its socket.
    std::vector<std::string> direct_on(int node, const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {"--modern", "--no-progress",
                                        "--defaults-file=" + node_config(node).string(),
                                        "--database=" + database_};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // x as the pipe loads it, as a hash of its rows in key order, on node `node`.
    std::string rows_hash(int node)
    {
        return query_on(node, "SET SESSION group_concat_max_len = 1073741824;\n"
                              "SELECT MD5(GROUP_CONCAT(MD5(CONCAT_WS('|', id, NAME, AREA, ST_AsBinary(geo))) "
                              "ORDER BY id SEPARATOR '')) FROM x;\n")
            .at(0)
            .at(0);
    }
};

TEST_F(DbClusterDirect, ReachesEveryNodeAsThePipeDoes)
{
    write_parcels(scratch_, "parcels", 4000, 0);
    const fixture::command_result pipe = convert({"--modern", "--batch-mib=1", "-t", "x", "parcels"});
    ASSERT_EQ(0, pipe.status) << pipe.err;
    sql(pipe.out);
    const std::vector<std::string> piped = same_on_every_node("after the pipe");
    const std::string expected = rows_hash(1);

    sql("CREATE OR REPLACE USER 'loader'@'127.0.0.1' IDENTIFIED BY 'secret';\n"
        "GRANT ALL ON `" +
        database_ + "`.* TO 'loader'@'127.0.0.1';\n");
    const std::vector<std::vector<std::string>> loads = {
        direct({"--batch-mib=1", "-t", "x", "parcels"}),
        {"--modern", "--no-progress", "--database=" + database_, "--user=loader", "--password=secret",
         "--host=127.0.0.1:" + port_of(1), "--host=127.0.0.1:" + port_of(2), "--jobs=2", "--batch-mib=1", "-t",
         "x", "parcels"},
    };
    for (const std::vector<std::string>& args : loads) {
        SCOPED_TRACE(args.at(4));
        const fixture::command_result run = convert(args);
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ(piped, same_on_every_node("after the direct load"));
        for (int node = 1; node <= NODES; ++node) EXPECT_EQ(expected, rows_hash(node)) << "node " << node;
    }
    // The nodes offer no TLS: a load that requires it is refused before it
    // touches the table.
    const fixture::command_result refused =
        convert({"--modern", "--no-progress", "--database=" + database_, "--user=loader", "--password=secret",
                 "--host=127.0.0.1:" + port_of(1), "--ssl-mode=REQUIRED", "-t", "x", "parcels"});
    EXPECT_EQ(8, refused.status) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("TLS is required")) << refused.err;
    EXPECT_EQ(expected, rows_hash(1));
    sql("DROP USER 'loader'@'127.0.0.1';\n");
}

// The direct load's drills through the nodes: a failure through either node
// leaves every node the old table; a killed client's staging table is swept
// by the next run through its node; direct reloads through two nodes at once
// each publish one whole set.
TEST_F(DbClusterDirect, DrillsThroughEveryNodeLeaveOneWholeTable)
{
    write_parcels(scratch_, "old", 200, 0);
    write_parcels(scratch_, "cut", 50, 1);
    const std::filesystem::path cut = scratch_.path() / "cut.shp";
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 100);
    const fixture::command_result old_run = convert({"--modern", "-t", "x", "old"});
    ASSERT_EQ(0, old_run.status) << old_run.err;
    sql(old_run.out);
    const std::vector<std::string> before = same_on_every_node("after the first load");

    const std::vector<db::failing_run> drills = {
        {"a second set that does not exist", {"-t", "x", "old", "nosuch"}, 3, "No shapefile set `nosuch'"},
        {"a set cut inside a record", {"-t", "x", "cut"}, 4, "`x' is kept as it was"},
        {"a row the server refuses", {"-s", "-t", "x", "-r", "NAME=nosuchcolumn", "old"}, 7, "Unknown column"},
    };
    for (int node : {1, 2}) {
        for (const db::failing_run& d : drills) {
            SCOPED_TRACE(std::string(d.what) + " through node " + std::to_string(node));
            const fixture::command_result run = convert(direct_on(node, d.args));
            EXPECT_EQ(d.status, run.status) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(d.message)) << run.err;
            EXPECT_EQ(before, same_on_every_node("after the drill"));
        }
    }

    write_parcels(scratch_, "a", 3000, 5);
    write_parcels(scratch_, "b", 3000, 10);
    {
        // A row an execution, so that the load is still running when its
        // first batch is seen committed.
        fixture::running_program killed =
            fixture::start_varlofeed(direct_on(1, {"--batch-mib=1", "--rows-per-insert=1", "-t", "x", "a"}),
                                     scratch_.path());
        bool committed = false;
        for (int i = 0; i < 1500 && !committed; ++i) {
            const db::rows found =
                query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                      "TABLE_NAME LIKE 'x\\_\\_load\\_%'");
            committed = !found.empty() && value("SELECT COUNT(*) > 0 FROM `" + found.at(0).at(0) + "`") == "1";
            if (!committed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(committed) << "no batch of the load was ever seen committed";
        killed.signal(SIGKILL);
        EXPECT_EQ(128 + SIGKILL, killed.wait().status);
    }
    std::vector<std::string> left = same_on_every_node("after the killed client");
    EXPECT_EQ(0u, left.at(2).find("x,x__load_")) << left.at(2);
    left.at(2) = before.at(2);
    EXPECT_EQ(before, left);

    // The next run through node 1 sweeps the killed run's table; then
    // reloads through nodes 1 and 2 race, the second started a little later
    // each round.
    std::array<std::vector<std::string>, 2> whole;
    for (int i = 0; i < 2; ++i) {
        const fixture::command_result run =
            convert(direct_on(1, {"--batch-mib=1", "-t", "x", i == 0 ? "a" : "b"}));
        ASSERT_EQ(0, run.status) << run.err;
        whole[i] = same_on_every_node("after set " + std::to_string(i) + " alone");
        EXPECT_EQ("x", whole[i].at(2));
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture::running_program first =
            fixture::start_varlofeed(direct_on(1, {"--batch-mib=1", "-t", "x", "a"}), scratch_.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(60 * round));
        fixture::running_program second =
            fixture::start_varlofeed(direct_on(2, {"--batch-mib=1", "-t", "x", "b"}), scratch_.path());
        const fixture::command_result a = first.wait();
        const fixture::command_result b = second.wait();
        EXPECT_EQ(0, a.status) << a.err;
        EXPECT_EQ(0, b.status) << b.err;
        const std::vector<std::string> now = same_on_every_node("after the race");
        EXPECT_TRUE(now == whole[0] || now == whole[1]) << ::testing::PrintToString(now);
    }
}

// A load's one transaction, aborted by the cluster: node 2 commits the key
// of the load's first row (node 1's offset: which node gets which changes
// from one start of the cluster to the next), which aborts the transaction
// on node 1, and takes it back at once (its insert waits until node 2
// holds the staging table).
class DbClusterAbort : public DbClusterDirect {
protected:
    static constexpr int ROWS = 20000;

    void SetUp() override
    {
        DbClusterDirect::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fixture::dbf_layout table;
        table.fields = {{"NAME", 'C', 20, 0}, {"AREA", 'N', 12, 3}};
        for (int i = 0; i < ROWS; ++i)
            table.rows.push_back({"point " + std::to_string(i), std::to_string(i) + ".5"});
        scratch_.write_set("parcels",
                           fixture::points(ROWS,
                                           [](std::size_t i) {
                                               return fixture::xy{i * 0.25, 2};
                                           }),
                           table);
        const fixture::command_result pipe = convert({"--modern", "-t", "x", "parcels"});
        ASSERT_EQ(0, pipe.status) << pipe.err;
        sql(pipe.out);
        expected_ = rows_hash(1);
    }

    // Once the load's staging table stands and its one transaction holds
    // rows on node 1, node 2 aborts it.
    void abort_the_load()
    {
        std::string staging;
        for (int i = 0; i < 600 && staging.empty(); ++i) {
            const db::rows found = query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                         "DATABASE() AND TABLE_NAME LIKE 'x\\_\\_%'");
            if (!found.empty()) staging = found.at(0).at(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(staging.empty());
        const std::string first_key = value("SELECT @@auto_increment_offset");
        bool open = false;
        for (int i = 0; i < 1200 && !open; ++i) {
            open = value("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_rows_modified > 0") == "1";
            if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(open) << "the load's transaction was never seen open";
        query_on(2, "SET SESSION wsrep_sync_wait = 15;\nINSERT INTO `" + staging + "` (id, geo) VALUES (" +
                        first_key + ", ST_GeomFromText('POINT(0 0)'));\nDELETE FROM `" + staging +
                        "` WHERE id = " + first_key + ";\n");
    }

    std::string expected_;  // x's rows before the aborted load
};

// The direct load sees the abort (or the transaction gone) and sends the
// batch again: the load ends whole.
TEST_F(DbClusterAbort, TheDirectLoadSendsTheBatchAgain)
{
    fixture::running_program run =
        fixture::start_varlofeed(direct({"--rows-per-insert=1", "-t", "x", "parcels"}), scratch_.path());
    abort_the_load();
    const fixture::command_result ended = run.wait();
    ASSERT_EQ(0, ended.status) << ended.err;
    EXPECT_NE(std::string::npos, ended.err.find("the server rolled the batch back (Error 1213")) << ended.err;
    for (int node = 1; node <= NODES; ++node) EXPECT_EQ(expected_, rows_hash(node)) << "node " << node;
}

// The pipe's client meets the abort as an error at its next statement and
// stops: every node keeps the old table (and the staging table, for the
// next run to sweep).
TEST_F(DbClusterAbort, ThePipeStopsWithTheOldTableKept)
{
    const fixture::command_result slow = convert({"--modern", "--rows-per-insert=1", "-t", "x", "parcels"});
    ASSERT_EQ(0, slow.status) << slow.err;
    const std::filesystem::path script = scratch_.write("slow.sql", fixture::text(slow.out));
    fixture::running_program run("/bin/sh",
                                 {"sh", "-c", "exec mariadb --defaults-file=\"$1\" --database=\"$2\" < \"$3\"",
                                  "sh", node_config(1).string(), database_, script.string()},
                                 scratch_.path());
    abort_the_load();
    const fixture::command_result ended = run.wait();
    EXPECT_NE(0, ended.status);
    EXPECT_NE(std::string::npos, ended.err.find("ERROR 1213")) << ended.err;
    for (int node = 1; node <= NODES; ++node) EXPECT_EQ(expected_, rows_hash(node)) << "node " << node;
}

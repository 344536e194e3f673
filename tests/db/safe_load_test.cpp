// A --modern reload never costs the table it replaces: after each failure
// drill (a set that is missing, damaged input, a converter killed part way,
// a statement the server refuses, a name the servers refuse) the table
// holds its old rows, read back by count and checksum. Reloads of one table
// at once each publish their own rows whole, and a run sweeps only the
// leftovers no live run can own. Also what a reload must still do: accept
// damaged input or a query that matched nothing when asked, load sets whose fields differ into one table,
// repair field names the servers would refuse, and warn of a row larger
// than the server takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "db_client.h"

namespace {

fixture::shp_layout points(std::size_t count, double shift)
{
    return fixture::points(count, [shift](std::size_t i) {
        return fixture::xy{shift + double(i), 1.0 / 3 + double(i)};
    });
}

fixture::dbf_layout names(std::size_t count, const std::string& prefix, std::uint8_t width = 8)
{
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', width, 0}};
    for (std::size_t i = 0; i < count; ++i) table.rows.push_back({prefix + std::to_string(i)});
    return table;
}

class DbSafeLoad : public db::database_test {
protected:
    void SetUp() override
    {
        db::database_test::SetUp();
        scratch_.write_set("good", points(10, 0), names(10, "good"));
        scratch_.write_set("other", points(7, 100), names(7, "other"));
        const fixture::command_result first = convert({"--modern", "--no-progress", "-t", "x", "good"});
        ASSERT_EQ(0, first.status) << first.err;
        sql(first.out);
        before_ = state();
        ASSERT_EQ("10", before_[0]);
    }

    // The row count and checksum of x.
    std::vector<std::string> state()
    {
        return {value("SELECT COUNT(*) FROM x"), query("CHECKSUM TABLE x").at(0).at(1)};
    }

    // Converts and feeds whatever came out to the client, as a pipe would.
    fixture::command_result feed(const std::vector<std::string>& args)
    {
        fixture::command_result converted = convert(args);
        db::run_client(database_, converted.out);
        return converted;
    }

    // The tables of the test's database, sorted.
    std::vector<std::string> tables()
    {
        std::vector<std::string> names;
        for (const auto& row : query("SHOW TABLES")) names.push_back(row.at(0));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> before_;
};

TEST_F(DbSafeLoad, EveryFailureLeavesTheTableAsItWas)
{
    // A shape record cut in the middle: its set is damaged.
    auto cut = fixture::shp_bytes(points(7, 100));
    scratch_.write("cut.shp", fixture::cut(cut, 100 + 28 * 4 + 10));
    scratch_.write("cut.shx", fixture::shx_bytes(points(7, 100)));
    scratch_.write("cut.dbf", fixture::dbf_bytes(names(7, "cut")));

    struct drill {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<drill> drills = {
        {"a second set that does not exist", {"--modern", "-t", "x", "other", "nosuch"}, 3},
        {"a set cut inside a record", {"--modern", "-t", "x", "cut"}, 4},
        {"damaged input with data alone", {"--modern", "-s", "-t", "x", "cut"}, 4},
        {"a table name the servers refuse", {"--modern", "-t", "x ", "other"}, 1},
        {"a column name the servers refuse", {"--modern", "-t", "x", "-r", "NAME=", "other"}, 1},
        {"a query that matches no record", {"--modern", "-t", "x", "-q", "NAME=nobody", "other"}, 6},
        {"a query on a field the set lacks", {"--modern", "-t", "x", "-q", "NAMES=other1", "other"}, 1},
        // The default output refuses a mistyped query before its DROP TABLE.
        {"a query on a missing field, default output", {"-t", "x", "-q", "NAMES=other1", "other"}, 1},
        {"a query without =, default output", {"-t", "x", "-q", "NAME", "other"}, 1},
    };
    for (const drill& d : drills) {
        const fixture::command_result run = feed(d.args);
        EXPECT_EQ(d.status, run.status) << d.what << "\n" << run.err;
        EXPECT_EQ(before_, state()) << d.what;
        EXPECT_EQ(std::vector<std::string>{"x"}, tables()) << d.what;
    }
}

TEST_F(DbSafeLoad, DamagedInputSaysTheTableWasKept)
{
    scratch_.write("cut.shp", fixture::cut(fixture::shp_bytes(points(7, 100)), 100 + 28 * 4 + 10));
    scratch_.write("cut.shx", fixture::shx_bytes(points(7, 100)));
    scratch_.write("cut.dbf", fixture::dbf_bytes(names(7, "cut")));
    const fixture::command_result kept = feed({"--modern", "-t", "x", "cut"});
    EXPECT_NE(std::string::npos, kept.err.find("Note: 3 records were lost to damaged input; `x' is kept as it was"))
        << kept.err;
    EXPECT_EQ(before_, state());

    const fixture::command_result accepted = feed({"--modern", "--accept-damaged", "-t", "x", "cut"});
    EXPECT_EQ(4, accepted.status);
    EXPECT_NE(std::string::npos, accepted.err.find("Note: 3 records were lost to damaged input; `x' holds what was read"))
        << accepted.err;
    EXPECT_EQ("4", value("SELECT COUNT(*) FROM x"));
}

TEST_F(DbSafeLoad, AnEmptyQueryResultReplacesTheTableOnlyWhenAskedFor)
{
    const fixture::command_result accepted =
        feed({"--modern", "--accept-empty", "-t", "x", "-q", "NAME=nobody", "other"});
    EXPECT_EQ(0, accepted.status) << accepted.err;
    EXPECT_NE(std::string::npos, accepted.err.find("matched none of the 7 records read; `x' is now empty"))
        << accepted.err;
    EXPECT_EQ("0", value("SELECT COUNT(*) FROM x"));
    EXPECT_EQ(std::vector<std::string>{"x"}, tables());
}

TEST_F(DbSafeLoad, KilledLoadsLeaveTheTableAndTheNextRunClearsUp)
{
    const fixture::command_result full = convert({"--modern", "--rows-per-insert=2", "-t", "x", "other"});
    ASSERT_EQ(0, full.status) << full.err;
    // The client sees the stream end wherever the converter was killed.
    for (const char* cut_before : {"RENAME TABLE", "COMMIT;", "('other3'", "CREATE TABLE IF NOT EXISTS"}) {
        const std::size_t at = full.out.find(cut_before);
        ASSERT_NE(std::string::npos, at) << cut_before;
        db::run_client(database_, full.out.substr(0, at));
        EXPECT_EQ(before_, state()) << "cut before " << cut_before;
    }
    // A statement the server refuses stops the client there.
    std::string refused = full.out;
    refused.insert(refused.find("COMMIT;"), "INSERT INTO no_such_table VALUES (1);\n");
    EXPECT_NE(0, db::run_client(database_, refused).status);
    EXPECT_EQ(before_, state());

    // Killed after the swap: x holds the new rows, the old table is left.
    db::run_client(database_, full.out.substr(0, full.out.find("DROP TABLE IF EXISTS `x__old_")));
    EXPECT_EQ("7", value("SELECT COUNT(*) FROM x"));
    EXPECT_EQ(2u, tables().size());

    sql(full.out);
    EXPECT_EQ("7", value("SELECT COUNT(*) FROM x"));
    EXPECT_EQ(std::vector<std::string>{"x"}, tables());

    // The same for tables whose names hold what a LIKE pattern, a string or
    // a name must escape, and for one cut to make room for the suffixes.
    for (const std::string& table : {std::string("it's 100%_\\`a"), std::string(64, 'z')}) {
        const fixture::command_result run = convert({"--modern", "-t", table, "other"});
        ASSERT_EQ(0, run.status) << run.err;
        db::run_client(database_, run.out.substr(0, run.out.find("COMMIT;")));
        EXPECT_EQ(2u, tables().size()) << table;
        sql(run.out);
        std::vector<std::string> expected = {table, "x"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, tables());
        EXPECT_EQ("7", value("SELECT COUNT(*) FROM " + db::backquoted(table)));
        sql("DROP TABLE " + db::backquoted(table) + ";\n");
    }
}

// What a run sweeps before it loads: x's staging tables whose owner is this
// node and account and whose connection has ended, and x's replaced tables.
// Never a staging table owned on another node or by another account, one
// whose comment names no owner, nor another table's.
TEST_F(DbSafeLoad, ARunSweepsOnlyLeftoversNoLiveRunCanOwn)
{
    const std::string node = value("SELECT CONCAT(@@hostname, ':', @@port)");
    const std::string account =
        value("SELECT USER FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
    // The connection of a client that has ended.
    const std::string ended = value("SELECT CONNECTION_ID()");
    const auto owner = [&](const std::string& who, const std::string& where) {
        return "varlofeed load by " + who + " on " + where + ", connection " + ended;
    };
    const struct {
        const char* name;
        std::string comment;
        bool swept;
    } leftovers[] = {
        {"x__load_00000000000000a1", owner(account, node), true},
        {"x__load_00000000000000a2", owner(account, "elsewhere:3306"), false},
        {"x__load_00000000000000a3", owner("someone", node), false},
        {"x__load_00000000000000a4", "", false},
        {"x__load_00000000000000a5", owner(account, node) + " and more", false},
        {"x__old_00000000000000b1", "", true},
        {"x__old_0000000000000xb2", "", false},     // no token of a run
        {"x__y__old_00000000000000b3", "", false},  // the table x__y's
    };
    std::vector<std::string> kept = {"x"};
    for (const auto& leftover : leftovers) {
        sql(std::string("CREATE TABLE `") + leftover.name +
            "` (k INT) COMMENT=" + db::sql_string(leftover.comment) + ";\n");
        if (!leftover.swept) kept.push_back(leftover.name);
    }
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(0, feed({"--modern", "-t", "x", "other"}).status);
    EXPECT_EQ(kept, tables());
    EXPECT_EQ("7", value("SELECT COUNT(*) FROM x"));
}

// A run that waits with its staging table made while another reloads x from
// start to end: the other's sweep leaves the waiting run's table alone, and
// the waiting run, swapping last, publishes its own rows.
TEST_F(DbSafeLoad, ARunThatWaitsKeepsItsStagingTable)
{
    scratch_.write_set("more", points(5, 200), names(5, "more"));
    std::string waiting = convert({"--modern", "-t", "x", "other"}).out;
    waiting.insert(waiting.find("START TRANSACTION;"),
                   db::wait_until("EXISTS (SELECT 1 FROM x WHERE NAME = 'more0')"));
    // The other run starts once the waiting run's staging table stands.
    const std::string other =
        db::wait_until("EXISTS (SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME LIKE 'x\\_\\_load\\_%')") +
        convert({"--modern", "-t", "x", "more"}).out;
    const auto results = db::run_clients_side_by_side(database_, {db::server_config(), db::server_config()},
                                                      {waiting, other}, std::chrono::milliseconds(0));
    EXPECT_EQ(0, results[0].status) << results[0].err;
    EXPECT_EQ(0, results[1].status) << results[1].err;
    EXPECT_EQ((db::rows{{"7", "other0"}}), query("SELECT COUNT(*), MIN(NAME) FROM x"));
    EXPECT_EQ(std::vector<std::string>{"x"}, tables());
}

// Two reloads of x at once, in rounds that start the second later each
// time, the sets taking turns to go first: neither run fails, and x holds
// one set whole every round, with no other table beside it.
TEST_F(DbSafeLoad, ReloadsAtOnceLeaveOneWholeSet)
{
    constexpr std::size_t ROWS = 12000;
    std::array<std::string, 2> scripts;
    for (std::size_t i = 0; i < 2; ++i) {
        // Names of some 110 bytes: a batch of 1 MiB holds about 6,000 rows.
        const std::string base(1, char('a' + i));
        scratch_.write_set(base, points(ROWS, 1e6 * double(i)), names(ROWS, base + std::string(100, '-'), 120));
        const fixture::command_result run = convert({"--modern", "--batch-mib=1", "-t", "x", base});
        ASSERT_EQ(0, run.status) << run.err;
        scripts[i] = run.out;
    }
    race_reloads(scripts, {db::server_config(), db::server_config()}, 8, [&](const std::string&) {
        std::vector<std::string> held = state();
        for (const std::string& table : tables()) held.push_back(table);
        return held;
    });
}

// Rows added by two runs at once (-s, one transaction each): both sets land
// whole.
TEST_F(DbSafeLoad, DataAddedByTwoRunsAtOnceLandsWhole)
{
    constexpr std::size_t ROWS = 8000;
    scratch_.write_set("a", points(ROWS, 0), names(ROWS, "a" + std::string(100, '-'), 120));
    scratch_.write_set("b", points(ROWS, 1e6), names(ROWS, "b" + std::string(100, '-'), 120));
    sql(convert({"--modern", "-n", "-t", "x", "a"}).out);
    const fixture::command_result a = convert({"--modern", "-s", "-t", "x", "a"});
    const fixture::command_result b = convert({"--modern", "-s", "-t", "x", "b"});
    const auto results = db::run_clients_side_by_side(database_, {db::server_config(), db::server_config()},
                                                      {a.out, b.out}, std::chrono::milliseconds(50));
    EXPECT_EQ(0, results[0].status) << results[0].err;
    EXPECT_EQ(0, results[1].status) << results[1].err;
    EXPECT_EQ((db::rows{{"8000", "8000"}}), query("SELECT SUM(NAME LIKE 'a%'), SUM(NAME LIKE 'b%') FROM x"));
}

TEST_F(DbSafeLoad, SetsWithOtherFieldsLoadIntoOneTable)
{
    fixture::dbf_layout wider;
    wider.fields = {{"name", 'C', 20, 0}, {"EXTRA", 'N', 5, 0}};
    wider.rows = {{"a much longer name", "12"}, {"short", ""}};
    scratch_.write_set("wider", points(2, 50), wider);
    const fixture::command_result run = feed({"--modern", "-t", "x", "good", "wider"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ((db::rows{{"good0", "NULL"}, {"a much longer name", "12"}, {"short", "NULL"}}),
              query("SELECT NAME, EXTRA FROM x WHERE id IN (1, 11, 12) ORDER BY id"));
}

TEST_F(DbSafeLoad, FieldNamesTheServersRefuseAreRepaired)
{
    fixture::dbf_layout accents;
    // \xC9 and \xE9 are one column name to the servers (É and é in 1252).
    accents.fields = {{"\xC9", 'C', 4, 0}, {"\xE9", 'C', 4, 0}, {"B ", 'C', 4, 0}};
    accents.rows = {{"1", "2", "3"}};
    scratch_.write_set("accents", points(1, 0), accents);
    scratch_.write("accents.cpg", fixture::text("1252"));
    const fixture::command_result run = feed({"--modern", "-t", "x", "accents"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("loads into the column `\xC3\xA9_2'")) << run.err;
    EXPECT_EQ((db::rows{{"1", "2", "3"}}), query("SET NAMES utf8mb4; SELECT `\xC3\x89`, `\xC3\xA9_2`, `B` FROM x"));
}

TEST_F(DbSafeLoad, ARowPastTheServersLimitIsWarnedOfAndLoadsOnceRaised)
{
    // One polygon of a million vertices: about 35 MB of SQL.
    fixture::shp_layout huge;
    huge.shape_type = 5;
    fixture::shape ring;
    ring.type = 5;
    ring.parts = {0};
    constexpr int VERTICES = 1000000;
    for (int i = 0; i < VERTICES - 1; ++i) {
        const double angle = 6.283185307179586 * i / (VERTICES - 1);
        ring.points.push_back({123.456789 * std::cos(-angle), 87.654321 * std::sin(-angle)});
    }
    ring.points.push_back(ring.points.front());
    huge.shapes = {ring};
    scratch_.write_set("huge", huge, names(1, "huge"));
    const fixture::command_result run = convert({"--modern", "-t", "x", "huge"});
    ASSERT_EQ(0, run.status);
    const std::string warning = "Warning: record 1 of `huge' needs a statement of up to ";
    ASSERT_NE(std::string::npos, run.err.find(warning)) << run.err;
    const std::size_t setting_at = run.err.find("max_allowed_packet=") + 19;
    const std::string setting = run.err.substr(setting_at, run.err.find(';', setting_at) - setting_at);

    const std::string saved = value("SELECT @@GLOBAL.max_allowed_packet");
    sql("SET GLOBAL max_allowed_packet=" + setting + ";\n");
    const db::client_result loaded = db::run_client(database_, run.out, {"--max-allowed-packet=" + setting});
    sql("SET GLOBAL max_allowed_packet=" + saved + ";\n");
    ASSERT_EQ(0, loaded.status) << loaded.err.substr(0, 300);
    EXPECT_EQ(std::to_string(VERTICES), value("SELECT ST_NumPoints(ST_ExteriorRing(geo)) FROM x"));
}

}  // namespace

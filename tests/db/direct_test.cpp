// The direct load (--modern --database) against the private server: by
// every route it must leave what the pipe leaves, byte for byte, for every
// shape type and every kind of value; and the pipe's failure drills (a
// missing set, a damaged set, a row the server refuses, a killed client)
// plus what only a connection meets (Ctrl-C, a connection killed on the
// server) must leave the old table or finish the load exactly.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "db_client.h"
#include "shape_families.h"

namespace {

using db::rows;

// Each route, and chunks of a few rows shared by two connections.
const std::vector<std::vector<std::string>> WAYS = {{"--load-route=auto"},
                                                    {"--load-route=bulk"},
                                                    {"--load-route=local-infile"},
                                                    {"--load-route=inserts"},
                                                    {"--jobs=2", "--rows-per-insert=2"}};

fixture::dbf_layout numbered(std::size_t count, std::size_t from = 1)
{
    fixture::dbf_layout t;
    t.fields = {{"NR", 'N', 6, 0}};
    for (std::size_t i = 0; i < count; ++i) t.rows.push_back({std::to_string(from + i)});
    return t;
}

// Values of every field type and texts escaping must carry, blanks, and
// values their type cannot hold (NULL with a warning).
fixture::dbf_layout values_table()
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 24, 0},  {"NR", 'N', 6, 0},   {"BIG", 'N', 20, 0}, {"AREA", 'N', 10, 3},
                {"SHARE", 'F', 12, 4}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    t.rows = {
        {"O'Brien \\ end\\", "1", "12345678901234567890", "-12.345", "1e3", "20240229", "T"},
        {"tab\there\nnew\rline", "2", "", "-0.000", "-1.5E-3", "00000000", "?"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "3", "-99999999999999999999", "0.5", "5.", "19991231", "n"},
        {"\\N", "4", "**", "12a", "x", "20230231", "X"},
        {"", "5", "7", "", "", "", std::string(1, '\0')},
    };
    return t;
}

// varlofeed on a terminal of its own (a pseudo-terminal), as a user at a
// shell runs it: what it writes there, what is typed, its echo.
class on_terminal {
public:
    on_terminal(const std::vector<std::string>& args, const std::filesystem::path& cwd)
    {
        std::vector<std::string> argv = {"varlofeed"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) == 0) ::execv(VARLOFEED_BINARY, pointers.data());
            ::_exit(127);
        }
    }
    ~on_terminal()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) ::close(terminal_);
    }
    on_terminal(const on_terminal&) = delete;
    on_terminal& operator=(const on_terminal&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& shown() const { return shown_; }

    // Reads what it writes until `text` is shown (true) or 30 seconds
    // pass or it ends (false).
    bool shows(std::string_view text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !_read(100)) return false;
        }
        return true;
    }
    bool echoes() const
    {
        termios settings{};
        return ::tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    void type(std::string_view keys) const
    {
        ASSERT_EQ(ssize_t(keys.size()), ::write(terminal_, keys.data(), keys.size()));
    }

    // Reads the rest of what it writes; its exit status, 128 + signal when
    // a signal ended it.
    int wait()
    {
        while (_read(30000)) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return status_;
    }

private:
    // False once the terminal is closed (the program ended) or nothing
    // came for `milliseconds`.
    bool _read(int milliseconds)
    {
        pollfd ready{terminal_, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n <= 0) return false;
        shown_.append(buffer, std::size_t(n));
        return true;
    }

    int terminal_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string shown_;
};

class DbDirect : public db::database_test {
protected:
    // The test server's socket.
    static std::string server_socket()
    {
        std::string socket = fixture::read_text(db::server_dir() / "socket-path");
        socket.erase(socket.find_last_not_of('\n') + 1);
        return socket;
    }

    // Every column of `table` in HEX, row by row in key order: what the
    // server holds, byte for byte.
    rows dump(const std::string& table)
    {
        std::string select;
        for (const auto& column : query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                        "DATABASE() AND TABLE_NAME = '" +
                                        table + "' ORDER BY ORDINAL_POSITION")) {
            select += (select.empty() ? "HEX(`" : ", HEX(`") + column.at(0) + "`)";
        }
        return query("SELECT " + select + " FROM `" + table + "` ORDER BY 1");
    }

    // The table's definition, its name left out.
    std::string definition(const std::string& table)
    {
        std::string text = query("SHOW CREATE TABLE `" + table + "`").at(0).at(1);
        return text.substr(text.find('('));
    }

    // The row count and checksum of x.
    std::vector<std::string> state()
    {
        return {value("SELECT COUNT(*) FROM x"), query("CHECKSUM TABLE x").at(0).at(1)};
    }

    std::vector<std::string> tables()
    {
        std::vector<std::string> names;
        for (const auto& row : query("SHOW TABLES")) names.push_back(row.at(0));
        return names;
    }

    // Waits until a table of this load's database other than `x` exists
    // (the staging table), for up to 20 s.
    bool staging_appears()
    {
        for (int i = 0; i < 400; ++i) {
            if (tables().size() > 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // x: 10 points, loaded by the pipe.
    void load_old_table()
    {
        scratch_.write_set("old",
                           fixture::points(10,
                                           [](std::size_t i) {
                                               return fixture::xy{double(i), 0.5};
                                           }),
                           numbered(10));
        const fixture::command_result first = convert({"--modern", "-t", "x", "old"});
        ASSERT_EQ(0, first.status) << first.err;
        sql(first.out);
        before_ = state();
    }

    // A set slow to load row by row: `count` points with names.
    void write_slow_set(std::size_t count)
    {
        fixture::dbf_layout table;
        table.fields = {{"NAME", 'C', 40, 0}};
        for (std::size_t i = 0; i < count; ++i) table.rows.push_back({"row " + std::to_string(i)});
        scratch_.write_set("slow",
                           fixture::points(count,
                                           [](std::size_t i) {
                                               return fixture::xy{i * 0.5, -1.0};
                                           }),
                           table);
    }

    std::vector<std::string> before_;
};

TEST_F(DbDirect, HoldsWhatThePipeLoadsForEveryShapeTypeAndValue)
{
    std::vector<std::string> sets;
    std::size_t from = 1;
    for (const std::int32_t type : fixture::FAMILY_TYPES) {
        const fixture::shp_layout layout = fixture::shape_family(type);
        sets.push_back("type" + std::to_string(type));
        scratch_.write_set(sets.back(), layout, numbered(layout.shapes.size(), from));
        from += layout.shapes.size();
    }
    const fixture::dbf_layout values = values_table();
    scratch_.write_set("values",
                       fixture::points(values.rows.size(),
                                       [](std::size_t i) {
                                           return fixture::xy{0.1 * i, 3};
                                       }),
                       values);
    sets.push_back("values");

    for (const std::vector<std::string>& variant : {std::vector<std::string>{"--srid=4326"}, {"-G"}}) {
        SCOPED_TRACE(variant.front());
        std::vector<std::string> args = variant;
        args.insert(args.end(), sets.begin(), sets.end());
        std::vector<std::string> piped = {"--modern", "-t", "pipe"};
        piped.insert(piped.end(), args.begin(), args.end());
        const fixture::command_result pipe = convert(piped);
        ASSERT_EQ(0, pipe.status) << pipe.err;
        sql(pipe.out);
        const rows expected = dump("pipe");
        ASSERT_EQ(from - 1 + values.rows.size(), expected.size());
        for (const std::vector<std::string>& way : WAYS) {
            SCOPED_TRACE(::testing::PrintToString(way));
            std::vector<std::string> loaded = way;
            loaded.insert(loaded.end(), {"-t", "direct"});
            loaded.insert(loaded.end(), args.begin(), args.end());
            const fixture::command_result run = convert(direct(loaded));
            ASSERT_EQ(0, run.status) << run.err;
            // The same notes and warnings, nothing more.
            EXPECT_EQ(pipe.err, run.err);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(expected, dump("direct"));
            EXPECT_EQ(definition("pipe"), definition("direct"));
        }
    }
    // Data alone, into the table the pipe made, adds the same rows again.
    const fixture::command_result added = convert(direct({"-G", "-s", "-t", "pipe", "values"}));
    ASSERT_EQ(0, added.status) << added.err;
    EXPECT_EQ(std::to_string(from - 1 + 2 * values.rows.size()), value("SELECT COUNT(*) FROM pipe"));
}

TEST_F(DbDirect, EveryFailureLeavesTheTableAsItWas)
{
    load_old_table();
    auto cut = fixture::shp_bytes(fixture::points(7, [](std::size_t i) { return fixture::xy{double(i), 1}; }));
    scratch_.write("cut.shp", fixture::cut(cut, 100 + 28 * 4 + 10));
    scratch_.write("cut.shx", fixture::shx_bytes(fixture::points(7, [](std::size_t i) {
                       return fixture::xy{double(i), 1};
                   })));
    scratch_.write("cut.dbf", fixture::dbf_bytes(numbered(7)));
    // A key field whose value repeats: the server refuses the second row.
    fixture::dbf_layout repeated = numbered(6);
    repeated.rows[4] = {"2"};
    scratch_.write_set("twice",
                       fixture::points(6,
                                       [](std::size_t i) {
                                           return fixture::xy{double(i), 2};
                                       }),
                       repeated);

    const std::vector<db::failing_run> drills = {
        {"a second set that does not exist", {"-t", "x", "old", "nosuch"}, 3, "No shapefile set `nosuch'"},
        {"a set cut inside a record", {"-t", "x", "cut"}, 4, "`x' is kept as it was"},
        {"damaged input with data alone", {"-s", "-t", "x", "cut"}, 4, "`x' is kept as it was"},
        {"a row the server refuses",
         {"-p", "NR", "-t", "x", "twice"},
         7,
         "Record 5 of `twice': refused by the server: Error 1062: Duplicate entry '2' for key 'PRIMARY'"},
        {"a row the server refuses, data alone",
         {"-s", "-t", "x", "-r", "NR=nosuchcolumn", "twice"},
         7,
         "Unknown column 'nosuchcolumn'"},
        {"a wrong password",
         {"--user=nobody", "--password=wrong", "-t", "x", "old"},
         8,
         "Couldn't connect to the local server: Error 1045"},
    };
    for (const db::failing_run& d : drills) {
        for (const std::vector<std::string>& way : WAYS) {
            SCOPED_TRACE(std::string(d.what) + ", " + ::testing::PrintToString(way));
            // Data alone goes in one transaction: --jobs is refused there.
            if (way.front() == "--jobs=2" && d.args.front() == "-s") continue;
            std::vector<std::string> args = way;
            args.insert(args.end(), d.args.begin(), d.args.end());
            const fixture::command_result run = convert(direct(args));
            EXPECT_EQ(d.status, run.status) << run.err;
            EXPECT_NE(std::string::npos, run.err.find(d.message)) << run.err;
            EXPECT_EQ(before_, state());
            EXPECT_EQ(std::vector<std::string>{"x"}, tables());
        }
    }
}

TEST_F(DbDirect, CtrlCDropsTheStagingTable)
{
    load_old_table();
    write_slow_set(20000);
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
        SCOPED_TRACE(jobs);
        fixture::running_program run =
            fixture::start_varlofeed(direct({jobs, "--rows-per-insert=1", "-t", "x", "slow"}), scratch_.path());
        ASSERT_TRUE(staging_appears());
        // Rows on their way, over every connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.signal(SIGINT);
        const fixture::command_result ended = run.wait();
        EXPECT_EQ(128 + SIGINT, ended.status) << ended.err;
        EXPECT_NE(std::string::npos, ended.err.find("Interrupted: `x' is kept as it was.")) << ended.err;
        EXPECT_EQ(before_, state());
        EXPECT_EQ(std::vector<std::string>{"x"}, tables());
    }
}

TEST_F(DbDirect, AKilledClientLeavesTheTableAndTheNextRunClearsUp)
{
    load_old_table();
    write_slow_set(20000);
    {
        fixture::running_program run =
            fixture::start_varlofeed(direct({"--rows-per-insert=1", "-t", "x", "slow"}), scratch_.path());
        ASSERT_TRUE(staging_appears());
        run.signal(SIGKILL);
        EXPECT_EQ(128 + SIGKILL, run.wait().status);
    }
    EXPECT_EQ(before_, state());
    const fixture::command_result next = convert(direct({"-t", "x", "old"}));
    ASSERT_EQ(0, next.status) << next.err;
    EXPECT_EQ(std::vector<std::string>{"x"}, tables());
}

TEST_F(DbDirect, AConnectionKilledOnTheServerIsMadeAgainAndTheBatchSentAgain)
{
    write_slow_set(20000);
    const fixture::command_result pipe = convert({"--modern", "-t", "pipe", "slow"});
    ASSERT_EQ(0, pipe.status) << pipe.err;
    sql(pipe.out);
    // Over one connection, and over two (one of them killed).
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
        SCOPED_TRACE(jobs);
        fixture::running_program run =
            fixture::start_varlofeed(direct({jobs, "--rows-per-insert=1", "-t", "x", "slow"}), scratch_.path());
        // Once the load sends rows, the connection that owns its staging
        // table (its comment names it): over two, the other one then holds
        // rows in its open transaction, which the owner's renaming of its
        // table after it connects again must not wait for forever.
        bool sending = false;
        for (int i = 0; i < 400 && !sending; ++i) {
            sending = !query("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
                             "CONNECTION_ID() AND (INFO LIKE 'INSERT%' OR INFO LIKE 'LOAD DATA%')")
                           .empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(sending);
        const std::string id = value("SELECT SUBSTRING_INDEX(TABLE_COMMENT, 'connection ', -1) FROM "
                                     "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME "
                                     "LIKE 'x\\_\\_load\\_%'");
        ASSERT_FALSE(id.empty());
        sql("KILL CONNECTION " + id);
        const fixture::command_result ended = run.wait();
        ASSERT_EQ(0, ended.status) << ended.err;
        EXPECT_NE(std::string::npos, ended.err.find("the connection was lost")) << ended.err;
        EXPECT_NE(std::string::npos, ended.err.find("sending the batch again (1 of 3)")) << ended.err;
        EXPECT_EQ(dump("pipe"), dump("x"));
        EXPECT_EQ((std::vector<std::string>{"pipe", "x"}), tables());
    }
}

// Direct loads of x at once, the second started later each round: both
// succeed, and x holds one set whole with no other table beside it; rows
// added by two data-only runs at once both land whole.
TEST_F(DbDirect, RunsAtOnceEachLoadWhole)
{
    constexpr std::size_t ROWS = 12000;
    for (const char* base : {"a", "b"}) {
        fixture::dbf_layout table;
        table.fields = {{"NAME", 'C', 40, 0}};
        for (std::size_t i = 0; i < ROWS; ++i) table.rows.push_back({base + std::to_string(i)});
        scratch_.write_set(base,
                           fixture::points(ROWS,
                                           [](std::size_t i) {
                                               return fixture::xy{double(i), 1};
                                           }),
                           table);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture::running_program first = fixture::start_varlofeed(direct({"-t", "x", "a"}), scratch_.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));
        fixture::running_program second = fixture::start_varlofeed(direct({"-t", "x", "b"}), scratch_.path());
        const fixture::command_result a = first.wait();
        const fixture::command_result b = second.wait();
        EXPECT_EQ(0, a.status) << a.err;
        EXPECT_EQ(0, b.status) << b.err;
        const rows held = query("SELECT COUNT(*), COUNT(DISTINCT LEFT(NAME, 1)) FROM x");
        EXPECT_EQ((rows{{std::to_string(ROWS), "1"}}), held);
        EXPECT_EQ(std::vector<std::string>{"x"}, tables());
    }
    fixture::running_program first = fixture::start_varlofeed(direct({"-s", "-t", "x", "a"}), scratch_.path());
    fixture::running_program second = fixture::start_varlofeed(direct({"-s", "-t", "x", "b"}), scratch_.path());
    EXPECT_EQ(0, first.wait().status);
    EXPECT_EQ(0, second.wait().status);
    // x held one set whole: now that set twice and the other once.
    const std::string whole = std::to_string(ROWS);
    EXPECT_EQ((rows{{std::to_string(3 * ROWS), "1", "1"}}),
              query("SELECT COUNT(*), SUM(NAME LIKE 'a%') >= " + whole + ", SUM(NAME LIKE 'b%') >= " + whole +
                    " FROM x"));
}

TEST_F(DbDirect, ConnectsAsTheOptionFilesAndTheEnvironmentSay)
{
    load_old_table();
    sql("CREATE OR REPLACE USER 'loader'@'localhost' IDENTIFIED BY 'secret';\n"
        "GRANT ALL ON `" +
        database_ + "`.* TO 'loader'@'localhost';\n");
    const std::string socket = server_socket();
    const std::filesystem::path own =
        scratch_.write("own.cnf",
                       fixture::text("[client]\nuser=loader\npassword=secret\nsocket=" + socket + "\n"));
    const std::vector<std::string> base = {"--modern", "--no-progress", "--database=" + database_, "-t", "y",
                                           "old"};
    struct way {
        const char* what;
        std::vector<std::string> args;
        const char* password;  // MYSQL_PWD, or null
    };
    const std::vector<way> ways = {
        {"--password=X", {"--socket=" + socket, "--user=loader", "--password=secret"}, nullptr},
        {"MYSQL_PWD", {"--socket=" + socket, "--user=loader"}, "secret"},
        {"--defaults-file", {"--defaults-file=" + own.string()}, nullptr},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        std::vector<std::string> args = w.args;
        args.insert(args.end(), base.begin(), base.end());
        if (w.password != nullptr) setenv("MYSQL_PWD", w.password, 1);
        const fixture::command_result run = convert(args);
        unsetenv("MYSQL_PWD");
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ("10", value("SELECT COUNT(*) FROM y"));
        sql("DROP TABLE y");
    }
    sql("DROP USER 'loader'@'localhost'");
}

// --password without a value asks on the terminal, its echo off; Ctrl-C
// there ends the run and gives the terminal its echo back.
TEST_F(DbDirect, AsksForThePasswordOnTheTerminal)
{
    load_old_table();
    sql("CREATE OR REPLACE USER 'prompted'@'localhost' IDENTIFIED BY 'secret-word';\n"
        "GRANT ALL ON `" +
        database_ + "`.* TO 'prompted'@'localhost';\n");
    const std::string socket = server_socket();
    const std::vector<std::string> args = {"--modern",
                                           "--no-progress",
                                           "--database=" + database_,
                                           "--socket=" + socket,
                                           "--user=prompted",
                                           "--password",
                                           "-t",
                                           "y",
                                           "old"};
    {
        on_terminal run(args, scratch_.path());
        ASSERT_TRUE(run.shows("Enter password: ")) << run.shown();
        run.type("secret-word\n");
        EXPECT_EQ(0, run.wait()) << run.shown();
        EXPECT_EQ(std::string::npos, run.shown().find("secret-word")) << run.shown();
        EXPECT_EQ("10", value("SELECT COUNT(*) FROM y"));
    }
    {
        on_terminal run(args, scratch_.path());
        ASSERT_TRUE(run.shows("Enter password: ")) << run.shown();
        run.type("sec");
        for (int i = 0; i < 500 && run.echoes(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(run.echoes());
        ::kill(run.pid(), SIGINT);
        EXPECT_EQ(128 + SIGINT, run.wait()) << run.shown();
        EXPECT_TRUE(run.echoes());
    }
    sql("DROP USER 'prompted'@'localhost'");
}

// The test server offers TLS; a user that must use it shows whether a load
// did.
TEST_F(DbDirect, UsesTlsAsTheSslModeSays)
{
    load_old_table();
    sql("CREATE OR REPLACE USER 'tls_loader'@'localhost' REQUIRE SSL;\n"
        "GRANT ALL ON `" +
        database_ + "`.* TO 'tls_loader'@'localhost';\n");
    const std::string socket = server_socket();
    const std::string authority = "--ssl-ca=" + (db::server_dir() / "tls" / "ca.pem").string();
    struct mode {
        std::vector<std::string> args;
        int status;
        const char* message;  // in the error, when it fails
    };
    const std::vector<mode> modes = {
        {{}, 0, ""},
        {{"--ssl-mode=PREFERRED"}, 0, ""},
        {{"--ssl-mode=REQUIRED"}, 0, ""},
        {{"--ssl-mode=VERIFY_IDENTITY", authority}, 0, ""},
        // An authority this machine does not trust signed the certificate.
        {{"--ssl-mode=VERIFY_IDENTITY"}, 8, "certificate"},
        {{"--ssl-mode=DISABLED"}, 8, "Access denied"},
        {{"--ssl-mode=DISABLED", authority}, 8, "Access denied"},
    };
    for (const mode& m : modes) {
        std::vector<std::string> args = {"--modern",
                                         "--no-progress",
                                         "--database=" + database_,
                                         "--socket=" + socket,
                                         "--user=tls_loader",
                                         "-t",
                                         "y"};
        args.insert(args.end(), m.args.begin(), m.args.end());
        args.push_back("old");
        SCOPED_TRACE(::testing::PrintToString(m.args));
        const fixture::command_result run = convert(args);
        EXPECT_EQ(m.status, run.status) << run.err;
        if (m.status == 0) {
            EXPECT_EQ("10", value("SELECT COUNT(*) FROM y"));
            sql("DROP TABLE y");
        } else {
            EXPECT_NE(std::string::npos, run.err.find(m.message)) << run.err;
            EXPECT_EQ("0", value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                                 " AND TABLE_NAME LIKE 'y%'"));
        }
    }
    sql("DROP USER 'tls_loader'@'localhost'");
}

}  // namespace

/*
 * Test helpers that drive a MariaDB test server through the mariadb command-line client. Each run
 * writes its SQL to a scratch file and spawns the client with stdin, stdout and stderr bound to
 * files, then waits and returns the captured text and exit status. Parsers split batch output into
 * rows, and builders derive the rows and Well-Known Text a correct load should produce from
 * fixture tables and shapes. database_test gives each gtest case its own database, created in
 * SetUp and dropped in TearDown unless the test failed, and routes sql, query, value, load and
 * race_reloads through it.
 */
#include "db_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

// posix_spawnp takes the environment explicitly; passing environ lets the client inherit this
// process's variables.
extern char** environ;

namespace db {

namespace {

void _write_text(const std::filesystem::path& path, std::string_view text)
{
    // Binary mode writes the bytes unchanged, and trunc replaces whatever an earlier run left in
    // the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Six decimals as the converter writes a coordinate, then the shortest form
// the server prints the value in: no trailing zeros, no point for a whole
// number, and no sign on a zero.
std::string _coordinate(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    // Examples: 1.5 prints as "1.500000" and trims to "1.5"; 2.0 trims through "2." to "2";
    // -0.0000001 prints as "-0.000000", trims to "-0" and becomes "0".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// Formats the half-open range [from, to) as comma-separated "x y" pairs, so (1,2),(3.5,0) gives "1
// 2,3.5 0"; an empty range gives an empty string.
std::string _point_list(const std::vector<fixture::xy>& points, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) text += ",";
        text += _coordinate(points[i].x) + " " + _coordinate(points[i].y);
    }
    return text;
}

// The field's stored bytes as the fixture builder writes them: cut to the
// field's width.
std::string _stored(const fixture::field& f, const std::string& text)
{
    // A text shorter than the width comes back whole, with no padding added.
    return text.substr(0, fixture::field_width(f));
}

}  // namespace

std::filesystem::path server_dir()
{
    // A set but empty variable counts as unset, so the compiled-in default is used.
    const char* dir = std::getenv("VARLO_MARIADB_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return VARLO_MARIADB_DEFAULT_DIR;
}

std::filesystem::path server_config()
{
    std::filesystem::path config = server_dir() / "client.cnf";
    // Checking here makes every helper fail with a hint on starting the server, before any client
    // is spawned.
    if (!std::filesystem::exists(config)) {
        throw std::runtime_error("no test server: " + config.string() +
                                 " is missing (ctest starts one; by hand: scripts/mariadb-harness.sh start " +
                                 server_dir().string() + ")");
    }
    return config;
}

client_result run_client_file(const std::string& database, const std::filesystem::path& input,
                              const std::vector<std::string>& options)
{
    return run_client_file_on(server_config(), database, input, options);
}

client_result run_client_file_on(const std::filesystem::path& config, const std::string& database,
                                 const std::filesystem::path& input, const std::vector<std::string>& options)
{
    // Both capture files are read back before capture goes out of scope at the end of this call.
    const fixture::scratch_dir capture;
    const std::string out_path = (capture.path() / "stdout").string();
    const std::string err_path = (capture.path() / "stderr").string();

    // The option file must come first; it is the only one the client reads.
    std::vector<std::string> argv_text = {"mariadb", "--defaults-file=" + config.string()};
    argv_text.insert(argv_text.end(), options.begin(), options.end());
    argv_text.push_back("--database=" + database);
    std::vector<char*> argv;
    // argv points into the strings of argv_text, which is not changed after this loop, so the
    // pointers stay valid through the spawn.
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sending output to files rather than pipes lets the parent simply wait for exit without
    // draining output while the client runs.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mariadb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start the mariadb client");

    int wait_status = 0;
    // Retries while waitpid fails, so an interrupted wait is repeated until the child is reaped.
    while (waitpid(pid, &wait_status, 0) < 0) {
    }
    client_result result;
    result.out = fixture::read_text(out_path);
    result.err = fixture::read_text(err_path);
    // A killed client reports 128 plus the signal number, as a shell does: SIGKILL (9) gives 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

client_result run_client(const std::string& database, std::string_view sql, const std::vector<std::string>& options)
{
    return run_client_on(server_config(), database, sql, options);
}

client_result run_client_on(const std::filesystem::path& config, const std::string& database, std::string_view sql,
                            const std::vector<std::string>& options)
{
    const fixture::scratch_dir dir;
    // The scratch directory lives until run_client_file_on has returned, so the input file exists
    // for the whole run.
    const std::filesystem::path input = dir.path() / "input.sql";
    _write_text(input, sql);
    return run_client_file_on(config, database, input, options);
}

std::array<client_result, 2> run_clients_side_by_side(const std::string& database,
                                                      const std::array<std::filesystem::path, 2>& configs,
                                                      const std::array<std::string_view, 2>& texts,
                                                      std::chrono::milliseconds delay)
{
    std::array<client_result, 2> results;
    // Script 0 runs on its own thread; script 1 starts on this thread after delay. join comes
    // before return, so both slots of results are filled when returned.
    std::thread first([&] { results[0] = run_client_on(configs[0], database, texts[0]); });
    std::this_thread::sleep_for(delay);
    results[1] = run_client_on(configs[1], database, texts[1]);
    first.join();
    return results;
}

std::string wait_until(std::string_view condition)
{
    // Builds a client script that polls condition every 0.05 s, at most 600 times (about 30 s),
    // and then goes on either way. DELIMITER switches to // so the semicolons inside the block
    // reach the server as one statement, then switches back.
    return "DELIMITER //\nBEGIN NOT ATOMIC\n  DECLARE waited INT DEFAULT 0;\n  WHILE waited < 600 AND NOT (" +
           std::string(condition) +
           ") DO\n    DO SLEEP(0.05);\n    SET waited = waited + 1;\n  END WHILE;\nEND//\nDELIMITER ;\n";
}

// Each line becomes a row of tab-separated fields: "a\tb\nc\n" gives {{"a","b"},{"c"}}. A final
// newline adds no empty row, an empty line in the middle gives one empty field, and empty output
// gives no rows.
rows split_rows(std::string_view out)
{
    rows found;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string_view::npos) end = out.size();
        std::vector<std::string> row;
        const std::string_view line = out.substr(start, end - start);
        std::size_t field = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', field);
            row.emplace_back(line.substr(field, tab == std::string_view::npos ? std::string_view::npos : tab - field));
            if (tab == std::string_view::npos) break;
            field = tab + 1;
        }
        found.push_back(row);
        start = end + 1;
    }
    return found;
}

std::string error_lines(const std::string& messages)
{
    std::string errors;
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        // Keeps whole lines beginning with "ERROR ", newline included, and drops the client's
        // other messages.
        if (messages.compare(start, 6, "ERROR ") == 0) errors += messages.substr(start, end - start);
        start = end;
    }
    return errors;
}

std::size_t count_of(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    // Counts non-overlapping matches, resuming after each one: "aaaa" holds "aa" twice.
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

std::string backquoted(std::string_view name)
{
    std::string quoted = "`";
    for (const char c : name) {
        // Doubling a backtick escapes it inside the quoted name: a`b becomes `a``b`.
        if (c == '`') quoted += c;
        quoted += c;
    }
    return quoted + "`";
}

std::string sql_string(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // Both quote and backslash are doubled: it's becomes 'it''s' and a\b becomes 'a\\b'.
        if (c == '\'' || c == '\\') quoted += c;
        quoted += c;
    }
    return quoted + "'";
}

// Produces one expected text per field per row, in the form query returns for the columns listed
// by select_values. A row with fewer values than fields has the missing ones treated as empty.
rows expected_values(const fixture::dbf_layout& table)
{
    rows expected;
    for (const std::vector<std::string>& row : table.rows) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < table.fields.size(); ++i) {
            const fixture::field& f = table.fields[i];
            std::string stored = _stored(f, i < row.size() ? row[i] : std::string());
            switch (f.type) {
            case 'C':
            case 'L': {
                // A text ends at its first NUL; a NUL logical is a byte of its own.
                if (f.type == 'C') stored = stored.substr(0, stored.find('\0'));
                while (!stored.empty() && stored.back() == ' ') stored.pop_back();
                values.push_back(hex(stored));
                break;
            }
            case 'D':
                // Turns the stored yyyymmdd digits into the server's yyyy-mm-dd form.
                values.push_back(stored.substr(0, 4) + "-" + stored.substr(4, 2) + "-" + stored.substr(6, 2));
                break;
            default: {
                char text[400];
                // Other types parse with strtod and print with the field's decimals: "  12.5" with
                // 2 decimals gives "12.50", and text that does not parse gives 0, printed as
                // "0.00".
                std::snprintf(text, sizeof text, "%.*f", static_cast<int>(f.decimals), std::strtod(stored.c_str(), nullptr));
                values.push_back(text);
                break;
            }
            }
        }
        expected.push_back(values);
    }
    return expected;
}

// Builds the SELECT list in field order; names overrides by position and fields past its end use
// their own names. C and L columns are wrapped in HEX() to match the hex text that expected_values
// produces, so {NAME C, AREA N} gives "HEX(`NAME`), `AREA`".
std::string select_values(const fixture::dbf_layout& table, const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        std::string name = i < names.size() ? names[i] : table.fields[i].name;
        std::string column = "`";
        for (const char c : name) {
            if (c == '`') column += '`';
            column += c;
        }
        column += "`";
        if (!list.empty()) list += ", ";
        const char type = table.fields[i].type;
        list += (type == 'C' || type == 'L') ? "HEX(" + column + ")" : column;
    }
    return list;
}

std::string expected_wkt(const fixture::shape& shape)
{
    const std::vector<fixture::xy>& points = shape.points;
    switch (shape.type) {
    case 1:
        // Type 1 uses only the first point.
        return "POINT(" + _point_list(points, 0, 1) + ")";
    case 3:
        return "LINESTRING(" + _point_list(points, 0, points.size()) + ")";
    case 5: {
        std::string text = "POLYGON(";
        for (std::size_t part = 0; part < shape.parts.size(); ++part) {
            // parts holds each ring's first point index; a ring runs to the next part's start, the
            // last one to the end. parts {0,5} with 9 points gives rings 0..4 and 5..8, as
            // "POLYGON((...),(...))".
            const auto from = static_cast<std::size_t>(shape.parts[part]);
            const std::size_t to =
                part + 1 < shape.parts.size() ? static_cast<std::size_t>(shape.parts[part + 1]) : points.size();
            text += part > 0 ? ",(" : "(";
            text.append(_point_list(points, from, to)).append(")");
        }
        return text.append(")");
    }
    default:
        // Any type other than 1, 3 or 5 throws, so a test cannot compare against an empty text.
        throw std::invalid_argument("no Well-Known Text for shape type " + std::to_string(shape.type));
    }
}

void database_test::SetUp()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Every character that is not a letter or digit becomes '_': suite Load with test Basic/1
    // gives t_Load_Basic_1.
    std::string name = std::string("t_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    }
    // Database names stop at 64 characters: a longer name keeps a hash of
    // the whole so that two tests running side by side never share one.
    if (name.size() > 64) {
        const std::string hash = std::to_string(std::hash<std::string>{}(name) % 1000000007u);
        // The hash is taken modulo 1000000007, so at most 10 digits; a 9-digit hash keeps the
        // first 54 characters, then "_" and the hash, 64 in all.
        name = name.substr(0, 64 - hash.size() - 1) + "_" + hash;
    }
    database_ = name;
    // Runs against the varlo database, since the test's own database does not exist yet; dropping
    // first clears one left by an earlier failed run.
    const client_result made = run_client(
        "varlo", "DROP DATABASE IF EXISTS `" + database_ + "`;\nCREATE DATABASE `" + database_ + "`;\n");
    ASSERT_EQ(made.status, 0) << made.err;
}

void database_test::TearDown()
{
    // Kept when the test failed, to look at; the harness's stop removes it.
    if (HasFailure()) return;
    // The exit status is not checked, so a failed drop does not fail a test that passed.
    run_client("varlo", "DROP DATABASE IF EXISTS `" + database_ + "`;\n");
}

client_result database_test::sql(std::string_view text, const std::vector<std::string>& options)
{
    client_result result = run_client(database_, text, options);
    // EXPECT rather than ASSERT: the test goes on and still gets the result to inspect.
    EXPECT_EQ(result.status, 0) << result.err << "\nwhile running:\n" << text;
    return result;
}

rows database_test::query(std::string_view text)
{
    // --batch gives tab-separated lines, --raw leaves values unescaped and --skip-column-names
    // drops the header, which is the form split_rows expects.
    return split_rows(sql(text, {"--batch", "--raw", "--skip-column-names"}).out);
}

std::string database_test::value(std::string_view text)
{
    const rows found = query(text);
    // Anything but exactly one row of one field, an empty result included, records a non-fatal
    // failure and yields an empty string.
    if (found.size() != 1 || found[0].size() != 1) {
        ADD_FAILURE() << "expected one value from: " << text;
        return {};
    }
    return found[0][0];
}

fixture::command_result database_test::convert(const std::vector<std::string>& args) const
{
    // The converter runs in the test's scratch directory.
    return fixture::run_varlofeed(args, scratch_.path());
}

client_result database_test::load(const std::vector<std::string>& args, const std::vector<std::string>& options)
{
    const fixture::command_result converted = convert(args);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    // The converter's output is run as SQL even when the converter failed, so the server's errors
    // are reported too.
    return sql(converted.out, options);
}

client_result database_test::load_lines(const std::vector<std::string>& args, const std::string& table,
                                        const std::vector<std::string>& options)
{
    const fixture::command_result converted = convert(args);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const std::filesystem::path file = scratch_.write("lines.txt", fixture::text(converted.out));
    // LOAD DATA LOCAL needs --local-infile=1 on the client; caller options come after the
    // defaults.
    std::vector<std::string> client_options = {"--local-infile=1", "--batch", "--raw", "--skip-column-names"};
    client_options.insert(client_options.end(), options.begin(), options.end());
    return run_client(database_,
                      "LOAD DATA LOCAL INFILE " + sql_string(file.string()) + " INTO TABLE `" + table +
                          "`;\nSHOW WARNINGS;\n",
                      client_options);
}

std::vector<std::string> database_test::table_names_hex()
{
    std::vector<std::string> names;
    for (const std::vector<std::string>& row :
         query("SELECT HEX(TABLE_NAME) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = DATABASE() "
               "ORDER BY TABLE_NAME")) {
        names.push_back(row.at(0));
    }
    return names;
}

void database_test::race_reloads(const std::array<std::string, 2>& scripts,
                                 const std::array<std::filesystem::path, 2>& configs, int rounds,
                                 const std::function<std::vector<std::string>(const std::string& when)>& held)
{
    // Each script first runs alone, recording the state held reports and the longest solo time;
    // the two states must differ or a round could not tell which script won.
    std::array<std::vector<std::string>, 2> whole;
    std::chrono::steady_clock::duration alone{};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_GE(count_of(scripts[i], "COMMIT;"), 3u) << "too few batches to meet anything";
        const auto start = std::chrono::steady_clock::now();
        const client_result loaded = run_client_on(configs[i], database_, scripts[i]);
        alone = std::max(alone, std::chrono::steady_clock::now() - start);
        ASSERT_EQ(0, loaded.status) << error_lines(loaded.err);
        whole[i] = held("after script " + std::to_string(i) + " alone");
    }
    ASSERT_NE(whole[0], whole[1]);
    for (int round = 0; round < rounds; ++round) {
        const std::size_t first = static_cast<std::size_t>(round % 2);
        // Round parity picks which script starts first, and the delay grows every two rounds. With
        // 8 rounds and 400 ms alone, rounds 0-1 wait 0 ms, 2-3 100 ms, 4-5 200 ms and 6-7 300 ms.
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(alone * (round / 2) / (rounds / 2));
        const std::array<client_result, 2> results = run_clients_side_by_side(
            database_, {configs[first], configs[1 - first]}, {scripts[first], scripts[1 - first]}, delay);
        const std::string when =
            "round " + std::to_string(round) + ", second run after " + std::to_string(delay.count()) + " ms";
        EXPECT_EQ(0, results[0].status) << when << ": " << error_lines(results[0].err);
        EXPECT_EQ(0, results[1].status) << when << ": " << error_lines(results[1].err);
        const std::vector<std::string> now = held(when);
        // After racing, the state must equal one script's solo result in full, never a mix of the
        // two.
        EXPECT_TRUE(now == whole[0] || now == whole[1]) << when << ": " << ::testing::PrintToString(now);
    }
}

}  // namespace db

/*
 * Runs a program as a child process with posix_spawn, in a chosen working directory, with its
 * standard output and error sent to files in a private capture directory. It then reaps the child
 * and reads both files back into a command_result. running_program owns the child: wait() reaps it
 * and collects its output, and the destructor kills and reaps a child nobody waited for. The
 * varlofeed wrappers prepend argv[0] "varlofeed". compare_golden checks a result against a case's
 * three golden files, or rewrites them, and run_golden chains a case's setup, run and comparison.
 */
#include "command_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "fixture_builder.h"

// The child gets this process's environment, so variables set in the test process, such as the
// load token, reach it.
extern char** environ;

namespace fixture {

namespace {

std::filesystem::path _golden(const std::string& name, const char* suffix)
{
    return std::filesystem::path(VARLOFEED_GOLDEN_DIR) / (name + suffix);
}

void _write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The first line where the two texts differ, for a readable failure.
std::string _first_difference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string la;
    std::string lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b) return "texts differ only in their final newline";
        if (la != lb || more_a != more_b) {
            return "line " + std::to_string(line) + ":\n  expected: " + (more_a ? la : "<end>") +
                   "\n  actual:   " + (more_b ? lb : "<end>");
        }
    }
}

}  // namespace

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file reads as empty text, so an absent golden .stdout or .stderr
    // compares as empty.
    if (!file) return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

running_program::running_program(const char* binary, const std::vector<std::string>& argv_given,
                                 const std::filesystem::path& cwd)
{
    // posix_spawn takes mutable char* arguments, so the strings are copied and argv points into
    // the copy, which must live until the spawn returns. The list ends with the null entry that
    // exec needs.
    std::vector<std::string> argv_text = argv_given;
    const std::string out_path = (capture_.path() / "stdout").string();
    const std::string err_path = (capture_.path() / "stderr").string();

    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 open onto the capture files, truncating anything left in
    // them. addchdir_np is a glibc extension that changes directory before the exec.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const int spawned = posix_spawn(&pid_, binary, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than setting errno, so any non-zero value means
    // no child started.
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + binary);
}

running_program::~running_program()
{
    // A child that was never waited for is killed and reaped here, so it neither outlives the test
    // nor stays a zombie.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
}

void running_program::signal(int signal) const
{
    if (pid_ > 0) ::kill(pid_, signal);
}

command_result running_program::wait()
{
    command_result result;
    if (pid_ <= 0) return result;
    int wait_status = 0;
    // Retries while waitpid fails, as when a signal interrupts it.
    while (waitpid(pid_, &wait_status, 0) < 0) {
    }
    // With the child marked gone, a second wait returns an empty result and the destructor does
    // nothing.
    pid_ = -1;
    result.out = read_text(capture_.path() / "stdout");
    result.err = read_text(capture_.path() / "stderr");
    // A signal death reports 128 plus the signal number, like a shell: SIGKILL (9) gives 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

command_result run_program(const char* binary, const std::vector<std::string>& argv,
                           const std::filesystem::path& cwd)
{
    // The temporary is waited for before its destructor runs, so the destructor finds no child
    // left to kill.
    return running_program(binary, argv, cwd).wait();
}

running_program start_varlofeed(const std::vector<std::string>& args, const std::filesystem::path& cwd)
{
    std::vector<std::string> argv = {"varlofeed"};
    argv.insert(argv.end(), args.begin(), args.end());
    return running_program(VARLOFEED_BINARY, argv, cwd);
}

command_result run_varlofeed(const std::vector<std::string>& args, const std::filesystem::path& cwd)
{
    std::vector<std::string> argv = {"varlofeed"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(VARLOFEED_BINARY, argv, cwd);
}

std::string compare_golden(const std::string& name, const command_result& result)
{
    const std::string status = std::to_string(result.status) + "\n";
    const char* update = std::getenv("VARLO_UPDATE_GOLDEN");
    // Update mode writes all three files and reports a match, so the run passes while the golden
    // files are regenerated.
    if (update != nullptr && std::string(update) == "1") {
        _write_text(_golden(name, ".stdout"), result.out);
        _write_text(_golden(name, ".stderr"), result.err);
        _write_text(_golden(name, ".status"), status);
        return {};
    }
    // The .status file stands for the whole set: without it the case was never recorded.
    if (!std::filesystem::exists(_golden(name, ".status"))) return "no golden files for " + name;
    std::string problems;
    // All three files are checked, and each difference adds its own line.
    const auto check = [&](const char* suffix, const std::string& actual) {
        const std::string expected = read_text(_golden(name, suffix));
        if (expected != actual) problems += std::string(suffix) + " differs: " + _first_difference(expected, actual) + "\n";
    };
    check(".stdout", result.out);
    check(".stderr", result.err);
    check(".status", status);
    return problems;
}

// Lets googletest show a parameterised case by its name.
void PrintTo(const golden_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string run_golden(const golden_case& c)
{
    // The directory lives through the run and the comparison and is removed afterwards.
    const scratch_dir dir;
    if (c.setup) c.setup(dir);
    return compare_golden(c.name, run_varlofeed(c.args, dir.path()));
}

}  // namespace fixture

// Runs the built varlofeed binary as a user would: argv[0] "varlofeed", a
// chosen working directory, standard output and standard error captured,
// and compares the result with the expected files under tests/golden/.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace fixture {

struct command_result {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status = -1;  // exit status; 128 + signal when killed
};

command_result run_varlofeed(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// Runs any program; argv[0] included in `argv`.
command_result run_program(const char* binary, const std::vector<std::string>& argv,
                           const std::filesystem::path& cwd);

// Compares with tests/golden/<name>.stdout, .stderr and .status. With the
// environment variable VARLO_UPDATE_GOLDEN=1 the files are written instead.
// Returns an empty string on a match, else a description of the difference.
std::string compare_golden(const std::string& name, const command_result& result);

// One golden case of a table: its files, made in a new scratch directory,
// and the command line run there.
struct golden_case {
    const char* name;                                // the golden files' name, and the test's
    std::function<void(const scratch_dir&)> setup;  // null: an empty directory
    std::vector<std::string> args;
};

void PrintTo(const golden_case& c, std::ostream* os);

// Runs the case and compares it with its golden files; compare_golden's answer.
std::string run_golden(const golden_case& c);

std::string read_text(const std::filesystem::path& path);

}  // namespace fixture

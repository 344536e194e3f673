// The fuzz targets' passes, callable from elsewhere: the regression tests
// link the targets' sources into the test program, each target's
// LLVMFuzzerTestOneInput renamed (see tests/CMakeLists.txt), and replay
// inputs through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" int dbf_fuzzer_one_input(const std::uint8_t* data, std::size_t size);
extern "C" int shx_fuzzer_one_input(const std::uint8_t* data, std::size_t size);
extern "C" int shp_fuzzer_one_input(const std::uint8_t* data, std::size_t size);
extern "C" int archive_fuzzer_one_input(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A command line that owns its words; `argv` is rebuilt from them, with
// "varlofeed" first and a null last, for each run.
struct command_line {
    explicit command_line(std::vector<std::string> args) : words(std::move(args))
    {
        words.insert(words.begin(), "varlofeed");
        argv.resize(words.size() + 1);
    }

    std::vector<std::string> words;
    std::vector<char*> argv;
};

// Runs the command in this process on `line` and returns its exit status.
// The driver's option parser is reset first. Allocates nothing itself, so
// a test can make each of the command's own allocations fail in turn.
int run_varlofeed(command_line& line);

// The command fuzz target's pass: one run over the set carved from the
// input (see command_input.h), its output sent to the null device, with
// --modern when `modern`; the run's exit status.
int run_command_input(const std::uint8_t* data, std::size_t size, bool modern = false);

}  // namespace fuzz

/*
 * Runs a Python script under the system interpreter with the caller's arguments and splits what it
 * printed into lines. A failed launch or a non-zero status fails the calling test with the
 * script's standard error, and the lines are returned anyway.
 */
#include "gdal_reading.h"

#include <gtest/gtest.h>

#include <sstream>

#include "command_runner.h"

namespace fixture {

namespace {

// Debian's interpreter, the one its GDAL bindings are built for.
constexpr const char* PYTHON = "/usr/bin/python3";

}  // namespace

std::vector<std::string> gdal_script(const char* script, const std::vector<std::string>& args,
                                     const std::filesystem::path& cwd)
{
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    command_result read;
    try {
        read = run_program(PYTHON, argv, cwd);
    } catch (const std::exception& e) {
        // A launch that throws gets its message in place of standard error, so the expectation
        // below reports why.
        read.err = e.what();
    }
    EXPECT_EQ(0, read.status) << "GDAL's reading failed (python3-gdal, installed by scripts/install-deps.sh):\n"
                              << read.err;
    std::vector<std::string> lines;
    std::istringstream text(read.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace fixture

// A zip archive, as a file argument names it: resolved alone (its only set,
// and the set `roads` inside it), then the whole command over it in both
// outputs. Every run must leave no extracted file and no descriptor behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive.h"
#include "entry_points.h"
#include "exit_status.h"
#include "fuzz_support.h"

namespace {

// The folder the extractions go to (TMPDIR), which must be empty again
// after each run.
const std::filesystem::path& _extractions()
{
    static const std::filesystem::path dir = [] {
        const std::filesystem::path made = fuzz::scratch_dir() / "tmp";
        std::error_code error;
        std::filesystem::create_directory(made, error);
        if (error || ::setenv("TMPDIR", made.c_str(), 1) != 0) fuzz::harness_failure("TMPDIR", made.string());
        return made;
    }();
    return dir;
}

void _expect_clean(int free_descriptor)
{
    std::error_code error;
    if (!std::filesystem::is_empty(_extractions(), error) || error) __builtin_trap();
    if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    _extractions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int free_descriptor = fuzz::lowest_free_descriptor();
    const std::string archive = fuzz::write_input("input.zip", data, size);
    _extractions();
    for (const std::string& argument : {archive, archive + "/roads"}) {
        {
            resolved_set set;
            const int status = archive_resolve(argument, {}, set).value_or(-1);
            if (status < -1 || status > 3) __builtin_trap();
            // Every member the default needs was extracted.
            std::error_code error;
            if (status == -1 && !(std::filesystem::exists(set.base + ".shp", error) &&
                                  std::filesystem::exists(set.base + ".shx", error) &&
                                  std::filesystem::exists(set.base + ".dbf", error))) {
                __builtin_trap();
            }
        }
        _expect_clean(free_descriptor);
    }
    for (const bool modern : {false, true}) {
        std::vector<std::string> args = {"-o", "/dev/null"};
        if (modern) args.insert(args.end(), {"--modern", "--no-progress"});
        args.push_back(archive);
        fuzz::command_line line(std::move(args));
        const int status = fuzz::run_varlofeed(line);
        if (status < EXIT_OK || status > EXIT_WRITE_FAILED) __builtin_trap();  // no query: never EXIT_NO_MATCH
        _expect_clean(free_descriptor);
    }
    return 0;
}

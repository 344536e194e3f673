// A whole run of the command over a set carved from one input (see
// command_input.h): the command's own run function, its option parsing
// included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_input.h"
#include "entry_points.h"
#include "exit_status.h"
#include "fuzz_support.h"
#include "run.h"

int fuzz::run_varlofeed(command_line& line)
{
    // getopt_long reorders argv, so each run starts from the words again.
    for (std::size_t i = 0; i < line.words.size(); ++i) line.argv[i] = line.words[i].data();
    line.argv.back() = nullptr;
    return varlofeed_run(static_cast<int>(line.words.size()), line.argv.data());
}

int fuzz::run_command_input(const std::uint8_t* data, std::size_t size, bool modern)
{
    const fuzz::command_input run = fuzz::carve(data, size);
    const auto as_bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
    fuzz::write_input("set.shp", as_bytes(run.shp), run.shp.size());
    fuzz::write_input("set.shx", as_bytes(run.shx), run.shx.size());
    const std::string dbf = fuzz::write_input("set.dbf", as_bytes(run.dbf), run.dbf.size());
    const std::string base = dbf.substr(0, dbf.size() - 4);

    // The SQL goes to the null device; the driver closes its -o descriptor.
    std::vector<std::string> args = {"-o", "/dev/null"};
    if (modern) args.insert(args.end(), {"--modern", "--no-progress"});
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.push_back(base);
    if (run.twice) args.push_back(base);
    command_line line(std::move(args));
    return run_varlofeed(line);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input runs in both output modes: they share the readers but not
    // the writers, and --modern reads every shape type.
    for (const bool modern : {false, true}) {
        const int free_descriptor = fuzz::lowest_free_descriptor();
        const int status = fuzz::run_command_input(data, size, modern);
        // Not one of the statuses of a run that writes SQL text (7 and 8
        // are a direct load's).
        if (status < EXIT_OK || status > EXIT_NO_MATCH) __builtin_trap();
        // A run may leave nothing open: the next one would start short of descriptors.
        if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
    }
    return 0;
}

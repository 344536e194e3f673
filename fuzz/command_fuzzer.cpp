// A whole run of the command over a set carved from one input (see
// command_input.h): the real driver, its option parsing included, is
// compiled into this target with its main renamed to varlofeed_main.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_input.h"
#include "fuzz_support.h"

int varlofeed_main(int argc, char** argv);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_messages();
    // The SQL goes to standard output, sent to the null device here. The
    // driver keeps an -o descriptor open for the life of its process, so
    // -o would leave one descriptor behind per run.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::close(null_fd);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::command_input run = fuzz::carve(data, size);
    const auto as_bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
    fuzz::write_input("set.shp", as_bytes(run.shp), run.shp.size());
    fuzz::write_input("set.shx", as_bytes(run.shx), run.shx.size());
    const std::string dbf = fuzz::write_input("set.dbf", as_bytes(run.dbf), run.dbf.size());
    const std::string base = dbf.substr(0, dbf.size() - 4);

    std::vector<std::string> args = {"varlofeed"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.push_back(base);
    if (run.twice) args.push_back(base);
    // getopt_long reorders argv, so each run gets a fresh array.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int free_descriptor = fuzz::lowest_free_descriptor();
    optind = 0;  // glibc's full reset of the option parser
    const int status = varlofeed_main(static_cast<int>(args.size()), argv.data());
    if (status < 0 || status > 5) __builtin_trap();  // not one of the command's statuses
    // A run may leave nothing open: the next one would start short of descriptors.
    if (fuzz::lowest_free_descriptor() != free_descriptor) __builtin_trap();
    return 0;
}

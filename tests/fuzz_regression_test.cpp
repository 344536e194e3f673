// Inputs on which a fuzz target (fuzz/) once failed, kept byte for byte and
// fed to the same code path as there. Each must now end cleanly: a reader
// reads what it can, reports the damage and leaves no descriptor open; a
// command run ends with the exact status and messages listed.
//
// To add one: `xxd -i FILE` prints the bytes; put them in the table of the
// target that found them, with the outcome it must have.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../fuzz/command_input.h"
#include "command_runner.h"
#include "dbf.h"
#include "dbf_record.h"
#include "dbf_scan.h"
#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

namespace {

using input = std::vector<std::uint8_t>;

fixture::bytes as_bytes(const input& data)
{
    fixture::bytes out(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) out[i] = static_cast<std::byte>(data[i]);
    return out;
}

fixture::bytes as_bytes(const std::string& data)
{
    return as_bytes(input(data.begin(), data.end()));
}

// The lowest free descriptor: a reader that leaves one open moves it up.
int lowest_free_descriptor()
{
    const int fd = ::dup(STDIN_FILENO);
    if (fd >= 0) ::close(fd);
    return fd;
}

// ---- DBF reader --------------------------------------------------------------

struct dbf_case {
    const char* name;
    input bytes;
    bool opens;        // the header is accepted
    std::string err;   // everything the reader says on standard error
};

// The fuzz target's pass: open, read every record, a filtered scan on the
// first field from the start, then seeks into the middle and past the end.
std::string read_whole_table(const std::string& path, bool& opened)
{
    const fixture::message_capture messages;
    {
        const dbf_owner table(dbf_init());
        opened = dbf_open(table.get(), path.c_str(), 'r') >= 0;
        if (opened) {
            int count = 0;
            while (const dbf_record_owner record{dbf_read_next(table.get())}) ++count;
            dbf_rewind(table.get());
            const std::string key = table->fields.empty() ? "none" : table->fields.front().name;
            if (const dbf_scan_owner scan{
                    dbf_scan_init(table.get(), &compare_string_ci_eq, key.c_str(), "")}) {
                while (const dbf_record_owner record{dbf_scan_read_next(scan.get())}) {
                }
            }
            dbf_record_seek(table.get(), count / 2);
            dbf_record_owner{dbf_read_next(table.get())};
            dbf_record_seek(table.get(), count + 1);
            dbf_record_owner{dbf_read_next(table.get())};
        } else {
            EXPECT_EQ(table->file.fd, -1) << "a refused table keeps its descriptor";
        }
    }
    return messages.text();
}

const std::vector<dbf_case> DBF_CASES = {
    // Header length 0xFC61 announces some two thousand descriptors; the file
    // ends before the first. The refused table kept its descriptor open.
    {"descriptor_cut_keeps_no_descriptor",
     {0x03, 0x7e, 0x0c, 0x0c, 0x02, 0x04, 0x00, 0x00, 0x61, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc,
      0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x2a, 0x20, 0x20, 0x20},
     false,
     "DBF: Error reading field!\n"},
};

TEST(FuzzRegression, DbfReaderEndsCleanly)
{
    for (const dbf_case& c : DBF_CASES) {
        SCOPED_TRACE(c.name);
        const fixture::scratch_dir dir;
        const std::string path = dir.write("input.dbf", as_bytes(c.bytes)).string();
        const int free_before = lowest_free_descriptor();
        bool opened = false;
        const std::string err = read_whole_table(path, opened);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(lowest_free_descriptor(), free_before) << "a descriptor was left open";
    }
}

// ---- whole command -----------------------------------------------------------

struct command_case {
    const char* name;
    input bytes;       // carved by fuzz/command_input.h, as by the fuzz target
    int status;
    std::string err;
};

const std::vector<command_case> COMMAND_CASES = {
    // -S over a table whose descriptors are cut short: refused, and in the
    // fuzz target's long-lived process each run left the table's descriptor
    // open until none were left.
    {"table_refused_with_no_shapes",
     {0x04, 0x17, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x0f,
      0xff, 0xff, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x3f, 0x1a, 0x3f, 0x1a, 0x20, 0x20,
      0x20, 0x20, 0x3f, 0x1a, 0x20, 0x3f, 0x1a},
     3,
     "DBF: Error reading field!\nCouldn't open files, missing files?\n"},
};

TEST(FuzzRegression, CommandEndsWithItsStatus)
{
    for (const command_case& c : COMMAND_CASES) {
        SCOPED_TRACE(c.name);
        const fuzz::command_input run = fuzz::carve(c.bytes.data(), c.bytes.size());
        const fixture::scratch_dir dir;
        dir.write("set.shp", as_bytes(run.shp));
        dir.write("set.shx", as_bytes(run.shx));
        dir.write("set.dbf", as_bytes(run.dbf));
        std::vector<std::string> args = run.options;
        args.insert(args.end(), {"-o", "/dev/null", "set"});
        if (run.twice) args.emplace_back("set");
        const fixture::command_result result = fixture::run_varlofeed(args, dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace

// Inputs on which a fuzz target (fuzz/) once failed, kept byte for byte and
// replayed through the target's own pass (its sources are linked into this
// program). Each must now end cleanly: the target itself stops the program
// when a reader leaves a descriptor open or never reaches the end; here the
// messages, and a command run's status, must be exactly those listed.
//
// To add one: `xxd -i FILE` prints the bytes; put them in the table of the
// target that found them, with the outcome it must have.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entry_points.h"
#include "fuzz_support.h"
#include "message_capture.h"

namespace {

using input = std::vector<std::uint8_t>;

// ---- DBF reader --------------------------------------------------------------

struct dbf_case {
    const char* name;
    input bytes;
    std::string err;  // every message of the pass
};

const std::vector<dbf_case> DBF_CASES = {
    // Header length 0xFC61 announces some two thousand descriptors; the file
    // ends before the first. The refused table kept its descriptor open.
    {"descriptor_cut_keeps_no_descriptor",
     {0x03, 0x7e, 0x0c, 0x0c, 0x02, 0x04, 0x00, 0x00, 0x61, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc,
      0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x2a, 0x20, 0x20, 0x20},
     "DBF: Error reading field!\n"},
};

TEST(FuzzRegression, DbfReaderEndsCleanly)
{
    for (const dbf_case& c : DBF_CASES) {
        SCOPED_TRACE(c.name);
        const fixture::message_capture messages;
        dbf_fuzzer_one_input(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.err, messages.text());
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
        const fixture::message_capture messages;
        const int free_before = fuzz::lowest_free_descriptor();
        EXPECT_EQ(c.status, fuzz::run_command_input(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(c.err, messages.text());
        EXPECT_EQ(free_before, fuzz::lowest_free_descriptor()) << "a descriptor was left open";
        // The same input under --modern: another writer, the same readers.
        const int modern = fuzz::run_command_input(c.bytes.data(), c.bytes.size(), true);
        EXPECT_TRUE(modern >= 0 && modern <= 5) << modern;
        EXPECT_EQ(free_before, fuzz::lowest_free_descriptor()) << "a descriptor was left open under --modern";
    }
}

}  // namespace

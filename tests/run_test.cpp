// What the run does with the world around it: a reader that goes away.
#include <gtest/gtest.h>

#include "command_runner.h"
#include "fixture_builder.h"

namespace {

// A reader that closes the pipe early (a client whose server dropped it)
// ends the run with the write-error message and status 5, in both outputs,
// never by a signal.
TEST(RunOutput, AReaderThatGoesAwayEndsWithStatus5)
{
    fixture::scratch_dir dir;
    // Far more text than the pipe and the output buffer hold.
    const fixture::shp_layout shapes = fixture::points(20000, [](std::size_t i) {
        return fixture::xy{double(i) / 3.0, -double(i) / 7.0};
    });
    dir.write_set("many", shapes, std::nullopt);
    for (const char* mode : {"", "--modern"}) {
        const std::string line = std::string("'") + VARLOFEED_BINARY + "' " + mode +
                                 " -D many 2>err | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\"; cat err";
        const fixture::command_result run = fixture::run_program("/bin/bash", {"bash", "-c", line}, dir.path());
        EXPECT_EQ("5\n", run.out.substr(0, 2)) << mode << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Couldn't write the output: Error 32: Broken pipe\n")) << run.out;
    }
}

}  // namespace

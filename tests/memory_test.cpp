// Records are streamed: the converter's peak memory must not grow with the
// number of records.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "command_runner.h"
#include "fixture_builder.h"

namespace {

// The converter's peak resident memory in KB on a set of `count` points;
// -1, after a failure of the calling test, when no figure came back.
long peak_kb(std::uint32_t count)
{
    const fixture::scratch_dir dir;
    dir.write_point_set("pts", count);
    // Run from the small peak_rss process: a child inherits its parent's
    // peak across exec, and this test process's peak is its own.
    const fixture::scratch_dir report;
    const std::string kb = (report.path() / "kb").string();
    const auto result =
        fixture::run_program(PEAK_RSS_BINARY, {"peak_rss", kb, VARLOFEED_BINARY, "-o", "/dev/null", "pts"}, dir.path());
    EXPECT_EQ(0, result.status) << result.err;
    const std::string text = fixture::read_text(kb);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value <= 0) {
        ADD_FAILURE() << "no peak memory figure for " << count << " records: '" << text << "'";
        return -1;
    }
    return value;
}

}  // namespace

TEST(Memory, PeakDoesNotGrowWithTheNumberOfRecords)
{
    // The sanitizers' allocator keeps freed blocks in quarantine; keep it
    // small in the child so that it measures the converter, not the cache.
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=1:thread_local_quarantine_size_kb=64", 1);
    const long small = peak_kb(10'000);
    const long large = peak_kb(1'000'000);
    ::unsetenv("ASAN_OPTIONS");
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large, small + 2048) << "10 thousand records: " << small << " KB, 1 million: " << large << " KB";
    RecordProperty("peak_kb_10k", std::to_string(small));
    RecordProperty("peak_kb_1m", std::to_string(large));
}

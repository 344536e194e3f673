// Records are streamed: the converter's peak memory must not grow with the
// number of records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "command_runner.h"
#include "fixture_builder.h"

namespace {

// Writes a points set of `count` records with one numeric field, straight
// to disk (the builder would hold a million shapes in memory).
void write_points(const fixture::scratch_dir& dir, std::uint32_t count)
{
    constexpr std::size_t record = 8 + 20;
    fixture::bytes shp = fixture::main_header(1, 100 + std::int64_t{count} * record);
    fixture::bytes shx = fixture::main_header(1, 100 + std::int64_t{count} * 8);
    shp.reserve(100 + std::size_t{count} * record);
    shx.reserve(100 + std::size_t{count} * 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = shp.size();
        fixture::put_be32(shx, shx.size(), static_cast<std::uint32_t>(at / 2));
        fixture::put_be32(shx, shx.size(), 10);
        fixture::put_be32(shp, at, i + 1);
        fixture::put_be32(shp, at + 4, 10);
        fixture::put_le32(shp, at + 8, 1);
        fixture::put_le_double(shp, at + 12, i * 0.5);
        fixture::put_le_double(shp, at + 20, -1.0 * i);
    }
    fixture::dbf_layout table;
    table.fields = {{"N", 'N', 8, 0}};
    table.record_count = count;
    fixture::bytes dbf = fixture::dbf_bytes(table);
    dbf.pop_back();  // the end marker goes after the rows
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string row = std::to_string(i);
        row = " " + std::string(8 - row.size(), ' ') + row;
        for (const char c : row) dbf.push_back(static_cast<std::byte>(c));
    }
    dbf.push_back(std::byte{0x1A});
    dir.write("pts.shp", shp);
    dir.write("pts.shx", shx);
    dir.write("pts.dbf", dbf);
}

long peak_kb(std::uint32_t count)
{
    const fixture::scratch_dir dir;
    write_points(dir, count);
    // Run from the small peak_rss process: a child inherits its parent's
    // peak across exec, and this test process holds the whole set.
    const fixture::scratch_dir report;
    const std::string kb = (report.path() / "kb").string();
    const auto result =
        fixture::run_program(PEAK_RSS_BINARY, {"peak_rss", kb, VARLOFEED_BINARY, "-o", "/dev/null", "pts"}, dir.path());
    EXPECT_EQ(0, result.status) << result.err;
    return std::stol("0" + fixture::read_text(kb));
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
    EXPECT_LT(large, small + 2048) << "10 thousand records: " << small << " KB, 1 million: " << large << " KB";
    RecordProperty("peak_kb_10k", std::to_string(small));
    RecordProperty("peak_kb_1m", std::to_string(large));
}

// Sets far larger than 2 GiB, made as sparse files so they cost no disk:
// every offset must be 64-bit and every stored word count unsigned.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "command_runner.h"
#include "fixture_builder.h"

namespace {

// Writes `bytes` at `offset` of `path`, creating it; false when the
// filesystem refuses (no sparse files, no room).
bool write_at(const std::filesystem::path& path, std::int64_t offset, const fixture::bytes& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    ::close(fd);
    return wrote == static_cast<ssize_t>(bytes.size());
}

fixture::bytes be32(std::uint32_t v)
{
    fixture::bytes b;
    fixture::put_be32(b, 0, v);
    return b;
}

}  // namespace

// Rows past 2 GiB in the table, shapes past 4 GiB in the shape file (so
// their index words have the top bit set): a query picks the far rows,
// and their shapes come back through the index.
TEST(LargeFiles, RecordsPast2GiBAndIndexWordsPast2To31)
{
    const fixture::scratch_dir dir;
    constexpr std::int64_t GiB = 1LL << 30;

    // Table: eight C(255) fields, 2041-byte records, enough of them to pass
    // 2 GiB. The rows in the hole read as NUL bytes: empty texts.
    fixture::dbf_layout table;
    for (int i = 0; i < 8; ++i) table.fields.push_back({"F" + std::to_string(i), 'C', 255, 0});
    table.fields[0].name = "NAME";
    const std::int64_t record_size = 1 + 8 * 255;
    const std::int64_t rows = 2 * GiB / record_size + 3;
    table.record_count = static_cast<std::uint32_t>(rows);
    const fixture::bytes header = fixture::dbf_bytes(table);  // no rows: header and end marker
    const std::int64_t header_length = 32 + 8 * 32 + 1;
    ASSERT_TRUE(write_at(dir.path() / "big.dbf", 0, fixture::cut(header, static_cast<std::size_t>(header_length))));
    fixture::dbf_layout far_rows = table;
    far_rows.rows = {{"far", "one"}, {"FAR", "two"}};
    const fixture::bytes far_bytes = fixture::dbf_bytes(far_rows);
    const fixture::bytes far_records(far_bytes.begin() + header_length, far_bytes.end());  // two rows + 0x1A
    const std::int64_t first_far = rows - 2;
    if (!write_at(dir.path() / "big.dbf", header_length + first_far * record_size, far_records)) {
        GTEST_SKIP() << "the filesystem refuses a sparse file past 2 GiB";
    }

    // Shapes: the two far points at 4.5 GiB; the index holds an entry per
    // row, zero (never read) but for the last two.
    const fixture::shp_layout points =
        fixture::shapes_of(1, {fixture::point_at(1.25, -2.5), fixture::point_at(3e6, 4.000001)});
    const fixture::bytes shp = fixture::shp_bytes(points);
    const std::int64_t far_offset = 4 * GiB + GiB / 2;
    ASSERT_TRUE(write_at(dir.path() / "big.shp", 0, fixture::cut(shp, 100)));
    const fixture::bytes records(shp.begin() + 100, shp.end());
    ASSERT_TRUE(write_at(dir.path() / "big.shp", far_offset, records));
    ASSERT_TRUE(write_at(dir.path() / "big.shx", 0, fixture::cut(fixture::shx_bytes(points), 100)));
    const std::int64_t record_bytes = static_cast<std::int64_t>(records.size()) / 2;
    for (int i = 0; i < 2; ++i) {
        fixture::bytes entry = be32(static_cast<std::uint32_t>((far_offset + i * record_bytes) / 2));
        const fixture::bytes length = be32(static_cast<std::uint32_t>((record_bytes - 8) / 2));
        entry.insert(entry.end(), length.begin(), length.end());
        ASSERT_TRUE(write_at(dir.path() / "big.shx", 100 + (first_far + i) * 8, entry));
    }

    const auto result = fixture::run_varlofeed({"-s", "-q", "name=far", "big"}, dir.path());
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0, result.status);
    const std::string pad(252, ' ');
    EXPECT_EQ("INSERT INTO `big` VALUES (NULL, 'far', 'one', ' ', ' ', ' ', ' ', ' ', ' ', "
              "GEOMFROMTEXT('POINT(1.250000 -2.500000)')\n);\n"
              "INSERT INTO `big` VALUES (NULL, 'FAR', 'two', ' ', ' ', ' ', ' ', ' ', ' ', "
              "GEOMFROMTEXT('POINT(3000000.000000 4.000001)')\n);\n",
              result.out);
}

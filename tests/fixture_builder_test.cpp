// Every other test trusts these bytes, so they are checked against values
// worked out by hand, not against the builder's own arithmetic.
#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using fixture::bytes;

bytes hex(std::initializer_list<int> values) {
    bytes out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

bytes ascii(std::string_view s) {
    bytes out;
    for (char c : s) out.push_back(static_cast<std::byte>(c));
    return out;
}

bytes zeros(std::size_t n) { return bytes(n, std::byte{0}); }

bytes join(std::initializer_list<bytes> pieces) {
    bytes out;
    for (const bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes slice(const bytes& b, std::size_t at, std::size_t n) {
    if (at + n > b.size()) return {};
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// IEEE 754 little-endian patterns of small whole numbers.
const bytes D0 = zeros(8);
const bytes D1 = hex({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
const bytes D2 = hex({0, 0, 0, 0, 0, 0, 0x00, 0x40});
const bytes D3 = hex({0, 0, 0, 0, 0, 0, 0x08, 0x40});
const bytes D4 = hex({0, 0, 0, 0, 0, 0, 0x10, 0x40});

TEST(FixtureBuilder, DbfHeaderDescriptorsAndRecordsAreByteExact) {
    fixture::dbf_layout set;
    set.fields = {{"NAME", 'C', 5, 0}, {"AMOUNT_TOTAL", 'N', 8, 2}};
    set.rows = {{"ab", "3.5"}, {"abcdefg"}};   // second: cut to 5, missing text blank
    set.deleted = {' ', '*'};

    const bytes expected = join({
        hex({0x03, 126, 12, 12}),     // version, last update YY MM DD
        hex({2, 0, 0, 0}),            // record count
        hex({97, 0}),                 // header length 32 + 2 * 32 + 1
        hex({14, 0}),                 // record length 1 + 5 + 8
        zeros(20),
        ascii("NAME"), zeros(7), ascii("C"), zeros(4), hex({5, 0}), zeros(14),
        ascii("AMOUNT_TOTA"), ascii("N"), zeros(4), hex({8, 2}), zeros(14),
        hex({0x0D}),
        ascii(" ab        3.5"),
        ascii("*abcde        "),
        hex({0x1A}),
    });
    EXPECT_EQ(fixture::dbf_bytes(set), expected);
}

TEST(FixtureBuilder, PointShpAndShxAreByteExact) {
    fixture::shp_layout set;
    set.shape_type = 1;
    set.shapes = {fixture::shape_of(1, {}, {{1.0, 2.0}}), fixture::shape_of(1, {}, {{3.0, 4.0}})};

    const bytes shp = fixture::shp_bytes(set);
    ASSERT_EQ(shp.size(), 156u);   // 100 + 2 * (8 + 20)
    const bytes header_tail = join({hex({0xE8, 0x03, 0, 0}), hex({1, 0, 0, 0}),  // version, type
                                    D1, D2, D3, D4, D0, D0, D0, D0});
    EXPECT_EQ(slice(shp, 0, 28), join({hex({0, 0, 0x27, 0x0A}), zeros(20), hex({0, 0, 0, 78})}));
    EXPECT_EQ(slice(shp, 28, 72), header_tail);
    EXPECT_EQ(slice(shp, 100, 28), join({hex({0, 0, 0, 1, 0, 0, 0, 10, 1, 0, 0, 0}), D1, D2}));
    EXPECT_EQ(slice(shp, 128, 28), join({hex({0, 0, 0, 2, 0, 0, 0, 10, 1, 0, 0, 0}), D3, D4}));

    const bytes expected_shx = join({
        hex({0, 0, 0x27, 0x0A}), zeros(20), hex({0, 0, 0, 58}),   // (100 + 2 * 8) / 2
        header_tail,
        hex({0, 0, 0, 0x32, 0, 0, 0, 0x0A}),
        hex({0, 0, 0, 0x40, 0, 0, 0, 0x0A}),
    });
    EXPECT_EQ(fixture::shx_bytes(set), expected_shx);
}

TEST(FixtureBuilder, PolygonWithTwoPartsLaysOutCountsAndPartStarts) {
    fixture::shp_layout set;
    set.shape_type = 5;
    set.shapes = {fixture::shape_of(5, {0, 4}, {{0, 0}, {0, 4}, {4, 4}, {0, 0}, {1, 1}, {1, 2}, {2, 1}, {1, 1}})};

    const bytes shp = fixture::shp_bytes(set);
    ASSERT_EQ(shp.size(), 288u);   // 100 + 8 + 44 + 4 * 2 + 16 * 8
    EXPECT_EQ(slice(shp, 24, 4), hex({0, 0, 0, 144}));
    EXPECT_EQ(slice(shp, 100, 8), hex({0, 0, 0, 1, 0, 0, 0, 90}));
    EXPECT_EQ(slice(shp, 108, 4), hex({5, 0, 0, 0}));
    EXPECT_EQ(slice(shp, 112, 32), join({D0, D0, D4, D4}));
    EXPECT_EQ(slice(shp, 144, 16), hex({2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(slice(shp, 160, 16), join({D0, D0}));
    EXPECT_EQ(slice(shp, 272, 16), join({D1, D1}));
}

TEST(FixtureBuilder, ContentLengthFollowsTheShapeType) {
    // Two points in one part, so each optional array shows in the size.
    struct row {
        std::int32_t type;
        std::size_t content_bytes;
    };
    const row rows[] = {
        {0, 4},      // NULL: the type alone
        {1, 20},     // POINT: x y
        {11, 36},    // POINTZ: x y z m
        {21, 28},    // POINTM: x y m
        {8, 72},     // MULTIPOINT: box, N, 2 points
        {18, 136},   // MULTIPOINTZ: + z range and 2 z, m range and 2 m
        {28, 104},   // MULTIPOINTM: + m range and 2 m
        {3, 80},     // POLYLINE: box, P, N, 1 part start, 2 points
        {15, 144},   // POLYGONZ
        {23, 112},   // POLYLINEM
        {31, 148},   // MULTIPATCH: also 1 part type
        {99, 4},     // unknown code: the type alone
    };
    for (const row& r : rows) {
        const bytes content = fixture::shape_content(fixture::shape_of(r.type, {0}, {{1, 2}, {3, 4}}));
        EXPECT_EQ(content.size(), r.content_bytes) << "type " << r.type;
        EXPECT_EQ(slice(content, 0, 4), hex({r.type, 0, 0, 0})) << "type " << r.type;
    }
}

TEST(FixtureBuilder, KnobsReplaceOnlyTheStoredWord) {
    fixture::shp_layout set;
    set.shape_type = 3;
    fixture::shape line = fixture::shape_of(3, {0}, {{1, 2}, {3, 4}});
    line.record_number = 7;
    line.content_words = 1000;
    line.part_count = 9;
    line.point_count = -1;
    fixture::shape raw = fixture::shape_of(1, {}, {});
    raw.raw_content = hex({1, 0, 0, 0, 0xAA, 0xBB});
    set.shapes = {line, raw};
    const bytes shp = fixture::shp_bytes(set);
    ASSERT_EQ(shp.size(), 100u + 8 + 80 + 8 + 6);   // the written content is unchanged
    EXPECT_EQ(slice(shp, 100, 8), hex({0, 0, 0, 7, 0, 0, 0x03, 0xE8}));
    EXPECT_EQ(slice(shp, 144, 8), hex({9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(slice(shp, 188, 14), hex({0, 0, 0, 2, 0, 0, 0, 3, 1, 0, 0, 0, 0xAA, 0xBB}));

    // The index repeats the stored length but points at where records really are.
    EXPECT_EQ(slice(fixture::shx_bytes(set), 100, 16),
              hex({0, 0, 0, 50, 0, 0, 0x03, 0xE8, 0, 0, 0, 94, 0, 0, 0, 3}));

    fixture::dbf_layout table;
    table.fields = {{"A", 'L', 0, 0}};
    table.rows = {{"T"}};
    table.header_length = 0x1234;
    table.record_length = 0x0102;
    table.record_count = 5;
    table.end_marker = false;
    const bytes dbf = fixture::dbf_bytes(table);
    EXPECT_EQ(slice(dbf, 4, 8), hex({5, 0, 0, 0, 0x34, 0x12, 0x02, 0x01}));
    EXPECT_EQ(dbf.size(), 32u + 32 + 1 + 2);   // L is one byte whatever its length; no 0x1A
}

TEST(FixtureBuilder, ScratchDirHoldsTheSetAndIsRemovedWithItsOwner) {
    std::filesystem::path dir;
    {
        const fixture::scratch_dir scratch;
        dir = scratch.path();
        ASSERT_TRUE(std::filesystem::is_directory(dir));
        EXPECT_TRUE(std::filesystem::is_empty(dir));

        fixture::shp_layout shapes;
        shapes.shapes = {fixture::shape_of(1, {}, {{1, 2}})};
        fixture::dbf_layout table;
        table.fields = {{"NAME", 'C', 3, 0}};
        table.rows = {{"x"}};
        const std::filesystem::path base = scratch.write_set("roads", shapes, table);

        EXPECT_EQ(base, dir / "roads");
        EXPECT_EQ(fixture::read_file(dir / "roads.shp"), fixture::shp_bytes(shapes));
        EXPECT_EQ(fixture::read_file(dir / "roads.shx"), fixture::shx_bytes(shapes));
        EXPECT_EQ(fixture::read_file(dir / "roads.dbf"), fixture::dbf_bytes(table));

        scratch.write_set("bare", std::nullopt, table);
        EXPECT_FALSE(std::filesystem::exists(dir / "bare.shp"));
        EXPECT_FALSE(std::filesystem::exists(dir / "bare.shx"));

        const fixture::scratch_dir other;
        EXPECT_NE(other.path(), dir);
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace

// The set written a record at a time is the set of the layouts, past the
// point where numbered_rows widens its field too.
TEST(FixtureBuilder, PointSetWrittenARecordAtATimeEqualsItsLayouts)
{
    const fixture::scratch_dir scratch;
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{12345}}) {
        SCOPED_TRACE(count);
        const auto place = [](std::size_t k) { return fixture::xy{k * 0.5, 7.0 - double(k)}; };
        scratch.write_point_set("streamed", count, place);
        const fixture::shp_layout shapes = fixture::points(count, place);
        EXPECT_EQ(fixture::read_file(scratch.path() / "streamed.shp"), fixture::shp_bytes(shapes));
        EXPECT_EQ(fixture::read_file(scratch.path() / "streamed.shx"), fixture::shx_bytes(shapes));
        EXPECT_EQ(fixture::read_file(scratch.path() / "streamed.dbf"),
                  fixture::dbf_bytes(fixture::numbered_rows(count)));
    }
}

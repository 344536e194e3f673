/*
 * Tests two text writers that append to a caller's string: wkt_write, which prints points, lines
 * and polygons with six fixed decimals and other types as their name with "(...)", and
 * wkt_write_exact, which prints shortest round-trip numbers and turns every empty or null shape
 * into GEOMETRYCOLLECTION EMPTY. Helpers build each geometry in memory with geometry_init and then
 * fill its variant body, and geometry_owner frees it when the test ends. Each test compares the
 * appended text with a literal, or parses it back and compares bits.
 */
#include "wkt.h"

#include <gtest/gtest.h>

#include "owners.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <memory>
#include <string>
#include <vector>

using namespace rirezeda;

namespace {

using fixture::geometry_owner;

// Relies on geometry_init giving a POINT a geometry_point body, since std::get throws
// std::bad_variant_access on any other alternative.
geometry_owner point_at(double x, double y) {
    geometry_owner g(geometry_init(GEOMETRY_POINT));
    std::get<geometry_point>(g->body).point = {x, y};
    return g;
}

geometry_owner line(std::vector<point> points) {
    geometry_owner g(geometry_init(GEOMETRY_LINESTRING));
    std::get<geometry_linestring>(g->body).points = std::move(points);
    return g;
}

// Each inner vector becomes one ring, in order, and nothing checks closure or length, so open,
// one-point and empty rings can be built, as the tables below need.
geometry_owner polygon(std::vector<std::vector<point>> rings) {
    geometry_owner g(geometry_init(GEOMETRY_POLYGON));
    for (auto& points : rings) {
        linearring ring;
        ring.points = std::move(points);
        std::get<geometry_polygon>(g->body).linearrings.push_back(std::move(ring));
    }
    return g;
}

geometry_owner multipoint(std::vector<point> points) {
    geometry_owner g(geometry_init(GEOMETRY_MULTIPOINT));
    std::get<geometry_multipoint>(g->body).points = std::move(points);
    return g;
}

// Records a test failure if the writer returns false, and still returns whatever text was appended
// to a fresh string.
std::string wkt(const geometry_owner& g) {
    std::string out;
    EXPECT_TRUE(wkt_write(g.get(), out));
    return out;
}

// Used to check how non-finite coordinates are spelled, as INF and NAN with their signs.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(WktWrite, WritesEachTypeWithItsSeparators) {
    struct row {
        geometry_owner g;
        const char* text;
    };
    const row rows[] = {
        {point_at(1.5, -2), "POINT(1.500000 -2.000000)"},
        // Points are separated by a comma and two spaces.
        {line({{0, 0}, {1, 0}, {1, 1}}), "LINESTRING(0.000000 0.000000,  1.000000 0.000000,  1.000000 1.000000)"},
        {line({{3, 4}}), "LINESTRING(3.000000 4.000000)"},
        {line({}), "LINESTRING()"},
        // Rings by a comma and one space.
        {polygon({{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}),
         "POLYGON((0.000000 0.000000,  4.000000 0.000000,  4.000000 4.000000,  0.000000 0.000000), "
         "(1.000000 1.000000,  2.000000 1.000000,  2.000000 2.000000,  1.000000 1.000000))"},
        {polygon({{{0, 0}, {1, 0}, {0, 1}, {0, 0}}}),
         "POLYGON((0.000000 0.000000,  1.000000 0.000000,  0.000000 1.000000,  0.000000 0.000000))"},
        {polygon({}), "POLYGON()"},
        {polygon({{}}), "POLYGON(())"},
        {polygon({{}, {{1, 2}}}), "POLYGON((), (1.000000 2.000000))"},
        // Types written without coordinates, whatever they hold.
        {geometry_owner(geometry_init(GEOMETRY_NULL)), "NULL(...)"},
        {multipoint({{1, 2}, {3, 4}}), "MULTIPOINT(...)"},
        {geometry_owner(geometry_init(GEOMETRY_MULTIPOLYGON)), "MULTIPOLYGON(...)"},
    };
    // Each row holds its own owner, so every geometry is freed when the rows array goes out of
    // scope at the end of the test.
    for (const row& r : rows) {
        EXPECT_EQ(r.text, wkt(r.g));
    }
}

TEST(WktWrite, CoordinatesHaveSixRoundedDecimals) {
    struct row {
        double x;
        double y;
        const char* text;
    };
    const row rows[] = {
        {0.0000004, -0.0000004, "POINT(0.000000 -0.000000)"},  // the sign survives rounding
        {2.5000006, 12.25, "POINT(2.500001 12.250000)"},
        {-0.0, 0.0000015, "POINT(-0.000000 0.000002)"},
        {0.0000005, 0.0000025, "POINT(0.000000 0.000003)"},  // both just below and above the tie in binary
        {0.0078125, 0.0234375, "POINT(0.007812 0.023438)"},  // exact ties go to even
        {-1234567.123456789, 1e15, "POINT(-1234567.123457 1000000000000000.000000)"},
        {INF, -INF, "POINT(INF -INF)"},
        {NaN, -NaN, "POINT(NAN -NAN)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.text, wkt(point_at(r.x, r.y)));
    }
}

// A null geometry returns true and leaves the string as it was, and later calls append after the
// existing text with no separator.
TEST(WktWrite, AppendsAndWritesNothingForNoGeometry) {
    std::string out = "GEOMFROMTEXT('";
    EXPECT_TRUE(wkt_write(nullptr, out));
    EXPECT_EQ("GEOMFROMTEXT('", out);
    EXPECT_TRUE(wkt_write(point_at(1, 2).get(), out));
    EXPECT_TRUE(wkt_write(point_at(3, 4).get(), out));
    EXPECT_EQ("GEOMFROMTEXT('POINT(1.000000 2.000000)POINT(3.000000 4.000000)", out);
}

// Checks that a 5000-point line writes each point exactly as a lone point would, so every
// coordinate of a long list goes through the same formatting.
TEST(WktWrite, LongLinesMatchPointByPointText) {
    std::vector<point> points;
    std::string expected = "LINESTRING(";
    for (int i = 0; i < 5000; ++i) {
        const double x = i * 1.25 - 3000;
        const double y = -i / 7.0;
        points.push_back({x, y});
        std::string one;
        wkt_write(point_at(x, y).get(), one);
        // For "POINT(1.000000 2.000000)", 24 characters, substr(6, 17) keeps "1.000000 2.000000":
        // six characters for "POINT(" and one for the closing parenthesis.
        expected += one.substr(6, one.size() - 7);  // strip "POINT(" and ")"
        // Two-space comma between points, and the closing parenthesis only after the last one.
        expected += i + 1 < 5000 ? ",  " : ")";
    }
    EXPECT_EQ(expected, wkt(line(points)));
}

// ---- the exact form ----------------------------------------------------------

namespace {

std::string exact(const geometry_owner& g) {
    std::string out;
    EXPECT_TRUE(wkt_write_exact(g.get(), out));
    return out;
}

linearring ring_of(std::vector<point> points) {
    linearring ring;
    ring.points = std::move(points);
    return ring;
}

// Each inner vector brace-initializes the first member of one linestring, in order.
geometry_owner multiline(std::vector<std::vector<point>> lines) {
    geometry_owner g(geometry_init(GEOMETRY_MULTILINESTRING));
    for (auto& points : lines) {
        std::get<geometry_multilinestring>(g->body).linestrings.push_back({std::move(points)});
    }
    return g;
}

// emplace_back adds a default polygon that is then filled ring by ring through the returned
// reference.
geometry_owner multipolygon(std::vector<std::vector<std::vector<point>>> polygons) {
    geometry_owner g(geometry_init(GEOMETRY_MULTIPOLYGON));
    for (auto& rings : polygons) {
        geometry_polygon& polygon = std::get<geometry_multipolygon>(g->body).polygons.emplace_back();
        for (auto& points : rings) {
            polygon.linearrings.push_back(ring_of(std::move(points)));
        }
    }
    return g;
}

}  // namespace

// Numbers come out as their shortest round-trip form, so 1.5 stays 1.5, -0.0 keeps its sign as -0,
// and large or tiny values switch to exponent form like 1e+21.
TEST(WktWriteExact, WritesEachTypeInTheFormServersRead) {
    struct row {
        geometry_owner g;
        const char* text;
    };
    const row rows[] = {
        {point_at(1.5, -2), "POINT(1.5 -2)"},
        {point_at(0.1, -0.0), "POINT(0.1 -0)"},
        {point_at(1e21, 5e-324), "POINT(1e+21 5e-324)"},
        {point_at(-123.456789012345678, 45.1), "POINT(-123.45678901234568 45.1)"},
        {line({{0, 0}, {1, 0}, {1, 1}}), "LINESTRING(0 0, 1 0, 1 1)"},
        // Multipoints without inner parentheses.
        {multipoint({{1, 2}, {3, 4}}), "MULTIPOINT(1 2, 3 4)"},
        {multipoint({{1, 2}}), "MULTIPOINT(1 2)"},
        {multiline({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 2}}}), "MULTILINESTRING((0 0, 1 1), (2 2, 3 3, 4 2))"},
        {polygon({{{0, 0}, {0, 4}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}),
         "POLYGON((0 0, 0 4, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))"},
        {multipolygon({{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}},
                       {{{5, 5}, {5, 9}, {9, 9}, {5, 5}}, {{6, 6}, {7, 6}, {7, 7}, {6, 6}}}}),
         "MULTIPOLYGON(((0 0, 0 1, 1 1, 0 0)), ((5 5, 5 9, 9 9, 5 5), (6 6, 7 6, 7 7, 6 6)))"},
        // Nothing to store: the empty collection that a NOT NULL column takes.
        {geometry_owner(geometry_init(GEOMETRY_NULL)), "GEOMETRYCOLLECTION EMPTY"},
        {line({}), "GEOMETRYCOLLECTION EMPTY"},
        {polygon({}), "GEOMETRYCOLLECTION EMPTY"},
        {multipoint({}), "GEOMETRYCOLLECTION EMPTY"},
        {geometry_owner(geometry_init(GEOMETRY_MULTIPOLYGON)), "GEOMETRYCOLLECTION EMPTY"},
        {geometry_owner(geometry_init(GEOMETRY_GEOMETRYCOLLECTION)), "GEOMETRYCOLLECTION EMPTY"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.text, exact(r.g));
    }
    // The exact writer also appends and writes nothing for null, so a prefix survives both calls
    // unchanged.
    std::string out = "ST_GeomFromText('";
    EXPECT_TRUE(wkt_write_exact(nullptr, out));
    EXPECT_TRUE(wkt_write_exact(point_at(1, 2).get(), out));
    EXPECT_EQ("ST_GeomFromText('POINT(1 2)", out);
}

// Every coordinate written reads back with std::from_chars as the same
// double, bit for bit: edge values and random bit patterns, in a point and
// in a long point list.
TEST(WktWriteExact, EveryCoordinateReadsBackBitForBit) {
    std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 1.0 / 3, -180.0, 180.0, 90.0, -90.0, 123456789.123456789,
        9007199254740992.0, 9007199254740993.0, 9007199254740991.0, 1e23, 8.41e21, 5e-324, -5e-324,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::epsilon(), 2.2250738585072009e-308, 1.7976931348623157e308, 0.000001,
        1e-7, 123456.7890123, 4.35, 2.675, 5e-7, 1e16, 1e15 + 0.3,
    };
    // A fixed seed makes the run repeatable. Raw bit patterns are kept only when finite, so no NaN
    // or infinity enters the bit-for-bit check.
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 200000; ++i) {
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) {
            values.push_back(d);
        }
        // Coordinates as shapefiles hold them: degrees and metres.
        values.push_back(std::uniform_real_distribution<double>(-180, 180)(random));
        values.push_back(std::uniform_real_distribution<double>(-1e7, 1e7)(random));
    }
    std::vector<point> points;
    // Each pair of values is added twice with x and y swapped, so every value is read back in both
    // positions. An odd last value is dropped.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        points.push_back({values[i], values[i + 1]});
        points.push_back({values[i + 1], values[i]});
    }
    const std::string text = exact(multipoint(points));
    // rfind from position 0 checks for the prefix, and 11 is the length of "MULTIPOINT(", so the
    // cursor starts at the first number.
    ASSERT_EQ(0u, text.rfind("MULTIPOINT(", 0));
    const char* cursor = text.data() + 11;
    const char* const end = text.data() + text.size();
    const auto read = [&](double& value) {
        const auto [next, error] = std::from_chars(cursor, end, value);
        ASSERT_EQ(std::errc{}, error) << std::string(cursor, std::min<std::size_t>(40, end - cursor));
        cursor = next;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = 1;
        double y = 1;
        read(x);
        ASSERT_EQ(' ', *cursor++);
        read(y);
        // Bits are compared rather than values, so -0 against 0, and any one-ulp drift, fail here.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(points[i].x), std::bit_cast<std::uint64_t>(x)) << i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(points[i].y), std::bit_cast<std::uint64_t>(y)) << i;
        // ", " must follow every point but the last, which takes ")". Reaching end afterwards
        // shows that nothing trails the list.
        ASSERT_EQ(i + 1 < points.size() ? ", " : ")", std::string(cursor, i + 1 < points.size() ? 2 : 1));
        cursor += i + 1 < points.size() ? 2 : 1;
    }
    EXPECT_EQ(end, cursor);
    // A point alone writes the same numbers.
    for (std::size_t i = 0; i < 64; ++i) {
        std::array<char, 64> x;
        std::array<char, 64> y;
        const char* x_end = std::to_chars(x.data(), x.data() + x.size(), values[i]).ptr;
        const char* y_end = std::to_chars(y.data(), y.data() + y.size(), values[i + 1]).ptr;
        std::string expected = "POINT(";
        expected.append(x.data(), static_cast<std::size_t>(x_end - x.data()));
        expected += ' ';
        expected.append(y.data(), static_cast<std::size_t>(y_end - y.data()));
        expected += ')';
        EXPECT_EQ(expected, exact(point_at(values[i], values[i + 1])));
    }
}

/*
 * Tests the .shp reader: opening and its failures, decoding each shape type, the exact messages
 * for cut and corrupt records, and seeking with and without a .shx index. With
 * SHAPEFILE_ALL_SHAPES it also checks that every shape type reads into geometry written as WKT,
 * with warnings for each record. Files are built from layouts in scratch directories and sometimes
 * patched on disk with pwrite after opening. open_shp and read_next capture the messages each call
 * writes, and read_next also captures standard output. Each test then checks position, failed,
 * at_end and the file fields to pin down where reading goes on after each step.
 */
#include "shp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "message_capture.h"
#include "owners.h"
#include "wkt.h"

using namespace rirezeda;

namespace {

using fixture::joined;
using fixture::point_at;
using fixture::shape_of;

// The reader is kept even when opening fails, so tests can inspect filename, fd and header after
// the failure.
struct opened {
    shp_owner reader;
    int result;
    std::string err;
};

// The default flags 3 reach shp_init unchanged; ShpDump shows them back as "flags: 3".
opened open_shp(const std::filesystem::path& path, char mode = 'r', std::uint32_t flags = 3) {
    shp_owner reader(shp_init(flags));
    // The capture starts before shp_open, so every message the open writes lands in err.
    const fixture::message_capture messages;
    const int result = shp_open(reader.get(), path.c_str(), mode);
    return {std::move(reader), result, messages.text()};
}

shx_owner open_shx(const std::filesystem::path& path) {
    // A failed open is reported as a test failure, but the owner is still returned so the test can
    // go on.
    shx_owner index(shx_init(0));
    EXPECT_GE(shx_open(index.get(), path.c_str(), 'r'), 0) << path;
    return index;
}

struct read_result {
    geometry_owner g;
    std::string err;
    std::string out;
};

read_result read_next(shp* reader) {
    // Standard output is captured for the read alone, so out shows anything shp_read_next printed
    // there, which the tests expect to be nothing.
    testing::internal::CaptureStdout();
    const fixture::message_capture messages;
    geometry_owner g(shp_read_next(reader));
    std::string err = messages.text();
    return {std::move(g), std::move(err), testing::internal::GetCapturedStdout()};
}

// Seeks and returns what the seek printed on standard error.
std::string seek(shp* reader, std::int32_t n) {
    const fixture::message_capture messages;
    // A seek that succeeds returns its target; a mismatch is a test failure, but the messages are
    // returned either way.
    EXPECT_EQ(n, shp_record_seek(reader, n));
    return messages.text();
}

// The x of the point read next, or NaN when the read yields none.
double next_x(shp* reader) {
    const read_result r = read_next(reader);
    EXPECT_EQ("", r.err);
    // NaN never compares equal, so callers test for "no point" with std::isnan rather than by
    // value.
    if (!r.g || r.g->type != GEOMETRY_POINT) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::get<geometry_point>(r.g->body).point.x;
}

const std::vector<point>& points_of(const geometry& g) {
    // Only line strings and multipoints are handled; any other body makes std::get throw.
    if (const auto* line = std::get_if<geometry_linestring>(&g.body)) {
        return line->points;
    }
    return std::get<geometry_multipoint>(g.body).points;
}

bool same(const std::vector<point>& got, const std::vector<fixture::xy>& expected) {
    if (got.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Exact comparison of doubles is meant: coordinates written by the fixture must come back
        // unchanged.
        if (got[i].x != expected[i].x || got[i].y != expected[i].y) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(ShpReadNext, DecodesTheDrawnShapes) {
    // The outer square spans 4 by 4, area 16; the hole spans 1 by 1, area 1; the far ring is a
    // right triangle with legs of 3, area 4.5.
    const std::vector<fixture::xy> outer_clockwise = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};
    const std::vector<fixture::xy> hole_counter = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    const std::vector<fixture::xy> far_clockwise = {{10, 10}, {10, 13}, {13, 10}, {10, 10}};
    std::vector<fixture::xy> with_hole = outer_clockwise;
    with_hole.insert(with_hole.end(), hole_counter.begin(), hole_counter.end());
    std::vector<fixture::xy> two_outer = outer_clockwise;
    two_outer.insert(two_outer.end(), far_clockwise.begin(), far_clockwise.end());
    // With parts {0, 3}, the first part holds points 0 to 2 and the second holds points 3 and 4.
    const std::vector<fixture::xy> line = {{0, 0}, {1, 5}, {2, 0}, {-3, -3}, {-4, 9.5}};

    fixture::shp_layout layout;
    layout.shapes = {
        fixture::shape{},  // NULL
        point_at(12.25, -7.5),
        shape_of(SHP_POLYLINE, {0, 3}, line),
        shape_of(SHP_POLYGON, {0, 5}, with_hole),
        shape_of(SHP_POLYGON, {0, 5}, two_outer),
        shape_of(SHP_POLYGON, {}, {}),
        shape_of(8, {}, {{5, 6}, {-7, 8}}),
    };
    // Neither 0 nor 77 matches the record's place in the file, and the reads below still succeed.
    layout.shapes[1].record_number = 0;  // record numbers are not checked
    layout.shapes[2].record_number = 77;
    const fixture::scratch_dir dir;
    const opened o = open_shp(dir.write("a.shp", fixture::shp_bytes(layout)));
    ASSERT_GE(o.result, 0) << o.err;
    shp* reader = o.reader.get();

    const read_result null = read_next(reader);
    ASSERT_TRUE(null.g);
    EXPECT_EQ(GEOMETRY_NULL, null.g->type);
    // position counts records consumed, so it is 1 after the first read.
    EXPECT_EQ(1, reader->position);

    const read_result point = read_next(reader);
    ASSERT_TRUE(point.g);
    ASSERT_EQ(GEOMETRY_POINT, point.g->type);
    EXPECT_EQ(12.25, std::get<geometry_point>(point.g->body).point.x);
    EXPECT_EQ(-7.5, std::get<geometry_point>(point.g->body).point.y);

    // Two parts become one line through all points, in file order.
    const read_result polyline = read_next(reader);
    ASSERT_TRUE(polyline.g);
    ASSERT_EQ(GEOMETRY_LINESTRING, polyline.g->type);
    EXPECT_TRUE(same(points_of(*polyline.g), line));
    // The bounding box spans all five points: x from -4 to 2, y from -3 to 9.5.
    EXPECT_EQ(-4, polyline.g->mbr_minx);
    EXPECT_EQ(-3, polyline.g->mbr_miny);
    EXPECT_EQ(2, polyline.g->mbr_maxx);
    EXPECT_EQ(9.5, polyline.g->mbr_maxy);

    const read_result holed = read_next(reader);
    ASSERT_TRUE(holed.g);
    ASSERT_EQ(GEOMETRY_POLYGON, holed.g->type);
    const auto& rings = std::get<geometry_polygon>(holed.g->body).linearrings;
    ASSERT_EQ(2u, rings.size());
    EXPECT_TRUE(same(rings[0].points, outer_clockwise));
    EXPECT_EQ(ORIENTATION_CLOCKWISE, rings[0].orientation);
    EXPECT_EQ(16, rings[0].area);
    EXPECT_TRUE(same(rings[1].points, hole_counter));
    EXPECT_EQ(ORIENTATION_COUNTERCLOCKWISE, rings[1].orientation);
    // Area is reported as a positive size for both orientations: the counter-clockwise hole still
    // gives 1.
    EXPECT_EQ(1, rings[1].area);
    EXPECT_EQ(4, holed.g->mbr_maxx);

    // Two outer rings stay rings of one polygon.
    const read_result outer = read_next(reader);
    ASSERT_TRUE(outer.g);
    const auto& outer_rings = std::get<geometry_polygon>(outer.g->body).linearrings;
    ASSERT_EQ(2u, outer_rings.size());
    EXPECT_TRUE(same(outer_rings[1].points, far_clockwise));
    EXPECT_EQ(ORIENTATION_CLOCKWISE, outer_rings[1].orientation);
    EXPECT_EQ(4.5, outer_rings[1].area);

    // A polygon with neither parts nor points reads as a polygon without rings, not as corrupt;
    // points without parts are rejected further down.
    const read_result empty = read_next(reader);
    ASSERT_TRUE(empty.g);
    ASSERT_EQ(GEOMETRY_POLYGON, empty.g->type);
    EXPECT_TRUE(std::get<geometry_polygon>(empty.g->body).linearrings.empty());

    // The record written with the bare type code 8 decodes as a multipoint.
    const read_result multipoint = read_next(reader);
    ASSERT_TRUE(multipoint.g);
    ASSERT_EQ(GEOMETRY_MULTIPOINT, multipoint.g->type);
    EXPECT_TRUE(same(points_of(*multipoint.g), {{5, 6}, {-7, 8}}));
    EXPECT_EQ(-7, multipoint.g->mbr_minx);
    EXPECT_EQ(8, multipoint.g->mbr_maxy);
    EXPECT_EQ(7, reader->position);

    // The end of the file, at a record boundary, is silent and no failure.
    for (int again = 0; again < 2; ++again) {
        const read_result end = read_next(reader);
        EXPECT_FALSE(end.g);
        EXPECT_EQ("", end.err);
    }
    EXPECT_FALSE(reader->failed);
    EXPECT_EQ(7, reader->position);
}

TEST(ShpReadNext, EveryTypeCodeIsDecodedAnnouncedOrRejected) {
    const fixture::scratch_dir dir;
    // These codes have a name from shp_type_name. The loop over 0 to 33 covers the gaps between
    // them, and 0x80000001 adds a code with the high bit set.
    const std::vector<std::uint32_t> named = {0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31};
    std::vector<std::uint32_t> codes;
    for (std::uint32_t code = 0; code <= 33; ++code) {
        codes.push_back(code);
    }
    codes.push_back(0x80000001);
    for (std::uint32_t code : codes) {
        // One record of the code, then a point that shows where reading goes on.
        fixture::shp_layout layout;
        // Every code gets the same one-part body of four points. The point that follows shows
        // where the next read resumes.
        layout.shapes = {shape_of(static_cast<std::int32_t>(code), {0}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}),
                       point_at(99, 99)};
        const opened o = open_shp(dir.write("t.shp", fixture::shp_bytes(layout)));
        ASSERT_GE(o.result, 0);
        shp* reader = o.reader.get();
        const read_result r = read_next(reader);
        const bool is_named = std::find(named.begin(), named.end(), code) != named.end();
        // Only these five codes are decoded; the other named codes are read as NULL geometry with
        // a message.
        const bool decoded = code == 0 || code == 1 || code == 3 || code == 5 || code == 8;
        SCOPED_TRACE(code);
        EXPECT_EQ("", r.out);  // standard output carries only the converted text
        if (decoded) {
            ASSERT_TRUE(r.g);
            EXPECT_EQ("", r.err);
            EXPECT_EQ(code == 0, r.g->type == GEOMETRY_NULL);
        } else if (is_named) {
            // A named code that is not decoded is no failure: it yields NULL geometry and advances
            // position to 1.
            ASSERT_TRUE(r.g);
            EXPECT_EQ(GEOMETRY_NULL, r.g->type);
            EXPECT_EQ(std::string("got type ") + shp_type_name(code) + " but can't yet handle it\n", r.err);
        } else {
            // An unknown code yields no geometry, sets failed and leaves position at 0. Yet the
            // next read still returns the point, because the record's bytes were consumed.
            EXPECT_FALSE(r.g);
            char expected[64];
            // The same format builds the expected text, so 0x80000001 shows as a negative decimal
            // next to its hex form.
            std::snprintf(expected, sizeof expected, "oops!  got type=%i (0x%08x)\n", static_cast<int>(code), code);
            EXPECT_EQ(expected, r.err);
        }
        EXPECT_EQ(!is_named, reader->failed);
        EXPECT_EQ(is_named ? 1 : 0, reader->position);
        EXPECT_EQ(99, next_x(reader));  // the record was consumed either way
    }
}

TEST(ShpReadNext, FileCutAtEveryLengthEndsWithTheRightMessage) {
    fixture::shp_layout layout;
    layout.shapes = {point_at(1, 2), shape_of(SHP_POLYLINE, {0, 2}, {{0, 0}, {1, 1}, {2, 0}}),
                   shape_of(SHP_POLYGON, {0}, {{0, 0}, {0, 1}, {1, 0}, {0, 0}}),
                   shape_of(SHP_MULTIPOINT, {}, {{3, 3}}), fixture::shape{}};
    const fixture::bytes whole = fixture::shp_bytes(layout);
    // Record i starts at starts[i], after the 100-byte header, and each record takes its 8-byte
    // header plus its content. A point's content is 4 + 16 = 20 bytes, so record 1 starts at 128.
    std::vector<std::size_t> starts = {100};
    std::vector<std::size_t> content;
    for (const fixture::shape& s : layout.shapes) {
        content.push_back(fixture::shape_content(s).size());
        starts.push_back(starts.back() + 8 + content.back());
    }
    // The last start equals the file size, which confirms the layout arithmetic before it is used
    // to predict messages.
    ASSERT_EQ(whole.size(), starts.back());

    const fixture::scratch_dir dir;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const opened o = open_shp(dir.write("cut.shp", fixture::cut(whole, length)));
        // Below 100 bytes the header is incomplete: the open returns -2 and names the bytes it
        // got.
        if (length < 100) {
            EXPECT_EQ(-2, o.result);
            EXPECT_EQ("SH: Error reading header: read only " + std::to_string(length) +
                          " bytes, expected 100 bytes\n",
                      o.err);
            continue;
        }
        ASSERT_GE(o.result, 0);
        std::size_t record = 0;
        // record becomes the count of whole records, i.e. the index of the last start that is not
        // past the cut.
        while (record + 1 < starts.size() && starts[record + 1] <= length) {
            ++record;
        }
        // within is how far the cut reaches into the partial record. The first 4 bytes are the
        // record number, the next 4 the content length, the next 4 the shape type, and the rest is
        // content. For example, a cut at 145 gives within 17 in the polyline record at 128, so the
        // message says 5 bytes were read.
        const std::size_t within = length - starts[record];
        std::string expected;
        // A cut exactly at a record boundary looks like a clean end: no message and no failure.
        if (within == 0) {
            expected = "";
        } else if (within < 4) {
            expected = "Couldn't read record number\n";
        } else if (within < 8) {
            expected = "Couldn't read content length\n";
        } else if (within < 12) {
            expected = "Couldn't read shape type\n";
        } else {
            expected = "Couldn't read entire record: read " + std::to_string(within - 12) + " bytes, expected " +
                       std::to_string(content[record] - 4) + " bytes\n";
        }

        // Reading in order: the whole records, then none with the message.
        shp* reader = o.reader.get();
        std::size_t shapes = 0;
        std::string err;
        for (;;) {
            const read_result r = read_next(reader);
            err += r.err;
            if (!r.g) {
                break;
            }
            ++shapes;
        }
        // One more read after the end must add no second message.
        err += read_next(reader).err;  // nothing more after the end
        EXPECT_EQ(record, shapes);
        EXPECT_EQ(expected, err);
        EXPECT_EQ(within != 0, reader->failed);

        // Moving past every record without an index meets the same cut.
        const opened again = open_shp(dir.path() / "cut.shp");
        EXPECT_EQ(expected, seek(again.reader.get(), static_cast<std::int32_t>(layout.shapes.size())));
        EXPECT_EQ(within != 0, again.reader->failed);
        EXPECT_FALSE(read_next(again.reader.get()).g);
    }
}

TEST(ShpReadNext, CorruptRecordsAreRejectedWithoutReadingOutside) {
    const std::vector<fixture::xy> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    struct row {
        fixture::shape shape;
        std::string err;
    };
    std::vector<row> rows;
    auto add = [&rows](fixture::shape s, std::string err) { rows.push_back({std::move(s), std::move(err)}); };
    auto with = [](fixture::shape s, auto change) {
        change(s);
        return s;
    };
    // Builds a content of the type code followed by rest zero bytes, to make contents shorter than
    // their fixed fields.
    auto raw = [](std::int32_t type, std::size_t rest) {
        fixture::shape s;
        s.raw_content = fixture::bytes(4 + rest, std::byte{0});
        fixture::put_le32(s.raw_content, 0, static_cast<std::uint32_t>(type));
        return s;
    };
    const std::string corrupt = "SHP: Corrupt record 0: ";

    // A content length too short to hold the shape type.
    add(with(point_at(1, 1), [](auto& s) { s.content_words = 1; }),
        corrupt + "content length 1 words, below the 2 words of its shape type\n");
    add(with(point_at(1, 1), [](auto& s) { s.content_words = 0; }),
        corrupt + "content length 0 words, below the 2 words of its shape type\n");
    // Contents too short for their fixed fields.
    add(raw(SHP_POINT, 0), corrupt + "POINT content holds 0 bytes after the shape type, needs 16\n");
    add(raw(SHP_POINT, 8), corrupt + "POINT content holds 8 bytes after the shape type, needs 16\n");
    add(raw(SHP_MULTIPOINT, 20), corrupt + "MULTIPOINT content holds 20 bytes after the shape type, needs 36\n");
    add(raw(SHP_POLYGON, 36), corrupt + "POLYGON content holds 36 bytes after the shape type, needs 40\n");
    add(raw(SHP_POLYLINE, 0), corrupt + "POLYLINE content holds 0 bytes after the shape type, needs 40\n");
    // Point counts that do not fit the content.
    add(with(shape_of(SHP_MULTIPOINT, {}, {{1, 1}, {2, 2}}), [](auto& s) { s.point_count = 3; }),
        corrupt + "MULTIPOINT point count 3 does not fit its 32 bytes of points\n");
    add(with(shape_of(SHP_MULTIPOINT, {}, {{1, 1}, {2, 2}}), [](auto& s) { s.point_count = -1; }),
        corrupt + "MULTIPOINT point count -1 does not fit its 32 bytes of points\n");
    // One part start (4 bytes) and five points (80 bytes) make the 84 bytes after the fixed
    // fields; 1000 points, the largest int32 and a negative count are all rejected.
    add(with(shape_of(SHP_POLYGON, {0}, square), [](auto& s) { s.point_count = 1000; }),
        corrupt + "POLYGON counts of 1 parts and 1000 points do not fit its 84 bytes\n");
    add(with(shape_of(SHP_POLYGON, {0}, square), [](auto& s) { s.point_count = 0x7FFFFFFF; }),
        corrupt + "POLYGON counts of 1 parts and 2147483647 points do not fit its 84 bytes\n");
    add(with(shape_of(SHP_POLYGON, {0}, square), [](auto& s) { s.point_count = -5; }),
        corrupt + "POLYGON counts of 1 parts and -5 points do not fit its 84 bytes\n");
    // Part counts that do not fit.
    add(with(shape_of(SHP_POLYLINE, {0}, square), [](auto& s) { s.part_count = 3; }),
        corrupt + "POLYLINE counts of 3 parts and 5 points do not fit its 84 bytes\n");
    add(with(shape_of(SHP_POLYGON, {0}, square), [](auto& s) { s.part_count = -1; }),
        corrupt + "POLYGON counts of -1 parts and 5 points do not fit its 84 bytes\n");
    // Part starts outside their points or out of order.
    add(shape_of(SHP_POLYGON, {1}, square), corrupt + "POLYGON part 0 starts at point 1, not 0\n");
    add(shape_of(SHP_POLYGON, {0, 3, 2}, square),
        corrupt + "POLYGON part 2 starts at point 2, before part 1 at point 3\n");
    add(shape_of(SHP_POLYGON, {0, 6}, square), corrupt + "POLYGON part 1 starts at point 6, past its 5 points\n");
    add(shape_of(SHP_POLYGON, {0, -1}, square),
        corrupt + "POLYGON part 1 starts at point -1, before part 0 at point 0\n");
    add(shape_of(SHP_POLYLINE, {0, 2, 1}, square),
        corrupt + "POLYLINE part 2 starts at point 1, before part 1 at point 2\n");
    // Points that lie in no ring.
    add(shape_of(SHP_POLYGON, {}, square), corrupt + "POLYGON holds 5 points but no part\n");
    // Content lengths past the end of the file: read what is there, allocate no more.
    add(with(point_at(1, 1), [](auto& s) { s.content_words = 0x7FFFFFFF; }),
        "Couldn't read entire record: read 16 bytes, expected 4294967290 bytes\n");
    add(with(point_at(1, 1), [](auto& s) { s.content_words = -1; }),  // 0xFFFFFFFF words, unsigned
        "Couldn't read entire record: read 16 bytes, expected 8589934586 bytes\n");

    const fixture::scratch_dir dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.err);
        fixture::shp_layout layout;
        layout.shapes = {r.shape};
        const fixture::bytes bytes = fixture::shp_bytes(layout);
        const opened o = open_shp(dir.write("bad.shp", bytes));
        ASSERT_GE(o.result, 0);
        const read_result got = read_next(o.reader.get());
        EXPECT_FALSE(got.g);
        EXPECT_EQ(r.err, got.err);
        EXPECT_TRUE(o.reader->failed);
        // A rejected record leaves position where it was.
        EXPECT_EQ(0, o.reader->position);
        // The content buffer never grows past the file size, even when a record declares
        // gigabytes.
        EXPECT_LE(o.reader->content.capacity(), bytes.size());
    }

    // Empty parts are no defect: they make rings without points.
    fixture::shp_layout layout;
    // The starts {0, 0, 5, 5} over five points make parts 0, 2 and 3 empty and give part 1 all
    // five points.
    layout.shapes = {shape_of(SHP_POLYGON, {0, 0, 5, 5}, square)};
    const opened o = open_shp(dir.write("empty_parts.shp", fixture::shp_bytes(layout)));
    const read_result got = read_next(o.reader.get());
    ASSERT_TRUE(got.g) << got.err;
    const auto& rings = std::get<geometry_polygon>(got.g->body).linearrings;
    ASSERT_EQ(4u, rings.size());
    EXPECT_EQ(0u, rings[0].points.size());
    EXPECT_EQ(5u, rings[1].points.size());
    EXPECT_EQ(0u, rings[3].points.size());
    EXPECT_EQ(ORIENTATION_NONE, rings[3].orientation);
}

TEST(ShpRecordSeek, WithoutIndexReadsOnOrStartsAgain) {
    const fixture::scratch_dir dir;
    // points(n) puts record i at x = i, so next_x shows which record was read.
    const opened o = open_shp(dir.write("a.shp", fixture::shp_bytes(fixture::points(6))));
    ASSERT_GE(o.result, 0);
    shp* reader = o.reader.get();

    EXPECT_EQ("", seek(reader, 3));
    EXPECT_EQ(3, reader->position);
    EXPECT_EQ(3, next_x(reader));
    EXPECT_EQ(4, reader->position);
    // A seek to the current position reads nothing.
    EXPECT_EQ("", seek(reader, 4));  // already there
    EXPECT_EQ(4, next_x(reader));
    // With no index, a seek backward starts again from the first record and reads forward.
    EXPECT_EQ("", seek(reader, 1));  // behind: from the first record
    EXPECT_EQ(1, next_x(reader));
    EXPECT_EQ("", seek(reader, 5));
    EXPECT_EQ(5, next_x(reader));
    // A seek past the last record succeeds and sets position, and the next read quietly yields
    // nothing. A later backward seek recovers, as the next check shows.
    EXPECT_EQ("", seek(reader, 9));  // past the last record
    EXPECT_EQ(9, reader->position);
    EXPECT_TRUE(std::isnan(next_x(reader)));
    EXPECT_EQ("", seek(reader, 2));
    EXPECT_EQ(2, next_x(reader));
    EXPECT_EQ(0, shp_rewind(reader));
    EXPECT_EQ(0, next_x(reader));
    EXPECT_FALSE(reader->failed);
}

TEST(ShpRecordSeek, WithoutIndexMovingForwardDoesNotRereadEarlierRecords) {
    // Larger than any read-ahead window, so that starting again would read
    // record 0 from the disk, where it is broken after the reader passed it.
    const fixture::scratch_dir dir;
    constexpr int COUNT = 20000;
    const auto path = dir.write("a.shp", fixture::shp_bytes(fixture::points(COUNT)));
    const opened o = open_shp(path);
    ASSERT_GE(o.result, 0);
    shp* reader = o.reader.get();
    EXPECT_EQ(0, next_x(reader));
    EXPECT_EQ("", seek(reader, COUNT / 2));
    EXPECT_EQ(COUNT / 2, next_x(reader));
    // Checks that the read-ahead window has moved past byte 104, so record 0's length field must
    // now come from disk.
    ASSERT_GT(reader->file.window_offset, 104) << "make the file larger than the read-ahead window";

    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const unsigned char zero_words[4] = {0, 0, 0, 0};
    // Byte 104 follows the 100-byte header and record 0's 4-byte number, so this zeroes record 0's
    // content length.
    ASSERT_EQ(4, ::pwrite(fd, zero_words, 4, 104));  // record 0's content length
    ::close(fd);

    // Moving forward continues from the current place, so the broken record 0 is never met.
    EXPECT_EQ("", seek(reader, COUNT - 1));
    EXPECT_EQ(COUNT - 1, next_x(reader));
    EXPECT_FALSE(reader->failed);
    // Behind: it starts again, and meets the broken record.
    EXPECT_EQ("SHP: Corrupt record 0: content length 0 words, below the 2 words of its shape type\n",
              seek(reader, 5));
    EXPECT_TRUE(reader->failed);
    EXPECT_FALSE(read_next(reader).g);
}

TEST(ShpRecordSeek, ThroughTheIndex) {
    const fixture::scratch_dir dir;
    const fixture::shp_layout layout = fixture::points(6);
    const opened o = open_shp(dir.write("a.shp", fixture::shp_bytes(layout)));
    ASSERT_GE(o.result, 0);
    const shx_owner index = open_shx(dir.write("a.shx", fixture::shx_bytes(layout)));
    // The record count is set on the index before it is attached; shp_index copies it to the
    // reader, as the next check shows.
    index->records = 6;
    shp* reader = o.reader.get();
    shp_index(reader, index.get());
    EXPECT_EQ(6, reader->records);

    EXPECT_EQ("", seek(reader, 3));
    EXPECT_EQ(3, reader->position);
    EXPECT_EQ(3, next_x(reader));
    EXPECT_EQ(4, reader->position);
    EXPECT_EQ("", seek(reader, 1));
    EXPECT_EQ(1, next_x(reader));
    EXPECT_EQ(2, next_x(reader));  // reading on after a seek

    // No entry for 6: the next read yields none, silently.
    EXPECT_EQ("", seek(reader, 6));
    EXPECT_TRUE(reader->at_end);
    EXPECT_TRUE(std::isnan(next_x(reader)));
    EXPECT_TRUE(std::isnan(next_x(reader)));
    EXPECT_FALSE(reader->failed);
    // A seek that finds its entry goes on reading.
    EXPECT_EQ("", seek(reader, 5));
    EXPECT_FALSE(reader->at_end);
    EXPECT_EQ(5, next_x(reader));
    EXPECT_EQ(0, shp_rewind(reader));
    EXPECT_EQ(0, next_x(reader));
}

TEST(ShpRecordSeek, ThroughABrokenIndexIsAFailure) {
    const fixture::scratch_dir dir;
    const fixture::shp_layout layout = fixture::points(3);
    const auto shp_path = dir.write("a.shp", fixture::shp_bytes(layout));
    const fixture::bytes good_index = fixture::shx_bytes(layout);
    struct row {
        const char* what;
        fixture::bytes index;
        std::int32_t n;
        std::string err;
    };
    fixture::bytes before_start = good_index;
    // Entry 1's offset field sits at byte 108, just after the 100-byte header and the 8-byte entry
    // 0. Offsets count words, so 10 becomes byte 20, inside the header, and 100000 becomes byte
    // 200000.
    fixture::put_be32(before_start, 100 + 8, 10);  // entry 1 at byte 20, inside the header
    fixture::bytes past_end = good_index;
    fixture::put_be32(past_end, 100 + 8, 100000);
    const std::size_t shp_size = fixture::shp_bytes(layout).size();
    const row rows[] = {
        {"cut entry", fixture::cut(good_index, 100 + 8 + 3), 1, "Oops!\n"},
        {"offset inside the header", before_start, 1,
         "SHP: Index entry 1 points outside the file: offset 20 bytes, file size " + std::to_string(shp_size) +
             " bytes\n"},
        {"offset past the end", past_end, 1,
         "SHP: Index entry 1 points outside the file: offset 200000 bytes, file size " +
             std::to_string(shp_size) + " bytes\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const opened o = open_shp(shp_path);
        const shx_owner index = open_shx(dir.write("a.shx", r.index));
        shp_index(o.reader.get(), index.get());
        EXPECT_EQ(r.err, seek(o.reader.get(), r.n));
        // Each broken entry sets failed, and the next read yields nothing.
        EXPECT_TRUE(o.reader->failed);
        EXPECT_TRUE(std::isnan(next_x(o.reader.get())));
    }
}

TEST(ShpRecordSeek, ThroughTheIndexPastFourGibibytes) {
    // A sparse .shp: record 0 at 100, record 1 past 4 GiB, where its word
    // offset has the high bit set.
    const fixture::scratch_dir dir;
    // far / 2 in words is 2^31 + 500, which sets the high bit of the 32-bit offset, so the reader
    // must read it as unsigned to reach byte far.
    const std::int64_t far = (std::int64_t{1} << 32) + 1000;
    fixture::shp_layout layout = fixture::points(2);
    fixture::bytes shp_bytes = fixture::shp_bytes(layout);
    // Record 1 starts at byte 128 and takes 8 header and 20 content bytes, so the file ends at far
    // + 28.
    const fixture::bytes far_record(shp_bytes.begin() + 128, shp_bytes.end());  // record 1
    shp_bytes.resize(128);
    const auto shp_path = dir.write("big.shp", shp_bytes);
    const int fd = ::open(shp_path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool written =
        ::pwrite(fd, far_record.data(), far_record.size(), far) == static_cast<ssize_t>(far_record.size());
    ::close(fd);
    // When the file system refuses the sparse write, the test is skipped instead of failed.
    if (!written) {
        GTEST_SKIP() << "the file system refuses a sparse file past 4 GiB";
    }
    fixture::bytes index = fixture::shx_bytes(layout);
    fixture::put_be32(index, 100 + 8, static_cast<std::uint32_t>(far / 2));

    const opened o = open_shp(shp_path);
    ASSERT_GE(o.result, 0) << o.err;
    EXPECT_EQ(far + 28, o.reader->file_size);
    const shx_owner shx_index = open_shx(dir.write("big.shx", index));
    shp_index(o.reader.get(), shx_index.get());
    EXPECT_EQ("", seek(o.reader.get(), 1));
    EXPECT_EQ(1, next_x(o.reader.get()));
    // Seeking back to record 0 through the index works after the far read too.
    EXPECT_EQ("", seek(o.reader.get(), 0));
    EXPECT_EQ(0, next_x(o.reader.get()));
    EXPECT_FALSE(o.reader->failed);
}

TEST(ShpOpen, FailuresAndModes) {
    const fixture::scratch_dir dir;
    const auto good = dir.write("a.shp", fixture::shp_bytes(fixture::points(1)));
    const auto missing = dir.path() / "missing.shp";
    struct row {
        std::filesystem::path path;
        char mode;
        int result;
        std::string err;
    };
    // Each failure has its own return code: -1 for a failed open, -255 for an unknown mode and -2
    // for a short header, whose message starts with "SH:".
    const row rows[] = {
        {missing, 'r', -1, "SHP: Error opening `" + missing.string() + "' for read: Error 2: No such file or directory\n"},
        {dir.path() / "no" / "such.shp", 'w', -1,
         "SHP: Error opening `" + (dir.path() / "no" / "such.shp").string() +
             "' for write: Error 2: No such file or directory\n"},
        {good, 'x', -255, "SHP: Unknown mode 'x'\n"},
        {dir.write("short.shp", fixture::cut(fixture::shp_bytes(fixture::points(1)), 40)), 'r', -2,
         "SH: Error reading header: read only 40 bytes, expected 100 bytes\n"},
    };
    for (const row& r : rows) {
        const opened o = open_shp(r.path, r.mode);
        EXPECT_EQ(r.result, o.result) << r.path;
        EXPECT_EQ(r.err, o.err);
        // After any failure the reader keeps the filename, holds no descriptor and no header, and
        // reading from it yields nothing.
        EXPECT_EQ(r.path.string(), o.reader->filename);
        EXPECT_LT(o.reader->file.fd, 0);  // nothing left open
        EXPECT_FALSE(o.reader->header);
        EXPECT_FALSE(shp_read_next(o.reader.get()));
    }
}

TEST(ShpOpen, WriteModeCreatesWithReadWriteBitsForAll) {
    const fixture::scratch_dir dir;
    struct row {
        mode_t umask;
        mode_t mode;
    };
    // A new file is created with mode 0666 masked by the umask: 022 gives 0644 and 077 gives 0600.
    const row rows[] = {{022, 0644}, {0, 0666}, {077, 0600}};
    for (const row& r : rows) {
        const auto path = dir.path() / ("new" + std::to_string(r.umask) + ".shp");
        // The umask is changed only around the open and restored before any assertion, so a failed
        // check cannot leave it changed.
        const mode_t saved = ::umask(r.umask);
        const opened o = open_shp(path, 'w');
        ::umask(saved);
        ASSERT_GE(o.result, 0) << o.err;
        // A newly created file has no header to read.
        EXPECT_FALSE(o.reader->header);
        struct stat status {};
        ASSERT_EQ(0, ::stat(path.c_str(), &status));
        EXPECT_EQ(r.mode, status.st_mode & 0777) << std::oct << r.umask;
    }
    // An existing file is opened as it is, not truncated.
    const auto existing = dir.write("old.shp", fixture::shp_bytes(fixture::points(2)));
    const opened o = open_shp(existing, 'w');
    ASSERT_GE(o.result, 0);
    EXPECT_EQ(fixture::shp_bytes(fixture::points(2)), fixture::read_file(existing));
}

TEST(ShpClose, NeverOpenedReturnsZeroAndFreeDoesNotClose) {
    shp_owner never(shp_init(0));
    // Closing a reader that was never opened returns 0, and reading from it yields nothing.
    EXPECT_EQ(0, shp_close(never.get()));
    EXPECT_FALSE(shp_read_next(never.get()));

    const fixture::scratch_dir dir;
    shp* reader = shp_init(0);
    ASSERT_TRUE(reader);
    // shp_open returns the file descriptor it opened, and the dump's "fd" line shows the same
    // value.
    const int fd = shp_open(reader, dir.write("a.shp", fixture::shp_bytes(fixture::points(1))).c_str(), 'r');
    ASSERT_GE(fd, 0);
    shp_free(reader);
    // The test closes the descriptor itself, since shp_free leaves it open.
    EXPECT_NE(-1, ::fcntl(fd, F_GETFD));  // still open: freeing is not closing
    ::close(fd);
}

TEST(ShpDump, ShowsTheStructureAndHeader) {
    const fixture::scratch_dir dir;
    const auto path = dir.write("a.shp", fixture::shp_bytes(fixture::points(2)));
    const opened o = open_shp(path);
    ASSERT_GE(o.result, 0);
    testing::internal::CaptureStdout();
    shp_dump(o.reader.get());
    const std::string out = testing::internal::GetCapturedStdout();
    // The dump must begin with a newline followed by the "SHP: Dump: 0x" line, which is why it is
    // found at offset 0.
    EXPECT_EQ(0u, out.find("\nSHP: Dump: 0x")) << out;
    EXPECT_NE(std::string::npos, out.find("    index:      0x00000000\n    filename:   " + path.string() +
                                          "\n    fd:         " + std::to_string(o.result) +
                                          "\n    mode:       r\n    flags:      3\n    position:   0\n"
                                          "    records:    0\n  Header:\n    filecode:   9994\n"))
        << out;
    // The shape type is printed as its name followed by its code.
    EXPECT_NE(std::string::npos, out.find("    shapetype:  POINT (1)\n")) << out;

    // Without a header the dump still prints.
    const shp_owner never(shp_init(0));
    testing::internal::CaptureStdout();
    shp_dump(never.get());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("  Header:\n"));
}

// ---- every shape as a server stores it ---------------------------------------

namespace {

// These are the part type codes given to multipatch parts; the warnings below call 0 a triangle
// strip and 1 a triangle fan.
constexpr std::int32_t STRIP = 0;
constexpr std::int32_t FAN = 1;
constexpr std::int32_t OUTER_RING = 2;
constexpr std::int32_t INNER_RING = 3;
constexpr std::int32_t FIRST_RING = 4;
constexpr std::int32_t RING = 5;

// Attaches Z and optional M values; M-only types pass an empty Z.
fixture::shape with_z(fixture::shape s, std::vector<double> z, std::vector<double> m = {}) {
    s.z = std::move(z);
    s.m = std::move(m);
    return s;
}

fixture::shape multipatch(std::vector<std::int32_t> parts, std::vector<std::int32_t> types,
                          std::vector<fixture::xy> points) {
    fixture::shape s = shape_of(SHP_MULTIPATCH, std::move(parts), std::move(points));
    s.part_types = std::move(types);
    return s;
}

// The shape's content with another type code: a Z type without its Z block.
fixture::shape retyped(fixture::shape s, std::int32_t type) {
    // The shape is serialized first and only its type code is overwritten, so the bytes keep the
    // layout of the original type.
    s.raw_content = fixture::shape_content(s);
    fixture::put_le32(s.raw_content, 0, static_cast<std::uint32_t>(type));
    return s;
}

const std::vector<fixture::xy> OUTER = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};   // clockwise
const std::vector<fixture::xy> HOLE = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};    // counter-clockwise
const std::vector<fixture::xy> FAR = {{10, 10}, {10, 13}, {13, 10}, {10, 10}};     // clockwise
const std::vector<fixture::xy> FLAT = {{20, 20}, {22, 22}, {21, 21}, {20, 20}};    // without area

}  // namespace

TEST(ShpReadNextAllShapes, EveryTypeAsAServerStoresIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        fixture::shape shape;
        const char* wkt;       // wkt_write_exact of what is read
        std::string warnings;  // after "SHP: Record <n>: ", one per line
    };
    // Every row becomes one record of a single file, read in order. Z and M values never show in
    // the WKT, only x and y.
    const std::vector<row> rows = {
        {fixture::shape{}, "GEOMETRYCOLLECTION EMPTY", ""},
        {point_at(1.5, -0.1), "POINT(1.5 -0.1)", ""},
        {with_z(shape_of(SHP_POINTZ, {}, {{1.5, 2}}), {7}, {8}), "POINT(1.5 2)", ""},
        {with_z(shape_of(SHP_POINTM, {}, {{3, 4}}), {}, {9}), "POINT(3 4)", ""},
        {shape_of(SHP_MULTIPOINT, {}, {{1, 2}, {3, 4}}), "MULTIPOINT(1 2, 3 4)", ""},
        {with_z(shape_of(SHP_MULTIPOINTZ, {}, {{1, 2}, {3, 4}}), {5, 6}), "MULTIPOINT(1 2, 3 4)", ""},
        {with_z(shape_of(SHP_MULTIPOINTM, {}, {{1, 2}}), {}, {5}), "MULTIPOINT(1 2)", ""},
        {shape_of(SHP_MULTIPOINT, {}, {}), "GEOMETRYCOLLECTION EMPTY",
         "MULTIPOINT holds no point that a server can store; read as an empty shape"},
        // Polylines: one part a line string, several a multi line string.
        {shape_of(SHP_POLYLINE, {0}, {{0, 0}, {1, 1}, {2, 0}}), "LINESTRING(0 0, 1 1, 2 0)", ""},
        {shape_of(SHP_POLYLINE, {0, 2}, {{0, 0}, {1, 1}, {5, 5}, {6, 6}, {7, 5}}),
         "MULTILINESTRING((0 0, 1 1), (5 5, 6 6, 7 5))", ""},
        {with_z(shape_of(SHP_POLYLINEZ, {0, 2}, {{0, 0}, {1, 1}, {5, 5}, {6, 6}}), {9, 9, 9, 9}, {1, 2, 3, 4}),
         "MULTILINESTRING((0 0, 1 1), (5 5, 6 6))", ""},
        {with_z(shape_of(SHP_POLYLINEM, {0}, {{0, 0}, {1, 1}}), {}, {3, 4}), "LINESTRING(0 0, 1 1)", ""},
        // Parts too short for a line are left out, each with a warning.
        {shape_of(SHP_POLYLINE, {0, 1, 3, 3}, {{9, 9}, {0, 0}, {1, 1}, {2, 2}}), "LINESTRING(0 0, 1 1)",
         "POLYLINE part 0 holds 1 point, a line needs 2; part left out\n"
         "POLYLINE part 2 holds 0 points, a line needs 2; part left out\n"
         "POLYLINE part 3 holds 1 point, a line needs 2; part left out"},
        {shape_of(SHP_POLYLINE, {0}, {{9, 9}}), "GEOMETRYCOLLECTION EMPTY",
         "POLYLINE part 0 holds 1 point, a line needs 2; part left out\n"
         "POLYLINE holds no line that a server can store; read as an empty shape"},
        {shape_of(SHP_POLYLINE, {}, {}), "GEOMETRYCOLLECTION EMPTY",
         "POLYLINE holds no line that a server can store; read as an empty shape"},
        // Polygons: rings grouped, each outer ring first.
        {shape_of(SHP_POLYGON, {0}, OUTER), "POLYGON((0 0, 0 4, 4 4, 4 0, 0 0))", ""},
        {shape_of(SHP_POLYGON, {0, 5}, joined({HOLE, OUTER})),
         "POLYGON((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1))", ""},
        {shape_of(SHP_POLYGON, {0, 5, 9}, joined({OUTER, FAR, HOLE})),
         "MULTIPOLYGON(((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1)), ((10 10, 10 13, 13 10, 10 10)))", ""},
        {with_z(shape_of(SHP_POLYGONZ, {0, 5}, joined({OUTER, HOLE})), std::vector<double>(10, 3.5)),
         "POLYGON((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1))", ""},
        {with_z(shape_of(SHP_POLYGONM, {0}, FAR), {}, {1, 2, 3, 4}), "POLYGON((10 10, 10 13, 13 10, 10 10))", ""},
        // An open ring is closed; one too short even then is left out.
        {shape_of(SHP_POLYGON, {0}, {{0, 0}, {0, 4}, {4, 4}}), "POLYGON((0 0, 0 4, 4 4, 0 0))", ""},
        {shape_of(SHP_POLYGON, {0, 4, 6}, {{0, 0}, {0, 4}, {4, 4}, {0, 0}, {7, 7}, {8, 8}, {5, 5}, {6, 6}, {5, 5}}),
         "POLYGON((0 0, 0 4, 4 4, 0 0))",
         "POLYGON part 1 holds 3 points once closed, a ring needs 4; part left out\n"
         "POLYGON part 2 holds 3 points, a ring needs 4; part left out"},
        {shape_of(SHP_POLYGON, {0}, {{1, 1}}), "GEOMETRYCOLLECTION EMPTY",
         "POLYGON part 0 holds 1 point, a ring needs 4; part left out\n"
         "POLYGON holds no ring that a server can store; read as an empty shape"},
        // A ring without area is a hole of the outer ring around it, and a
        // polygon of its own where no outer ring holds it.
        {shape_of(SHP_POLYGON, {0, 4, 9}, joined({{{1, 1}, {3, 3}, {2, 2}, {1, 1}}, OUTER, FLAT})),
         "MULTIPOLYGON(((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 3 3, 2 2, 1 1)), ((20 20, 22 22, 21 21, 20 20)))", ""},
        {shape_of(SHP_POLYGON, {0}, FLAT), "POLYGON((20 20, 22 22, 21 21, 20 20))", ""},
        // A coordinate that is not finite empties the whole shape.
        {shape_of(SHP_POLYGON, {0, 5}, joined({OUTER, {{1, 1}, {2, 1}, {nan, 2}, {1, 1}}})),
         "GEOMETRYCOLLECTION EMPTY",
         "POLYGON point 7 has a coordinate that is not finite (nan 2); read as an empty shape"},
        {point_at(-inf, 0), "GEOMETRYCOLLECTION EMPTY",
         "POINT point 0 has a coordinate that is not finite (-inf 0); read as an empty shape"},
        {shape_of(SHP_MULTIPOINT, {}, {{1, 2}, {3, inf}}), "GEOMETRYCOLLECTION EMPTY",
         "MULTIPOINT point 1 has a coordinate that is not finite (3 inf); read as an empty shape"},
        // Multipatches: always a multipolygon, the triangles first, in their
        // vertices' order, then the rings grouped by their part types.
        {multipatch({0}, {STRIP}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
         "MULTIPOLYGON(((0 0, 1 0, 0 1, 0 0)), ((1 0, 0 1, 1 1, 1 0)))", ""},
        {multipatch({0}, {FAN}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
         "MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)), ((0 0, 1 1, 0 1, 0 0)))", ""},
        {multipatch({0, 5, 10}, {OUTER_RING, INNER_RING, FAN}, joined({OUTER, HOLE, {{20, 20}, {21, 20}, {21, 21}}})),
         "MULTIPOLYGON(((20 20, 21 20, 21 21, 20 20)), ((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1)))", ""},
        {multipatch({0, 3, 8, 13}, {STRIP, FIRST_RING, RING, OUTER_RING},
                    joined({{{30, 30}, {31, 30}, {30, 31}}, OUTER, HOLE, FAR})),
         "MULTIPOLYGON(((30 30, 31 30, 30 31, 30 30)), ((0 0, 0 4, 4 4, 4 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1)), "
         "((10 10, 10 13, 13 10, 10 10)))", ""},
        // Faces of a box, each an outer ring: a wall (no area seen from
        // above) and a roof face over the floor stay faces of their own.
        {multipatch({0, 5, 10}, {OUTER_RING, OUTER_RING, OUTER_RING},
                    joined({OUTER, {{0, 0}, {4, 0}, {4, 0}, {0, 0}, {0, 0}}, HOLE})),
         "MULTIPOLYGON(((0 0, 0 4, 4 4, 4 0, 0 0)), ((0 0, 4 0, 4 0, 0 0, 0 0)), ((1 1, 2 1, 2 2, 1 2, 1 1)))", ""},
        // A ring begins a polygon where none is open: after triangles, or
        // after an outer ring left out.
        {multipatch({0, 4, 8}, {STRIP, RING, OUTER_RING}, joined({{{30, 30}, {31, 30}, {30, 31}, {31, 31}}, FLAT, OUTER})),
         "MULTIPOLYGON(((30 30, 31 30, 30 31, 30 30)), ((31 30, 30 31, 31 31, 31 30)), "
         "((20 20, 22 22, 21 21, 20 20)), ((0 0, 0 4, 4 4, 4 0, 0 0)))", ""},
        {multipatch({0, 4, 6}, {OUTER_RING, OUTER_RING, INNER_RING}, joined({FAR, {{0, 0}, {1, 1}}, HOLE})),
         "MULTIPOLYGON(((10 10, 10 13, 13 10, 10 10)), ((1 1, 2 1, 2 2, 1 2, 1 1)))",
         "MULTIPATCH part 1 holds 3 points once closed, a ring needs 4; part left out"},
        {with_z(multipatch({0}, {OUTER_RING}, FAR), {1, 2, 3, 4}, {5, 6, 7, 8}),
         "MULTIPOLYGON(((10 10, 10 13, 13 10, 10 10)))", ""},
        {multipatch({0, 2, 6}, {STRIP, 9, FAN}, {{0, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}, {5, 5}, {7, 7}, {8, 8}}),
         "GEOMETRYCOLLECTION EMPTY",
         "MULTIPATCH part 0, a triangle strip, holds 2 points, a triangle needs 3; part left out\n"
         "MULTIPATCH part 1 has the undefined part type 9; part left out\n"
         "MULTIPATCH part 2, a triangle fan, holds 2 points, a triangle needs 3; part left out\n"
         "MULTIPATCH holds no triangle or ring that a server can store; read as an empty shape"},
    };
    fixture::shp_layout layout;
    for (const row& r : rows) layout.shapes.push_back(r.shape);
    const fixture::scratch_dir dir;
    const opened o = open_shp(dir.write("all.shp", fixture::shp_bytes(layout)), 'r', SHAPEFILE_ALL_SHAPES);
    ASSERT_GE(o.result, 0) << o.err;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const read_result got = read_next(o.reader.get());
        ASSERT_TRUE(got.g) << got.err;
        std::string text;
        EXPECT_TRUE(wkt_write_exact(got.g.get(), text));
        EXPECT_EQ(rows[i].wkt, text);
        std::string expected;
        std::istringstream lines(rows[i].warnings);
        for (std::string line; std::getline(lines, line);) {
            expected += "SHP: Record " + std::to_string(i) + ": " + line + "\n";
        }
        EXPECT_EQ(expected, got.err);
        EXPECT_EQ("", got.out);
    }
    EXPECT_FALSE(read_next(o.reader.get()).g);
    // Warnings, even for shapes read as empty, do not set failed.
    EXPECT_FALSE(o.reader->failed);  // warnings are no failure
}

TEST(ShpReadNextAllShapes, RecordsThatDoNotHoldTheirLayoutAreCorrupt) {
    const std::string corrupt = "SHP: Corrupt record 0: ";
    struct row {
        fixture::shape shape;
        std::string err;
    };
    const std::vector<row> rows = {
        // Z types need their Z block; an M block is never required.
        {retyped(point_at(1, 2), SHP_POINTZ),
         corrupt + "POINTZ content holds 16 bytes after the shape type, needs 24\n"},
        {retyped(shape_of(SHP_MULTIPOINT, {}, {{1, 2}}), SHP_MULTIPOINTZ),
         corrupt + "MULTIPOINTZ point count 1 does not fit its 16 bytes of points\n"},
        {retyped(shape_of(SHP_POLYGON, {0}, OUTER), SHP_POLYGONZ),
         corrupt + "POLYGONZ counts of 1 parts and 5 points do not fit its 84 bytes\n"},
        {retyped(shape_of(SHP_POLYLINE, {0}, FAR), SHP_POLYLINEZ),
         corrupt + "POLYLINEZ counts of 1 parts and 4 points do not fit its 68 bytes\n"},
        // A multipatch without its part types or Z block.
        {retyped(shape_of(SHP_POLYGON, {0}, OUTER), SHP_MULTIPATCH),
         corrupt + "MULTIPATCH counts of 1 parts and 5 points do not fit its 84 bytes\n"},
        // Points in no part: no line or ring can hold them.
        {shape_of(SHP_POLYLINE, {}, {{0, 0}, {1, 1}}), corrupt + "POLYLINE holds 2 points but no part\n"},
        {shape_of(SHP_POLYGONM, {}, FAR), corrupt + "POLYGONM holds 4 points but no part\n"},
        {multipatch({}, {}, FAR), corrupt + "MULTIPATCH holds 4 points but no part\n"},
        {shape_of(SHP_POLYGON, {0, 9}, OUTER), corrupt + "POLYGON part 1 starts at point 9, past its 5 points\n"},
    };
    const fixture::scratch_dir dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.err);
        fixture::shp_layout layout;
        layout.shapes = {r.shape, point_at(1, 1)};
        const opened o = open_shp(dir.write("bad.shp", fixture::shp_bytes(layout)), 'r', SHAPEFILE_ALL_SHAPES);
        ASSERT_GE(o.result, 0);
        const read_result got = read_next(o.reader.get());
        EXPECT_FALSE(got.g);
        EXPECT_EQ(r.err, got.err);
        EXPECT_TRUE(o.reader->failed);
    }
}

// Without the flag, the two-part polyline stays one line string through all four points, where the
// flag gives a multi line string.
TEST(ShpReadNextAllShapes, WithoutTheFlagZAndMTypesStayAnnouncedNulls) {
    fixture::shp_layout layout;
    layout.shapes = {with_z(shape_of(SHP_POLYGONZ, {0}, OUTER), std::vector<double>(5, 1.0)),
                     shape_of(SHP_POLYLINE, {0, 2}, {{0, 0}, {1, 1}, {5, 5}, {6, 6}})};
    const fixture::scratch_dir dir;
    const opened o = open_shp(dir.write("plain.shp", fixture::shp_bytes(layout)));
    const read_result z = read_next(o.reader.get());
    ASSERT_TRUE(z.g);
    EXPECT_EQ(GEOMETRY_NULL, z.g->type);
    EXPECT_EQ("got type POLYGONZ but can't yet handle it\n", z.err);
    const read_result line = read_next(o.reader.get());
    ASSERT_TRUE(line.g);
    EXPECT_EQ(GEOMETRY_LINESTRING, line.g->type);
    EXPECT_EQ(4u, points_of(*line.g).size());
}

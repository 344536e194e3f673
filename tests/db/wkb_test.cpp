// The binary form of each shape type, handed to the server as a hex
// literal: the server stores exactly those bytes, reads the same geometry
// from the exact text of the shape, and takes an SRID beside the bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "all_shapes.h"
#include "db_client.h"
#include "wkb.h"
#include "wkt.h"

namespace {

using fixture::shape;
using fixture::xy;

shape of(std::int32_t type, std::vector<std::int32_t> parts, std::vector<xy> points)
{
    shape s;
    s.type = type;
    s.parts = std::move(parts);
    s.points = std::move(points);
    return s;
}

class DbWkb : public db::database_test {};

TEST_F(DbWkb, ServerStoresTheBytesAsWritten)
{
    const double third = 1.0 / 3;
    shape point_z = of(11, {}, {{-179.9 + third, 89.9}});
    point_z.z = {12.5};
    shape multipatch = of(31, {0}, {{0, 0}, {1, third}, {1, 1}, {0, 1}});
    multipatch.part_types = {1};  // a fan: two triangles
    multipatch.z = {1, 2, 3, 4};
    const std::vector<shape> shapes = {
        of(1, {}, {{third, -0.0}}),
        shape{},
        of(8, {}, {{0, 0}, {third, 5e-324}}),
        of(3, {0}, {{0, 0}, {1, third}}),
        of(3, {0, 2}, {{0, 0}, {1, 1}, {5, 5}, {6, -7}, {8, third}}),
        // An outer ring (clockwise) with its hole; two outer rings.
        of(5, {0, 5}, {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}, {1, 1}, {2, 1}, {2, third + 2}, {1, 2}, {1, 1}}),
        of(5, {0, 4}, {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {5, 5}, {5, 9}, {9, third}, {5, 5}}),
        point_z,
        multipatch,
    };
    fixture::shp_layout layout;
    layout.shapes = shapes;
    const auto geometries =
        fixture::read_all_shapes(scratch_.write_set("s", layout, std::nullopt).string() + ".shp");
    ASSERT_EQ(shapes.size(), geometries.size());

    std::vector<std::string> hexes;
    std::string select;
    for (const rirezeda::geometry_owner& g : geometries) {
        std::string wkb;
        std::string wkt;
        ASSERT_TRUE(rirezeda::wkb_write_hex(g.get(), wkb));
        ASSERT_TRUE(rirezeda::wkt_write_exact(g.get(), wkt));
        hexes.push_back(wkb);
        select += select.empty() ? "SELECT " : " UNION ALL SELECT ";
        select += "HEX(ST_AsWKB(ST_GeomFromWKB(x'" + wkb + "'))), HEX(ST_AsWKB(ST_GeomFromText('" + wkt +
                  "'))), ST_SRID(ST_GeomFromWKB(x'" + wkb + "', 4326))";
    }
    const db::rows stored = query(select);
    ASSERT_EQ(hexes.size(), stored.size());
    for (std::size_t i = 0; i < hexes.size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        EXPECT_EQ((std::vector<std::string>{hexes[i], hexes[i], "4326"}), stored[i]);
    }
}

}  // namespace

// The binary form of every shape type, handed to the server as a hex
// literal: the server stores exactly those bytes, reads the same geometry
// from the exact text of the shape, and takes an SRID beside the bytes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "all_shapes.h"
#include "db_client.h"
#include "shape_families.h"
#include "wkb.h"
#include "wkt.h"

namespace {

class DbWkb : public db::database_test {};

TEST_F(DbWkb, ServerStoresTheBytesAsWritten)
{
    std::vector<rirezeda::geometry_owner> geometries;
    for (const std::int32_t type : fixture::FAMILY_TYPES) {
        const std::string base = "type" + std::to_string(type);
        auto family = fixture::read_all_shapes(
            scratch_.write_set(base, fixture::shape_family(type), std::nullopt).string() + ".shp");
        std::move(family.begin(), family.end(), std::back_inserter(geometries));
    }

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

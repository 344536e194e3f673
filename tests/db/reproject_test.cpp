// --to-srid loaded into the private server: two sets in different UTM
// zones, each with its own .prj in the ESRI form, into one table in
// longitude-latitude; points whose position is known by hand.
#include <gtest/gtest.h>

#include <string>

#include "db_client.h"

namespace {

using db::rows;

// WGS 84 / UTM zone N north, as the common desktop GIS writes its .prj.
std::string utm_prj(int zone)
{
    const int central_meridian = zone * 6 - 183;
    return "PROJCS[\"WGS_1984_UTM_Zone_" + std::to_string(zone) +
           "N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
           "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
           "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\"," +
           std::to_string(central_meridian) +
           "],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
}

fixture::shp_layout points(std::vector<fixture::xy> at)
{
    return fixture::points(at.size(), [&at](std::size_t i) { return at[i]; });
}

class DbReproject : public db::database_test {};

TEST_F(DbReproject, SetsInTwoZonesLoadAsLongitudeLatitude)
{
    // On the central meridian: the equator, and 45 degrees north, whose
    // northing is the meridian arc (4,984,944.378 m) scaled by 0.9996.
    const std::filesystem::path west = scratch_.write_set("west", points({{500000, 0}, {500000, 4982950.4}}),
                                                          std::nullopt);
    scratch_.write("west.prj", fixture::text(utm_prj(31)));
    const std::filesystem::path east = scratch_.write_set("east", points({{500000, 0}}), std::nullopt);
    scratch_.write("east.prj", fixture::text(utm_prj(32)));

    const fixture::command_result converted =
        convert({"--modern", "--no-progress", "--to-srid=4326", "-t", "t", west.string(), east.string()});
    ASSERT_EQ(0, converted.status) << converted.err;
    sql(converted.out);
    EXPECT_EQ(query("SELECT DISTINCT ST_SRID(geo) FROM t"), (rows{{"4326"}}));
    EXPECT_EQ(query("SELECT ROUND(ST_X(geo), 9), ROUND(ST_Y(geo), 7) FROM t ORDER BY id"),
              (rows{{"3.000000000", "0.0000000"}, {"3.000000000", "45.0000000"}, {"9.000000000", "0.0000000"}}));
}

}  // namespace

/*
 * Tests how an SRID is chosen for a shapefile: srid_read_prj reads base.prj, and srid_from_prj
 * turns that into an optional SRID and a one-line note for the user. The constants are one-line
 * ESRI WKT for common projected systems, an ESRI-only state plane zone, and an OGC WKT that
 * carries authorities. Each case runs in a fresh scratch directory and checks the SRID, the note,
 * and that nothing reaches stderr.
 */
#include "srid.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"

namespace {

// .prj texts as the common desktop GIS writes them: ESRI's WKT on one line
// (WGS 84's is fixture::WGS84_PRJ).
constexpr const char* NAD83_UTM_15N =
    R"(PROJCS["NAD_1983_UTM_Zone_15N",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",)"
    R"(SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)"
    R"(PARAMETER["Central_Meridian",-93.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],)"
    R"(UNIT["Meter",1.0]])";
// Web Mercator under its ESRI name, which the cases expect to resolve to EPSG:3857.
constexpr const char* WEB_MERCATOR =
    R"(PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",)"
    R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
    R"(PROJECTION["Mercator_Auxiliary_Sphere"],PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],)"
    R"(PARAMETER["Central_Meridian",0.0],PARAMETER["Standard_Parallel_1",0.0],PARAMETER["Auxiliary_Sphere_Type",0.0],)"
    R"(UNIT["Meter",1.0]])";
// This has the same Transverse Mercator parameters as NAD83 UTM 15N apart from the datum and
// central meridian, so a match must depend on more than the projection.
constexpr const char* ETRS89_UTM_32N =
    R"(PROJCS["ETRS_1989_UTM_Zone_32N",GEOGCS["GCS_ETRS_1989",DATUM["D_ETRS_1989",)"
    R"(SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],)"
    R"(PARAMETER["Central_Meridian",9.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],)"
    R"(UNIT["Meter",1.0]])";
// ESRI:102649, a state plane zone in US survey feet that EPSG does not have.
constexpr const char* ARIZONA_CENTRAL_FEET =
    R"(PROJCS["NAD_1983_StatePlane_Arizona_Central_FIPS_0202_Feet",GEOGCS["GCS_North_American_1983",)"
    R"(DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],)"
    R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",699998.6],)"
    R"(PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-111.9166666666667],)"
    R"(PARAMETER["Scale_Factor",0.9999],PARAMETER["Latitude_Of_Origin",31.0],UNIT["Foot_US",0.3048006096012192]])";
// OGC WKT 1 with its authority, as GDAL writes a .prj of EPSG:4326.
constexpr const char* OGC_WGS84 =
    R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],)"
    R"(AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],)"
    R"(UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]])";

}  // namespace

TEST(SridFromPrj, IdentifiesCommonPrjTexts)
{
    // One row per .prj text; the expected SRID is empty when none should be chosen.
    struct srid_case {
        const char* what;
        std::string prj;
        std::optional<int> srid;
        std::string note;  // $ stands for the base name; * for the best match, which PROJ's database decides
    };
    // Failures are told apart by the note: PROJ cannot parse the text (including empty and
    // truncated texts), the text parses but matches no EPSG code at 90 % confidence, or the file
    // is over 65536 bytes. The oversized file is rejected by size even though it begins with a
    // valid CRS. A trailing CR LF does not stop identification.
    const srid_case cases[] = {
        {"GCS_WGS_1984", fixture::WGS84_PRJ, 4326, "Note: SRID 4326 for `$' (EPSG:4326 WGS 84, identified by PROJ from $.prj).\n"},
        {"line end after it", std::string(fixture::WGS84_PRJ) + "\r\n", 4326,
         "Note: SRID 4326 for `$' (EPSG:4326 WGS 84, identified by PROJ from $.prj).\n"},
        {"NAD83 UTM 15N", NAD83_UTM_15N, 26915,
         "Note: SRID 26915 for `$' (EPSG:26915 NAD83 / UTM zone 15N, identified by PROJ from $.prj).\n"},
        {"web mercator", WEB_MERCATOR, 3857,
         "Note: SRID 3857 for `$' (EPSG:3857 WGS 84 / Pseudo-Mercator, identified by PROJ from $.prj).\n"},
        {"ETRS89 UTM 32N", ETRS89_UTM_32N, 25832,
         "Note: SRID 25832 for `$' (EPSG:25832 ETRS89 / UTM zone 32N, identified by PROJ from $.prj).\n"},
        {"OGC WKT", OGC_WGS84, 4326, "Note: SRID 4326 for `$' (EPSG:4326 WGS 84, identified by PROJ from $.prj).\n"},
        {"ESRI only", ARIZONA_CENTRAL_FEET, std::nullopt,
         "Note: no SRID for `$' ($.prj matches no EPSG code with 90 % confidence*); --srid=N sets one.\n"},
        {"garbage", "this is not a coordinate system", std::nullopt,
         "Note: no SRID for `$' (PROJ cannot read $.prj); --srid=N sets one.\n"},
        {"cut short", std::string(NAD83_UTM_15N).substr(0, 120), std::nullopt,
         "Note: no SRID for `$' (PROJ cannot read $.prj); --srid=N sets one.\n"},
        {"empty", "", std::nullopt, "Note: no SRID for `$' (PROJ cannot read $.prj); --srid=N sets one.\n"},
        {"larger than a CRS", std::string(fixture::WGS84_PRJ) + std::string(65536, ' '), std::nullopt,
         "Note: no SRID for `$' ($.prj is larger than 65536 bytes); --srid=N sets one.\n"},
    };
    for (const auto& c : cases) {
        // A new scratch directory per case means each case reads only the s.prj it just wrote.
        const fixture::scratch_dir dir;
        dir.write("s.prj", fixture::text(c.prj));
        const std::string base = (dir.path() / "s").string();
        testing::internal::CaptureStderr();
        // As the notes show, the .prj looked for is the base path with .prj appended.
        const srid_choice choice = srid_from_prj(srid_read_prj(base, base), base);
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.what;  // PROJ's own log stays quiet
        EXPECT_EQ(c.srid, choice.srid) << c.what;
        std::string note = c.note;
        // Each pass finds the first remaining $ and puts the base path in its place.
        for (std::size_t at = note.find('$'); at != std::string::npos; at = note.find('$')) note.replace(at, 1, base);
        // With a star, only the text before and after it is compared: the prefix against the start
        // of the note and the tail against its end. Whatever PROJ names as its best match in
        // between is not checked.
        const std::size_t star = note.find('*');
        if (star == std::string::npos) {
            EXPECT_EQ(note, choice.note) << c.what;
        } else {
            EXPECT_EQ(note.substr(0, star), choice.note.substr(0, star)) << c.what;
            const std::string tail = note.substr(star + 1);
            // Guards the suffix comparison, because a note shorter than the tail would make the
            // start position wrap around and substr throw.
            ASSERT_GE(choice.note.size(), star + tail.size()) << c.what;
            EXPECT_EQ(tail, choice.note.substr(choice.note.size() - tail.size())) << c.what;
        }
    }
}

// Without any .prj file there is no SRID, and the note names the missing file.
TEST(SridFromPrj, NoPrjNoSrid)
{
    const fixture::scratch_dir dir;
    const std::string base = (dir.path() / "s").string();
    const srid_choice choice = srid_from_prj(srid_read_prj(base, base), base);
    EXPECT_FALSE(choice.srid.has_value());
    EXPECT_EQ("Note: no SRID for `" + base + "' (no " + base + ".prj); --srid=N sets one.\n", choice.note);
}

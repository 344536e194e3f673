// A set read from a zip archive with --modern, loaded into the private
// server: the table named after the set, every value and shape as the
// unzipped set's, the texts decoded by the archive's .cpg.
#include <gtest/gtest.h>

#include "db_client.h"
#include "zip_builder.h"

namespace {

using db::rows;

class DbArchive : public db::database_test {};

TEST_F(DbArchive, ZippedSetLoadsAsTheSet)
{
    fixture::dbf_layout table;
    table.fields = {{"NAME", 'C', 10, 0}, {"POP", 'N', 12, 0}};
    table.rows = {{"caf\xE9", "1200"}, {"", "123456789012"}, {"z", ""}};
    const fixture::shp_layout shapes = fixture::points(table.rows.size(), [](std::size_t i) {
        return fixture::xy{0.1 * double(i) - 179.9, 1.0 / 3 + double(i)};
    });
    std::filesystem::create_directory(scratch_.path() / "set");
    const std::filesystem::path base = scratch_.write_set("set/towns", shapes, table);
    scratch_.write("set/towns.cpg", fixture::text("1252"));
    std::vector<fixture::zip_member> members = fixture::set_members(base, "Export/Data/");
    for (fixture::zip_member& member : members) {
        for (char& c : member.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    members.push_back({"Export/readme.txt", fixture::text("about the towns")});
    fixture::write_zip(scratch_.path() / "towns.zip", members);

    const fixture::command_result converted = convert({"--modern", "--no-progress", "--srid=4326", "towns.zip"});
    ASSERT_EQ(0, converted.status) << converted.err;
    sql(converted.out);
    EXPECT_EQ(query("SELECT HEX(NAME), POP, ST_AsText(geo), ST_SRID(geo) FROM TOWNS ORDER BY id"),
              (rows{{"636166C3A9", "1200", "POINT(-179.9 0.3333333333333333)", "4326"},
                    {"NULL", "123456789012", "POINT(-179.8 1.3333333333333333)", "4326"},
                    {"7A", "NULL", "POINT(-179.70000000000002 2.3333333333333335)", "4326"}}));
    EXPECT_EQ(table_names_hex(), std::vector<std::string>{db::hex("TOWNS")});
}

}  // namespace

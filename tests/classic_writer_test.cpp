// The default output's writer, driven directly on builder-made sets: the
// quoting of names and texts in each form.
#include "classic_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "shapefile.h"
#include "writer_run.h"

namespace {

using fixture::scratch_dir;

options classic_options()
{
    options o;
    o.table = "t";
    o.auto_increment_key = "id";
    o.geometry_field = "geo";
    return o;
}

// Every name goes out between backquotes with its backquotes doubled: the
// table, a field used as the key, the geometry column and its index.
TEST(ClassicWriter, BackquotesInNamesAreDoubledInEveryPlace)
{
    const scratch_dir dir;
    fixture::dbf_layout table;
    table.fields = {{"A`B", 'C', 3, 0}};
    table.rows = {{"x"}};
    const auto base = dir.write_set("s", fixture::shapes_of(1, {fixture::point_at(1.5, 2)}), table);
    options o = classic_options();
    o.table = "t`1";
    o.auto_increment_key.reset();
    o.primary_key = "A`B";
    o.geometry_field = "g`eo";
    EXPECT_EQ("DROP TABLE IF EXISTS `t``1`;\n"
              "CREATE TABLE `t``1` (\n"
              "  `A``B`               CHAR(3) NOT NULL,\n"
              "  `g``eo`              GEOMETRY NOT NULL,\n"
              "  SPATIAL INDEX (`g``eo`),\n"
              "  PRIMARY KEY (`A``B`)\n"
              ");\n"
              "\n"
              "INSERT INTO `t``1` VALUES ('x', GEOMFROMTEXT('POINT(1.500000 2.000000)')\n"
              ");\n",
              fixture::write_sets(o, {base}));
}

// A text field's value in an INSERT and in a LOAD DATA line.
TEST(ClassicWriter, TextsAreEscapedForEachForm)
{
    const struct {
        const char* stored;
        const char* sql;
        const char* line;
    } cases[] = {
        {"O'Brien", "'O''Brien'", "O'Brien"},
        {"a\\b", "'a\\\\b'", "a\\\\b"},
        // The client would drop a CR that ends an input line.
        {"cr\r", "'cr\\r'", "cr\r"},
        {"tab\tlf\nx", "'tab\tlf\nx'", "tab\\tlf\\nx"},
    };
    const scratch_dir dir;
    fixture::dbf_layout table;
    table.fields = {{"T", 'C', 12, 0}};
    std::string sql;
    std::string lines;
    for (const auto& c : cases) {
        table.rows.push_back({c.stored});
        sql += std::string("INSERT INTO `t` VALUES (NULL, ") + c.sql + "\n);\n";
        lines += std::string("\\N\t") + c.line + "\n";
    }
    const auto base = dir.write_set("s", std::nullopt, table);
    options o = classic_options();
    o.member_flags = rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX;
    o.schema = false;
    EXPECT_EQ(sql, fixture::write_sets(o, {base}));
    o.delimited = true;
    EXPECT_EQ(lines, fixture::write_sets(o, {base}));
}

}  // namespace

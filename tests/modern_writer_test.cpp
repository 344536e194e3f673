// The --modern writer, driven directly on builder-made sets: the quoting of
// names and texts in each form, where statements end, and how the
// transaction ends.
#include "modern_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "shapefile.h"
#include "writer_run.h"

namespace {

using fixture::scratch_dir;

options modern_options()
{
    options o;
    o.mode = output_mode::modern;
    o.table = "t";
    o.auto_increment_key = "id";
    o.geometry_field = "geo";
    return o;
}

// The attributes-only set `base` of one text field NAME holding `rows`.
std::filesystem::path names_set(const scratch_dir& dir, const std::string& base, std::size_t rows)
{
    return dir.write_set(base, std::nullopt, fixture::named_rows(rows));
}

// Every name goes out between backquotes with its backquotes doubled: the
// table, the key, the columns in the schema and in each INSERT's column
// list, the geometry column and its index.
TEST(ModernWriter, BackquotesInNamesAreDoubledInEveryPlace)
{
    const scratch_dir dir;
    fixture::dbf_layout table;
    table.fields = {{"A`B", 'C', 3, 0}};
    table.rows = {{"x"}};
    const auto base = dir.write_set("s", fixture::shapes_of(1, {fixture::point_at(1.5, 2)}), table);
    options o = modern_options();
    o.table = "t`1";
    o.auto_increment_key = "i`d";
    o.geometry_field = "g`eo";
    EXPECT_EQ("SET NAMES utf8mb4;\n"
              "DROP TABLE IF EXISTS `t``1`;\n"
              "CREATE TABLE `t``1` (\n"
              "  `i``d`               INT UNSIGNED NOT NULL AUTO_INCREMENT,\n"
              "  `A``B`               CHAR(3),\n"
              "  `g``eo`              GEOMETRY NOT NULL,\n"
              "  SPATIAL INDEX (`g``eo`),\n"
              "  PRIMARY KEY (`i``d`)\n"
              ") DEFAULT CHARSET=utf8mb4;\n"
              "\n"
              "START TRANSACTION;\n"
              "INSERT INTO `t``1` (`A``B`, `g``eo`) VALUES\n"
              "('x', ST_GeomFromText('POINT(1.5 2)'));\n"
              "COMMIT;\n",
              fixture::write_sets(o, {base}));
}

// A text field's value in a multi-row INSERT and in a LOAD DATA line; a
// blank one is NULL in both.
TEST(ModernWriter, TextsAreEscapedForEachForm)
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
        {"  ", "NULL", "\\N"},
    };
    const scratch_dir dir;
    fixture::dbf_layout table;
    table.fields = {{"T", 'C', 12, 0}};
    std::string sql = "SET NAMES utf8mb4;\nSTART TRANSACTION;\nINSERT INTO `t` (`T`) VALUES\n";
    std::string lines;
    for (const auto& c : cases) {
        table.rows.push_back({c.stored});
        if (!lines.empty()) sql += ",\n";
        sql += std::string("(") + c.sql + ")";
        lines += std::string("\\N\t") + c.line + "\n";
    }
    sql += ";\nCOMMIT;\n";
    const auto base = dir.write_set("s", std::nullopt, table);
    options o = modern_options();
    o.member_flags = rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX;
    o.schema = false;
    EXPECT_EQ(sql, fixture::write_sets(o, {base}));
    o.delimited = true;
    EXPECT_EQ(lines, fixture::write_sets(o, {base}));
}

// A statement closes after rows_per_insert rows and at the end of each set;
// the next set starts its own statement with its own count.
TEST(ModernWriter, StatementsCloseAtRowsPerInsertAndAtEachSet)
{
    const scratch_dir dir;
    options o = modern_options();
    o.member_flags = rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX;
    o.schema = false;
    o.rows_per_insert = 2;
    EXPECT_EQ("SET NAMES utf8mb4;\n"
              "START TRANSACTION;\n"
              "INSERT INTO `t` (`NAME`) VALUES\n('r0'),\n('r1');\n"
              "INSERT INTO `t` (`NAME`) VALUES\n('r2');\n"
              "INSERT INTO `t` (`NAME`) VALUES\n('r0'),\n('r1');\n"
              "COMMIT;\n",
              fixture::write_sets(o, {names_set(dir, "a", 3), names_set(dir, "b", 2)}));
}

// The run's rows load together or not at all; a run that wrote no row
// opens no transaction, and LOAD DATA lines never do.
TEST(ModernWriter, FinishCommitsOrRollsBackTheTransaction)
{
    const struct {
        const char* what;
        bool succeeded;
        std::size_t rows;
        bool delimited;
        const char* expected;
    } cases[] = {
        {"succeeded", true, 1, false,
         "SET NAMES utf8mb4;\nSTART TRANSACTION;\nINSERT INTO `t` (`NAME`) VALUES\n('r0');\nCOMMIT;\n"},
        {"failed", false, 1, false,
         "SET NAMES utf8mb4;\nSTART TRANSACTION;\nINSERT INTO `t` (`NAME`) VALUES\n('r0');\nROLLBACK;\n"},
        {"failed before any row", false, 0, false, "SET NAMES utf8mb4;\n"},
        {"succeeded without rows", true, 0, false, "SET NAMES utf8mb4;\n"},
        {"failed in lines", false, 1, true, "\\N\tr0\n"},
    };
    for (const auto& c : cases) {
        const scratch_dir dir;
        options o = modern_options();
        o.member_flags = rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX;
        o.schema = false;
        o.delimited = c.delimited;
        EXPECT_EQ(c.expected, fixture::write_sets(o, {names_set(dir, "a", c.rows)}, c.succeeded)) << c.what;
    }
}

}  // namespace

// The --modern writer, driven directly on builder-made sets: the quoting of
// names and texts in each form, where statements end, and how the
// transaction ends.
#include "modern_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_builder.h"
#include "load_protocol.h"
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

// What a staged load writes before its CREATE TABLE: the connection's
// character set, and the sweep of the table's leftovers (its text is pinned
// by the golden files). The test program fixes the token to
// 0123456789abcdef.
std::string staged_prologue(const std::string& table)
{
    std::string text = "SET NAMES utf8mb4;\n";
    for (const std::string& statement : load_protocol_sweep(load_protocol_tables(table, "0123456789abcdef"))) {
        text += statement + ";\n";
    }
    return text;
}

// The statements around a staging table's CREATE TABLE that give it its owner.
const std::string CREATE_HEAD = "SET @varlofeed_sql = CONCAT('";
const std::string CREATE_TAIL =
    " COMMENT=', QUOTE(IFNULL(CONCAT(@varlofeed_owner, CONNECTION_ID()), 'varlofeed load')));\n"
    "PREPARE varlofeed_step FROM @varlofeed_sql;\n"
    "EXECUTE varlofeed_step;\n"
    "DEALLOCATE PREPARE varlofeed_step;\n";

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
    EXPECT_EQ(staged_prologue("t`1") + CREATE_HEAD +
                  "CREATE TABLE `t``1__load_0123456789abcdef` (\n"
                  "  `i``d`               INT UNSIGNED NOT NULL AUTO_INCREMENT,\n"
                  "  `A``B`               VARCHAR(3),\n"
                  "  `g``eo`              GEOMETRY NOT NULL,\n"
                  "  SPATIAL INDEX (`g``eo`),\n"
                  "  PRIMARY KEY (`i``d`)\n"
                  ") DEFAULT CHARSET=utf8mb4" +
                  CREATE_TAIL +
                  "\n"
                  "START TRANSACTION;\n"
                  "INSERT INTO `t``1__load_0123456789abcdef` (`A``B`, `g``eo`) VALUES\n"
                  "('x', ST_GeomFromWKB(x'0101000000000000000000F83F0000000000000040'));\n"
                  "COMMIT;\n"
                  "CREATE TABLE IF NOT EXISTS `t``1` LIKE `t``1__load_0123456789abcdef`;\n"
                  "RENAME TABLE `t``1` TO `t``1__old_0123456789abcdef`, `t``1__load_0123456789abcdef` TO `t``1`;\n"
                  "DROP TABLE IF EXISTS `t``1__old_0123456789abcdef`;\n",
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

// A load with schema and data goes into a staging table of its own that
// only a complete run swaps in; a failed or damaged run drops it. Data alone goes
// in one transaction, committed or rolled back; a run that wrote no row
// opens no transaction, and LOAD DATA lines never do.
TEST(ModernWriter, FinishSwapsInTheStagedTableOrLeavesTheTable)
{
    const std::string staged_head =
        staged_prologue("t") + CREATE_HEAD +
        "CREATE TABLE `t__load_0123456789abcdef` (\n"
        "  `id`                 INT UNSIGNED NOT NULL AUTO_INCREMENT,\n"
        "  `NAME`               VARCHAR(8),\n"
        "  PRIMARY KEY (`id`)\n) DEFAULT CHARSET=utf8mb4" +
        CREATE_TAIL + "\nSTART TRANSACTION;\nINSERT INTO `t__load_0123456789abcdef` (`NAME`) VALUES\n('r0');\n";
    const struct {
        const char* what;
        run_outcome outcome;
        bool schema;
        std::size_t rows;
        bool delimited;
        std::string expected;
    } cases[] = {
        {"staged, complete", run_outcome::complete, true, 1, false,
         staged_head + "COMMIT;\nCREATE TABLE IF NOT EXISTS `t` LIKE `t__load_0123456789abcdef`;\n"
                       "RENAME TABLE `t` TO `t__old_0123456789abcdef`, `t__load_0123456789abcdef` TO `t`;\n"
                       "DROP TABLE IF EXISTS `t__old_0123456789abcdef`;\n"},
        {"staged, failed", run_outcome::failed, true, 1, false,
         staged_head + "ROLLBACK;\nDROP TABLE IF EXISTS `t__load_0123456789abcdef`;\n"},
        {"staged, damaged", run_outcome::damaged, true, 1, false,
         staged_head + "ROLLBACK;\nDROP TABLE IF EXISTS `t__load_0123456789abcdef`;\n"},
        {"data alone, complete", run_outcome::complete, false, 1, false,
         "SET NAMES utf8mb4;\nSTART TRANSACTION;\nINSERT INTO `t` (`NAME`) VALUES\n('r0');\nCOMMIT;\n"},
        {"data alone, failed", run_outcome::failed, false, 1, false,
         "SET NAMES utf8mb4;\nSTART TRANSACTION;\nINSERT INTO `t` (`NAME`) VALUES\n('r0');\nROLLBACK;\n"},
        {"data alone, failed before any row", run_outcome::failed, false, 0, false, "SET NAMES utf8mb4;\n"},
        {"data alone without rows", run_outcome::complete, false, 0, false, "SET NAMES utf8mb4;\n"},
        {"failed in lines", run_outcome::failed, false, 1, true, "\\N\tr0\n"},
    };
    for (const auto& c : cases) {
        const scratch_dir dir;
        options o = modern_options();
        o.member_flags = rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX;
        o.schema = c.schema;
        o.delimited = c.delimited;
        EXPECT_EQ(c.expected, fixture::write_sets(o, {names_set(dir, "a", c.rows)}, c.outcome)) << c.what;
    }
}

}  // namespace

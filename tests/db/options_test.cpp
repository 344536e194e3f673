// The options that shape the table and choose the records, checked by what
// the server holds after loading: which table and columns exist, which key,
// which rows in which order.
#include <gtest/gtest.h>

#include <ostream>

#include "db_client.h"

namespace {

using db::rows;

struct option_case {
    const char* name;
    // Each conversion is loaded in turn, in the scratch directory that holds
    // the sets "north" and "south".
    std::vector<std::vector<std::string>> runs;
    std::string table;     // the one table that must exist afterwards
    rows columns;          // name, key and extra of each column, in order
    std::string select;    // the columns to read back, in key order
    rows expected;
};

void PrintTo(const option_case& c, std::ostream* os)
{
    *os << c.name;
}

const rows ID_NAME_CODE = {{"id", "PRI", "auto_increment"}, {"NAME", "", ""}, {"CODE", "", ""}};

const option_case OPTION_CASES[] = {
    {"NoSchemaAppendsASecondSet",
     {{"-t", "roads", "north"}, {"-s", "-t", "roads", "south"}},
     "roads",
     ID_NAME_CODE,
     "id, NAME, CODE",
     {{"1", "Main Street", "11"},
      {"2", "Mill Lane", "12"},
      {"3", "main street", "13"},
      {"4", "Quay", "21"},
      {"5", "MAIN STREET", "22"}}},
    {"SeveralFilesGoIntoTheFirstOnesTable",
     {{"north", "south"}},
     "north",
     ID_NAME_CODE,
     "id, NAME, CODE",
     {{"1", "Main Street", "11"},
      {"2", "Mill Lane", "12"},
      {"3", "main street", "13"},
      {"4", "Quay", "21"},
      {"5", "MAIN STREET", "22"}}},
    {"SchemaAndDataLoadedApart",
     {{"-n", "north"}, {"-s", "north"}},
     "north",
     ID_NAME_CODE,
     "id, NAME, CODE",
     {{"1", "Main Street", "11"}, {"2", "Mill Lane", "12"}, {"3", "main street", "13"}}},
    // The value matches without regard to case, in every file argument.
    {"QueryLoadsOnlyTheMatchingRows",
     {{"-q", "name=MAIN street", "north", "south"}},
     "north",
     ID_NAME_CODE,
     "id, NAME, CODE",
     {{"1", "Main Street", "11"}, {"2", "main street", "13"}, {"3", "MAIN STREET", "22"}}},
    {"RemapRenamesColumns",
     {{"-r", "name=label", "-r", "CODE=code_no", "north"}},
     "north",
     {{"id", "PRI", "auto_increment"}, {"label", "", ""}, {"code_no", "", ""}},
     "id, label, code_no",
     {{"1", "Main Street", "11"}, {"2", "Mill Lane", "12"}, {"3", "main street", "13"}}},
    // -p names a column after remapping; there is no auto-increment column.
    {"PrimaryKeyIsAnExistingColumn",
     {{"-r", "CODE=parcel", "-p", "parcel", "north", "south"}},
     "north",
     {{"NAME", "", ""}, {"parcel", "PRI", ""}},
     "parcel, NAME",
     {{"11", "Main Street"}, {"12", "Mill Lane"}, {"13", "main street"}, {"21", "Quay"}, {"22", "MAIN STREET"}}},
    {"AutoIncrementKeyIsNamed",
     {{"-a", "road_id", "north"}},
     "north",
     {{"road_id", "PRI", "auto_increment"}, {"NAME", "", ""}, {"CODE", "", ""}},
     "road_id, NAME",
     {{"1", "Main Street"}, {"2", "Mill Lane"}, {"3", "main street"}}},
};

fixture::dbf_layout roads(std::vector<std::vector<std::string>> rows)
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 16, 0}, {"CODE", 'N', 4, 0}};
    t.rows = std::move(rows);
    return t;
}

class DbOptions : public db::database_test, public ::testing::WithParamInterface<option_case> {};

TEST_P(DbOptions, TableHoldsWhatTheOptionsAskFor)
{
    const option_case& c = GetParam();
    scratch_.write_set("north", std::nullopt, roads({{"Main Street", "11"}, {"Mill Lane", "12"}, {"main street", "13"}}));
    scratch_.write_set("south", std::nullopt, roads({{"Quay", "21"}, {"MAIN STREET", "22"}}));

    for (std::vector<std::string> args : c.runs) {
        args.insert(args.begin(), "-S");
        load(args);
    }

    EXPECT_EQ(table_names_hex(), std::vector<std::string>{db::hex(c.table)});
    EXPECT_EQ(query("SELECT COLUMN_NAME, COLUMN_KEY, EXTRA FROM INFORMATION_SCHEMA.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + c.table + "' ORDER BY ORDINAL_POSITION"),
              c.columns);
    const std::string first_column = c.select.substr(0, c.select.find(','));
    EXPECT_EQ(query("SELECT " + c.select + " FROM `" + c.table + "` ORDER BY " + first_column), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DbOptions, ::testing::ValuesIn(OPTION_CASES),
                         [](const ::testing::TestParamInfo<option_case>& info) { return info.param.name; });

}  // namespace

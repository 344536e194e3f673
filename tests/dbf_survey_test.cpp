#include "dbf_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_builder.h"
#include "library_open.h"
#include "message_capture.h"
#include "owners.h"

using namespace rirezeda;

TEST(DbfSurveyNumber, DigitsBeforeAndAfterThePoint)
{
    struct number_case {
        std::vector<const char*> texts;
        int integer;
        int fraction;
        int values;
        bool exponent;
        bool not_plain;
    };
    const number_case cases[] = {
        {{"12.5", "-0012.125", "3"}, 2, 3, 3, false, false},  // leading zeros and sign do not count
        {{"0.000", ".5", "5."}, 1, 3, 3, false, false},        // trailing zeros count: the scale keeps them
        {{"", "*****"}, 0, 0, 0, false, false},               // no value stored
        {{"+99999999999999999999.1"}, 20, 1, 1, false, false},
        {{"1.5E+03", "2"}, 1, 0, 2, true, false},  // "2" is measured; the exponent is kept aside
        {{"1e", "1,5"}, 0, 0, 2, false, true},
        {{"12a"}, 0, 0, 1, false, true},
        {{"-"}, 0, 0, 1, false, true},
        {{"."}, 0, 0, 1, false, true},
    };
    for (const auto& c : cases) {
        dbf_number_digits digits;
        for (const char* text : c.texts) dbf_survey_number(text, digits);
        const std::string what = c.texts.front();
        EXPECT_EQ(c.integer, digits.integer) << what;
        EXPECT_EQ(c.fraction, digits.fraction) << what;
        EXPECT_EQ(c.values, digits.values) << what;
        EXPECT_EQ(c.exponent, digits.exponent) << what;
        EXPECT_EQ(c.not_plain, digits.not_plain) << what;
    }
}

TEST(DbfSurveyRun, ReadsWholeLiveRecordsOnceAndRewinds)
{
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 6, 0}, {"AREA", 'F', 10, 2}, {"N", 'N', 4, 0}};
    t.rows = {{"caf\xE9", "1.25", "7"}, {"plain", "123456.5", "1"}, {"x\xFC", "1.123", "2"}, {"last", "9", "3"}};
    t.deleted = {' ', ' ', '*'};
    t.record_padding = 2;
    t.end_marker = false;
    const fixture::scratch_dir dir;
    const auto bytes = fixture::dbf_bytes(t);
    // Cut inside the last record: it is not read, and nothing is said.
    const dbf_owner table = fixture::open_table(dir, fixture::cut(bytes, bytes.size() - 3), DBF_STORED_LAYOUT);
    const fixture::message_capture messages;
    std::vector<std::string> texts;
    dbf_survey survey;
    ASSERT_EQ(0, dbf_survey_run(table.get(), survey, [&texts](const dbf_field& field, std::string_view bytes) {
        texts.push_back(std::string(field.name) + "=" + std::string(bytes));
    }));
    EXPECT_EQ(std::vector<std::string>{"NAME=caf\xE9  "}, texts);  // as stored; the deleted x\xFC is not read
    EXPECT_EQ(2, survey.records);
    ASSERT_EQ(3u, survey.numbers.size());
    EXPECT_EQ(6, survey.numbers[1].integer);
    EXPECT_EQ(2, survey.numbers[1].fraction);
    EXPECT_EQ(0, survey.numbers[0].values);  // a C field is not measured
    EXPECT_EQ("", messages.text());
    EXPECT_EQ(0, table->deleted_records);
    EXPECT_EQ(-1, table->end_position);
    const dbf_record_owner first(dbf_read_next(table.get()));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("caf\xE9", first->cells[0].string);
}

// Under the stored layout the header's count ends the table for the survey
// too: a record past it (a stale count) sizes no column.
TEST(DbfSurveyRun, StoredLayoutStopsAtTheHeadersCount)
{
    fixture::dbf_layout t;
    t.fields = {{"N", 'N', 6, 0}};
    t.rows = {{"1"}, {"22"}, {"333333"}};
    t.record_count = 2;
    const fixture::scratch_dir dir;
    const auto path = dir.write("t.dbf", fixture::dbf_bytes(t));
    for (const std::int32_t flags : {DBF_STORED_LAYOUT, 0}) {
        dbf_owner table(dbf_init());
        table->flags = flags;
        ASSERT_GE(dbf_open(table.get(), path.c_str(), 'r'), 0);
        dbf_survey survey;
        ASSERT_EQ(0, dbf_survey_run(table.get(), survey, nullptr));
        EXPECT_EQ(flags != 0 ? 2 : 3, survey.records) << flags;
        EXPECT_EQ(flags != 0 ? 2 : 6, survey.numbers[0].integer) << flags;
    }
}

// One pass over a table's records before anything is written: it hands the
// caller every character text that holds a byte past ASCII (to weigh an
// encoding) and measures, for each numeric field, the digits its values take
// (to choose a column type that holds every one exactly).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "dbf.h"

namespace rirezeda {

// What the values of one N or F field look like, over the records read.
struct dbf_number_digits {
    std::int32_t integer = 0;   // most digits before the point, leading zeros dropped
    std::int32_t fraction = 0;  // most digits after the point, as stored (trailing zeros count)
    std::int64_t values = 0;    // texts holding a value: not blank, not all asterisks
    bool exponent = false;      // some value is written with an exponent ("1.5E+03")
    bool not_plain = false;     // some text is no decimal number at all ("1,5", "12a")
};

struct dbf_survey {
    std::vector<dbf_number_digits> numbers;  // one per field, in field order; zero for fields not N or F
    std::int64_t records = 0;                // records read (under DBF_STORED_LAYOUT, deleted ones skipped)
};

// Called with a C field and its stored bytes up to a NUL, when they hold a
// byte past ASCII. The bytes live in the table's buffer until the next read.
using dbf_text_visitor = std::function<void(const dbf_field& field, std::string_view bytes)>;

// Reads the table's records once from record 0, filling `survey` and calling
// `visit` (when set). Reads no further than the whole records the file
// holds (under DBF_STORED_LAYOUT, nor than the header counts) and prints
// nothing, so a table cut short is reported once, by the
// pass that converts it. Leaves the table at record 0 with its end position
// and deleted count as they were. Returns 0, or -1 after a message when
// memory runs out.
int dbf_survey_run(dbf* table, dbf_survey& survey, const dbf_text_visitor& visit);

// What one trimmed N or F text adds to `digits` (blanks around it removed).
void dbf_survey_number(std::string_view text, dbf_number_digits& digits);

}  // namespace rirezeda

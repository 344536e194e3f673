#include "sql_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using quoter = void (*)(std::string&, std::string_view);

// Each quoter appends: the text already in `out` ("<" here) stays.
TEST(SqlQuote, EachFormEscapesOnlyItsOwnCharacters)
{
    const struct {
        const char* what;
        quoter quote;
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        // Names: only the backquote is special, whatever else they hold.
        {"empty name", quote_name, "", "<``"},
        {"backquote in a name", quote_name, "a`b", "<`a``b`"},
        {"name of backquotes", quote_name, "``", "<``````"},
        {"quote and backslash in a name", quote_name, "it's \\", "<`it's \\`"},
        // Texts: quote and backslash doubled, CR as \r; tab, LF and backquote raw.
        {"empty text", quote_string, "", "<''"},
        {"quote", quote_string, "O'Brien", "<'O''Brien'"},
        {"backslash", quote_string, "a\\b", "<'a\\\\b'"},
        {"carriage return", quote_string, "a\r\nb\r", "<'a\\r\nb\\r'"},
        {"raw in a text", quote_string, "\t\n`", "<'\t\n`'"},
        {"all of them in a row", quote_string, "''\\\\\r\r", "<'''''\\\\\\\\\\r\\r'"},
        {"body without quotes", quote_string_body, "x'\\", "<x''\\\\"},
        // A statement for PREPARE: quote and backslash doubled, CR raw as in
        // the rest of the script.
        {"statement", quote_statement, "CREATE `it's\\\r\n`", "<'CREATE `it''s\\\\\r\n`'"},
        // LOAD DATA lines: backslash, tab and LF escaped; quote and CR raw.
        {"delimited escapes", quote_delimited, "a\\b\tc\nd", "<a\\\\b\\tc\\nd"},
        {"raw in a line", quote_delimited, "'\r`", "<'\r`"},
        {"empty line value", quote_delimited, "", "<"},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        c.quote(out, c.text);
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

// The quoted name is padded to 20 bytes, then one blank; a longer one is
// followed by the blank alone.
TEST(SqlQuote, ColumnLinePadsTheQuotedNameTo20Bytes)
{
    const struct {
        std::string_view name;
        std::string_view expected;
    } cases[] = {
        {"id", "  `id`                 INT,\n"},
        {"i`d", "  `i``d`               INT,\n"},
        {"eighteen_letters__", "  `eighteen_letters__` INT,\n"},
        {"nineteen_letters___", "  `nineteen_letters___` INT,\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        quote_column_line(out, c.name, "INT,\n");
        EXPECT_EQ(c.expected, out) << c.name;
    }
}

}  // namespace

// Texts in every encoding path of the --modern output, loaded into the
// server through a client whose own character set is latin1 and read back
// with HEX(): the bytes must be the UTF-8 worked out by hand and, where GDAL
// reads the same file the same way, what GDAL's reading gives.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "db_client.h"
#include "gdal_reading.h"

namespace {

using db::rows;

// One table of one C field whose stored bytes are given exactly.
struct encoding_case {
    const char* name;
    std::string field;                // the field name as stored
    std::vector<std::string> texts;   // stored bytes, one record each
    std::uint8_t driver;              // language-driver byte
    std::optional<std::string> cpg;   // the .cpg beside the set
    std::vector<std::string> options; // further converter options
    std::string column_hex;           // UTF-8 of the column name
    std::vector<std::string> utf8;    // hand-worked UTF-8 of each text, in HEX; "NULL" for none
    std::string stderr_text;          // the note and warnings; $ stands for the base name
    // GDAL's reading agrees when opened with these open options (none: it
    // reads the file otherwise, and only the hand-worked bytes count).
    std::optional<std::vector<std::string>> gdal_options;
};

const encoding_case CASES[] = {
    // TSCII decodes one byte to up to four characters: the CHAR column is
    // as wide as the widest decoded text, so a full field loads whole.
    {"CpgWideningEncoding", "NAME", {std::string(12, '\x82')}, 0, "TSCII", {}, "4E414D45",
     // iconv's whole conversion (TSCII reorders within a run of bytes).
     {"E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80E0AEB8E0AF8DE0AEB0E0AF80"},
     "Note: texts of `$' are read as TSCII (from $.cpg).\n", std::nullopt},
    {"CpgByName", "NAME", {"\xA3\xF3" "d\xBC", "\xB1\xE6"}, 0x57, "ISO-8859-2\r\n", {}, "4E414D45",
     {"C581C3B364C5BA", "C485C487"},  // Łódź ąć
     "Note: texts of `$' are read as ISO-8859-2 (from $.cpg).\n", std::vector<std::string>{}},
    {"CpgByNumber", "NAME", {"\xCC\xEE\xF1\xEA\xE2\xE0"}, 0, "1251", {}, "4E414D45",
     {"D09CD0BED181D0BAD0B2D0B0"},  // Москва
     "Note: texts of `$' are read as CP1251 (from $.cpg).\n", std::vector<std::string>{}},
    {"LanguageDriverByte", "NAME", {"\x8C\xAE\xE1\xAA\xA2\xA0"}, 0x26, std::nullopt, {}, "4E414D45",
     {"D09CD0BED181D0BAD0B2D0B0"},  // Москва in code page 866
     "Note: texts of `$' are read as CP866 (from the language-driver byte 0x26).\n", std::vector<std::string>{}},
    // The "ANSI" driver byte is read as Windows 1252, where 0x80 is the euro
    // sign; GDAL reads it as ISO-8859-1, so only the hand-worked bytes count.
    {"AnsiDriverByteIsWindows1252", "NAM\xC9", {"caf\xE9 \x80"}, 0x57, std::nullopt, {}, "4E414DC389",
     {"636166C3A920E282AC"},
     "Note: texts of `$' are read as CP1252 (from the language-driver byte 0x57).\n", std::nullopt},
    {"EncodingOptionOverAll", "NAME", {"\x81" "ber", "\x9B"}, 0x57, "UTF-8", {"--encoding=CP437"}, "4E414D45",
     {"C3BC626572", "C2A2"},  // über ¢
     "Note: texts of `$' are read as CP437 (from --encoding).\n", std::vector<std::string>{"ENCODING=CP437"}},
    {"UndeclaredUtf8", "NAME", {"Z\xC3\xBCrich", "\xE6\x9D\xB1\xE4\xBA\xAC", "plain"}, 0, std::nullopt, {},
     "4E414D45", {"5AC3BC72696368", "E69DB1E4BAAC", "706C61696E"},
     "Note: texts of `$' are read as UTF-8 (none declared; every text is valid UTF-8).\n",
     std::vector<std::string>{}},
    // One text that is not UTF-8 makes the whole table Latin-1, the valid
    // UTF-8 text too: GDAL agrees when told the table is Latin-1.
    {"UndeclaredLatin1", "NAME", {"Z\xC3\xBCrich", "Z\xFCrich"}, 0, std::nullopt, {}, "4E414D45",
     {"5AC383C2BC72696368", "5AC3BC72696368"},
     "Note: texts of `$' are read as ISO-8859-1 (none declared; some texts are not UTF-8 and read best as "
     "ISO-8859-1, clearly better than as CP1251; --encoding overrides).\n",
     std::vector<std::string>{"ENCODING=ISO-8859-1"}},
    // Tables of other scripts that declare nothing: their page is found
    // from the texts. A double-byte page decodes two bytes to one
    // character; Thai decodes one byte to three UTF-8 bytes, and a text
    // that fills its field still fits its column.
    // A text ends at its first NUL, in every page: the lead byte after it is
    // neither weighed nor read.
    {"UndeclaredShiftJis", "NAME", {"\x93\x8C\x8B\x9E\x93\x73", "\x90\xE7\x91\xE3\x93\x63\x8B\xE6",
                                    std::string("\x93\xDF\x94\x65\x8E\x73\0\x93", 8)},
     0, std::nullopt, {}, "4E414D45",
     {"E69DB1E4BAACE983BD", "E58D83E4BBA3E794B0E58CBA", "E982A3E8A687E5B882"},  // 東京都 千代田区 那覇市
     "Note: texts of `$' are read as CP932 (none declared; some texts are not UTF-8 and read best as CP932, "
     "clearly better than as CP1251; --encoding overrides).\n",
     std::vector<std::string>{"ENCODING=CP932"}},
    {"UndeclaredWindows1251", "NAME", {"\xCC\xEE\xF1\xEA\xE2\xE0", "\xCA\xE0\xE7\xE0\xED\xFC", "\xCE\xEC\xF1\xEA"},
     0, std::nullopt, {}, "4E414D45",
     {"D09CD0BED181D0BAD0B2D0B0", "D09AD0B0D0B7D0B0D0BDD18C", "D09ED0BCD181D0BA"},  // Москва Казань Омск
     "Note: texts of `$' are read as CP1251 (none declared; some texts are not UTF-8 and read equally well as "
     "CP1251 and CP1253, and their characters' frequencies point to CP1251; --encoding decides).\n",
     std::vector<std::string>{"ENCODING=CP1251"}},
    {"UndeclaredEucKr", "NAME", {"\xBC\xAD\xBF\xEF\xC6\xAF\xBA\xB0\xBD\xC3", "\xC1\xBE\xB7\xCE\xB1\xB8",
                                 "\xBA\xCE\xBB\xEA\xB1\xA4\xBF\xAA\xBD\xC3"},
     0, std::nullopt, {}, "4E414D45",
     // 서울특별시 종로구 부산광역시
     {"EC849CEC9AB8ED8AB9EBB384EC8B9C", "ECA285EBA19CEAB5AC", "EBB680EC82B0EAB491EC97ADEC8B9C"},
     "Note: texts of `$' are read as CP949 (none declared; some texts are not UTF-8 and read equally well as "
     "CP949, EUC-JP and GBK, and their characters' frequencies point to CP949; --encoding decides).\n",
     std::vector<std::string>{"ENCODING=CP949"}},
    {"UndeclaredThaiFillsItsField", "NAME", {"\xCA\xD8\xC3\xD2\xC9\xAE\xC3\xEC\xB8\xD2\xB9\xD5",
                                             "\xC0\xD9\xE0\xA1\xE7\xB5"},
     0, std::nullopt, {}, "4E414D45",
     // สุราษฎร์ธานี, twelve characters in twelve bytes; ภูเก็ต
     {"E0B8AAE0B8B8E0B8A3E0B8B2E0B8A9E0B88EE0B8A3E0B98CE0B898E0B8B2E0B899E0B8B5",
      "E0B8A0E0B8B9E0B980E0B881E0B987E0B895"},
     "Note: texts of `$' are read as CP874 (none declared; some texts are not UTF-8 and read best as CP874, "
     "a little better than as EUC-JP; --encoding overrides).\n",
     std::vector<std::string>{"ENCODING=CP874"}},
    // The "ANSI" driver byte is only a hint: UTF-8 texts are read as UTF-8.
    {"AnsiDriverByteOverUtf8", "NAME", {"Z\xC3\xBCrich", "S\xC3\xA3o Paulo"}, 0x57, std::nullopt, {}, "4E414D45",
     {"5AC3BC72696368", "53C3A36F205061756C6F"},
     "Note: texts of `$' are read as UTF-8 (the language-driver byte 0x57 names CP1252, but every text is valid "
     "UTF-8).\n",
     std::vector<std::string>{"ENCODING=UTF-8"}},
    // A text not valid in the declared encoding is read as ISO-8859-1, with
    // a warning; the valid texts around it are read as declared, and a
    // blank text is NULL.
    {"TextInvalidInItsDeclaredEncoding", "NAME", {"Z\xC3\xBCrich", "Z\xFCrich", "   "}, 0, "UTF-8", {}, "4E414D45",
     {"5AC3BC72696368", "5AC3BC72696368", "NULL"},
     "Note: texts of `$' are read as UTF-8 (from $.cpg).\n"
     "Record 2, field NAME: text not valid in UTF-8; read as ISO-8859-1.\n",
     std::nullopt},
    {"TextInvalidInADoubleBytePage", "NAME", {"\x93\xFA\x96\x7B", "\x93"}, 0x13, std::nullopt, {}, "4E414D45",
     {"E697A5E69CAC", "C293"},  // 日本; a lead byte alone
     "Note: texts of `$' are read as CP932 (from the language-driver byte 0x13).\n"
     "Record 2, field NAME: text not valid in CP932; read as ISO-8859-1.\n",
     std::nullopt},
};

void PrintTo(const encoding_case& c, std::ostream* os)
{
    *os << c.name;
}

// GDAL's reading of the table's first column, opened with the open options
// that follow the path: each value's UTF-8 in HEX, "NULL" for an empty one
// (GDAL reads a blank text as empty). Bytes that are no UTF-8 come through
// as they are.
constexpr const char* GDAL_COLUMN = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
source = gdal.OpenEx(sys.argv[1], gdal.OF_VECTOR, open_options=sys.argv[2:])
for feature in source.GetLayer():
    text = feature.GetFieldAsString(0).encode('utf-8', 'surrogateescape')
    print(text.hex().upper() if text else 'NULL')
)";

rows gdal_reading(const std::filesystem::path& dbf, const std::vector<std::string>& open_options)
{
    std::vector<std::string> args = {dbf.string()};
    args.insert(args.end(), open_options.begin(), open_options.end());
    rows values;
    for (const std::string& line : fixture::gdal_script(GDAL_COLUMN, args, dbf.parent_path())) {
        values.push_back({line});
    }
    return values;
}

class DbTextEncoding : public db::database_test, public ::testing::WithParamInterface<encoding_case> {};

TEST_P(DbTextEncoding, TextsArriveAsUtf8)
{
    const encoding_case& c = GetParam();
    fixture::dbf_layout table;
    table.fields = {{c.field, 'C', 12, 0}};
    for (const std::string& text : c.texts) table.rows.push_back({text});
    fixture::bytes bytes = fixture::dbf_bytes(table);
    bytes[29] = static_cast<std::byte>(c.driver);
    const std::filesystem::path dbf = scratch_.write("names.dbf", bytes);
    if (c.cpg) scratch_.write("names.cpg", fixture::text(*c.cpg));

    std::vector<std::string> args = {"--modern", "-S", "-t", "t"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("names");
    const fixture::command_result converted = convert(args);
    ASSERT_EQ(converted.status, 0) << converted.err;
    std::string expected_err = c.stderr_text;
    for (std::size_t at = expected_err.find('$'); at != std::string::npos; at = expected_err.find('$')) {
        expected_err.replace(at, 1, "names");
    }
    EXPECT_EQ(converted.err, expected_err);
    sql(converted.out);

    EXPECT_EQ(value("SELECT HEX(COLUMN_NAME) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = 't' AND ORDINAL_POSITION = 2"),
              c.column_hex);
    // The column by its position: its name may be any text.
    const rows stored = query("WITH v (c1, c2) AS (SELECT * FROM t) SELECT IFNULL(HEX(c2), 'NULL') FROM v ORDER BY c1");
    rows expected;
    for (const std::string& text : c.utf8) expected.push_back({text});
    EXPECT_EQ(stored, expected);

    if (c.gdal_options) {
        EXPECT_EQ(stored, gdal_reading(dbf, *c.gdal_options)) << "GDAL reads the file otherwise";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DbTextEncoding, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<encoding_case>& info) { return info.param.name; });

}  // namespace

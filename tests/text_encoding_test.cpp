/*
 * Tests how the encoding of a table's text fields is found and how its bytes are decoded.
 * encoding_from_cpg and encoding_from_language_driver map a .cpg's contents or a header byte to a
 * converter name. text_decoder appends UTF-8 to its output and falls back to Latin-1 on bytes it
 * cannot convert. encoding_choose picks an encoding in the order option, .cpg, driver byte, then a
 * guess from the texts, and returns a note giving its reason. Most encoding_choose tests write a
 * one-field table into a scratch directory, open it without .shp and .shx, and several then read
 * record 0 to show the choice left the table ready for the conversion pass.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture_builder.h"
#include "library_open.h"
#include "message_capture.h"
#include "owners.h"

using rirezeda::shapefile_owner;

namespace {

// A set of one C field holding `texts`, with the language-driver byte set
// and a .cpg beside it when given.
std::filesystem::path write_set(const fixture::scratch_dir& dir, const std::vector<std::string>& texts,
                                std::uint8_t driver = 0, const std::optional<std::string>& cpg = std::nullopt)
{
    // The layout has one C field, NAME, and one row for each text, in the order given, so row i
    // holds texts[i].
    fixture::dbf_layout t;
    // The width starts at 20 and grows to the longest text so no text is cut. For example, texts
    // of 5 and 27 bytes give a field 27 wide.
    std::size_t width = 20;
    for (const auto& text : texts) width = std::max(width, text.size());
    t.fields = {{"NAME", 'C', static_cast<std::uint8_t>(width), 0}};
    for (const auto& text : texts) t.rows.push_back({text});
    auto bytes = fixture::dbf_bytes(t);
    // Byte 29 is patched after dbf_bytes builds the table, so the layout needs no field for the
    // driver byte. The default 0 is the value encoding_from_language_driver maps to nothing, so it
    // stands for no declaration.
    bytes[29] = static_cast<std::byte>(driver);
    dir.write("t.dbf", bytes);
    // The .cpg is written only when a value is given, so std::nullopt means no .cpg file at all,
    // which differs from a file that is empty.
    if (cpg) dir.write("t.cpg", fixture::text(*cpg));
    // The result has no extension; both open_table_only and encoding_choose take this base path
    // and find t.dbf and t.cpg beside it.
    return dir.path() / "t";
}

// The set at `base` with its table alone.
shapefile_owner open_table_only(const std::filesystem::path& base)
{
    // Dropping .shp and .shx lets the set open from t.dbf and t.cpg alone, which is all write_set
    // produces.
    return fixture::open_set(base, rirezeda::SHAPEFILE_NO_SHP | rirezeda::SHAPEFILE_NO_SHX);
}

}  // namespace

// Each accepted spelling must map to one canonical name: case, spaces, line ends, underscores, a
// byte-order mark, NUL padding, ANSI/OEM/windows- prefixes and bare code-page numbers all reduce
// to the same result.
TEST(EncodingFromCpg, NamesAndNumbersWritersPutInCpgFiles)
{
    // string_view is used so the NUL-padded entry keeps all 6 bytes; a const char* would end the
    // text at its first NUL and never test the padding.
    const std::pair<std::string_view, const char*> cases[] = {
        {"UTF-8", "UTF-8"},
        {"utf8\r\n", "UTF-8"},
        {"65001", "UTF-8"},
        {"\xEF\xBB\xBFUTF-8\n", "UTF-8"},       // a byte-order mark before the name
        {std::string_view("1252\0\0", 6), "CP1252"},  // padded with NULs
        {"1252", "CP1252"},
        {"  ANSI 1252 ", "CP1252"},
        {"ANSI_1251", "CP1251"},
        {"windows-1251", "CP1251"},
        {"CP1251", "CP1251"},
        {"cp1250", "CP1250"},
        {"1258", "CP1258"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"iso_8859_2", "ISO-8859-2"},
        {"88591", "ISO-8859-1"},
        {"8859-1", "ISO-8859-1"},
        {"8859_15", "ISO-8859-15"},
        {"28591", "ISO-8859-1"},
        {"852", "CP852"},
        {"OEM 866", "CP866"},
        {"437", "CP437"},
        {"850", "CP850"},
        {"874", "CP874"},
        {"932", "CP932"},
        {"SJIS", "CP932"},
        {"Shift_JIS", "CP932"},
        {"936", "CP936"},
        {"GBK", "GBK"},
        {"GB2312", "GBK"},
        {"949", "CP949"},
        {"950", "CP950"},
        {"big5", "CP950"},
        {"KOI8-R", "KOI8-R"},
        {"20866", "KOI8-R"},
        {"latin1", "ISO-8859-1"},
        {"LATIN9", "ISO-8859-15"},
        {"LDID/87", "CP1252"},
        {"EUC-JP", "EUC-JP"},
        {"GB18030", "GB18030"},
    };
    for (const auto& [text, expected] : cases) {
        const auto name = encoding_from_cpg(text);
        // ASSERT ends the test at the first case with no name, so the dereference below is never
        // reached on an empty optional.
        ASSERT_TRUE(name.has_value()) << text;
        EXPECT_EQ(expected, *name) << text;
    }
    // These must yield no name rather than a fallback: empty or blank text, a bare "ANSI" with no
    // number, numbers with no mapping, two numbers at once, and LDID forms with unmapped values.
    for (const char* unknown : {"", "  \r\n", "12345", "ANSI", "8859-12", "NO SUCH ENCODING", "1252 1251",
                                "LDID/0", "LDID/999"}) {
        EXPECT_FALSE(encoding_from_cpg(unknown).has_value()) << unknown;
    }
}

TEST(EncodingFromLanguageDriver, CommonWindowsAndDosCodePages)
{
    // Several bytes share a page: 0x03, 0x57, 0x58 and 0x59 all give CP1252; 0x26 and 0x65 give
    // CP866; 0x13 and 0x7B give CP932.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x57, "CP1252"}, {0x58, "CP1252"},
        {0x59, "CP1252"}, {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x26, "CP866"},
        {0x13, "CP932"},  {0x7B, "CP932"},  {0x4D, "CP936"},  {0x4E, "CP949"},  {0x4F, "CP950"},
        {0x7C, "CP874"},  {0x7D, "CP1255"}, {0x7E, "CP1256"}, {0xC8, "CP1250"}, {0xC9, "CP1251"},
        {0xCA, "CP1254"}, {0xCB, "CP1253"}, {0xCC, "CP1257"}, {0x6A, "CP737"},  {0x6B, "CP857"},
        {0x04, "MACINTOSH"},
    };
    for (const auto& [code, expected] : cases) {
        const auto name = encoding_from_language_driver(code);
        ASSERT_TRUE(name.has_value()) << int(code);
        EXPECT_EQ(expected, *name) << int(code);
        // Opening a decoder on each result checks that the mapped name is spelled the way the
        // converter accepts, not only that the table holds it.
        text_decoder decoder;
        EXPECT_TRUE(decoder.open(*name)) << *name;  // every mapped name is one iconv converts
    }
    // 0x00 is among the unmapped bytes, which is why write_set can use it to mean that no driver
    // byte is set.
    for (const std::uint8_t unknown : {0x00, 0x68, 0x69, 0xFF}) {
        EXPECT_FALSE(encoding_from_language_driver(unknown).has_value()) << int(unknown);
    }
}

TEST(TextDecoder, ConvertsToUtf8AndFallsBackToLatin1)
{
    // The expected UTF-8 is kept as hex so a failure prints the exact bytes. valid is what to_utf8
    // returns, which is false even when output is still appended.
    struct decode_case {
        const char* encoding;
        std::string bytes;
        std::string utf8;  // hex
        bool valid;
    };
    const decode_case cases[] = {
        {"CP1252", "caf\xE9 \x80", "636166C3A920E282AC", true},       // é, €
        {"1252", "\x93q\x94", "E2809C71E2809D", true},                // curly quotes; a .cpg-style name
        {"ISO-8859-1", "\x80\xE9", "C280C3A9", true},                  // a C1 control stays U+0080
        {"CP437", "\x81\x9B", "C3BCC2A2", true},                       // ü ¢
        {"CP850", "\x9B", "C3B8", true},                               // ø
        {"CP852", "\xA5", "C485", true},                               // ą
        {"CP866", "\x8C\xAE", "D09CD0BE", true},                       // Мо
        {"CP1251", "\xCC\xEE", "D09CD0BE", true},                      // Мо
        {"CP932", "\x93\xFA\x96\x7B", "E697A5E69CAC", true},           // 日本
        {"CP932", "a\\b~", "615C627E", true},                          // ASCII copied as is
        {"UTF-8", "Z\xC3\xBCrich", "5AC3BC72696368", true},
        {"UTF-8", "Z\xFCrich", "5AC3BC72696368", false},               // invalid: read as Latin-1
        {"CP1252", "\x81", "C281", false},                             // undefined in 1252
        {"CP932", "\x93", "C293", false},                              // a lead byte cut short
        {"CP1252", "", "", true},
    };
    for (const auto& c : cases) {
        text_decoder decoder;
        ASSERT_TRUE(decoder.open(c.encoding)) << c.encoding;
        // out starts as "x" so the test can tell appending from replacing: every expected hex
        // string begins with 78, the 'x', and is followed by the converted bytes.
        std::string out = "x";
        // For invalid input the call returns false but still appends the bytes read as Latin-1.
        // For example, UTF-8 "Z\xFCrich" gives 5A C3BC 72696368, which is ü as U+00FC.
        EXPECT_EQ(c.valid, decoder.to_utf8(c.bytes, out)) << c.encoding << " " << fixture::hex(c.bytes);
        EXPECT_EQ("78" + c.utf8, fixture::hex(out))
            << c.encoding << " " << fixture::hex(c.bytes);  // appended, not replaced
    }
    // An unknown name makes open return false; encoding_choose depends on this to refuse an
    // option.
    text_decoder unknown;
    EXPECT_FALSE(unknown.open("NO-SUCH-ENCODING"));
}

TEST(TextDecoder, LongTextsGrowTheirRoom)
{
    // Every byte of a CP1252 text of 0x80 bytes becomes three UTF-8 bytes.
    text_decoder decoder;
    ASSERT_TRUE(decoder.open("CP1252"));
    std::string out;
    // Each 0x80 byte becomes the three-byte euro sign, so 10000 input bytes must give 30000 output
    // bytes. This checks that the conversion keeps going after its output outgrows the input's
    // size.
    EXPECT_TRUE(decoder.to_utf8(std::string(10000, '\x80'), out));
    EXPECT_EQ(30000u, out.size());
    // The last three bytes, at offset 29997, are checked to show the tail was converted and not
    // cut off.
    EXPECT_EQ("E282AC", fixture::hex(out.substr(29997)));
}

TEST(EncodingChoose, OptionThenCpgThenDriverThenTheTexts)
{
    // reason is the text the note holds in parentheses, and a '$' in it stands for the base path,
    // which is only known once the scratch directory exists.
    struct choose_case {
        const char* what;
        std::vector<std::string> texts;
        std::uint8_t driver;
        std::optional<std::string> cpg;
        std::optional<std::string> option;
        std::string encoding;
        std::string reason;  // the note's text in parentheses
    };
    // Reasons join with "; " as each source is passed over. For example, "unknown cpg, then
    // driver" rejects WHATEVER and then takes 0x03, giving CP1252. The 261-byte .cpg is refused
    // for its size, even though trimming it would leave UTF-8.
    const choose_case cases[] = {
        {"option over all", {"a"}, 0x57, "UTF-8", "windows-1250", "CP1250", "from --encoding"},
        {"cpg by name", {"a"}, 0x26, "ISO-8859-2\r\n", std::nullopt, "ISO-8859-2", "from $.cpg"},
        {"cpg by number", {"a"}, 0, "1252", std::nullopt, "CP1252", "from $.cpg"},
        {"driver byte", {"\xE9t\xE9"}, 0x64, std::nullopt, std::nullopt, "CP852",
         "from the language-driver byte 0x64"},
        {"unknown cpg, then driver", {"a"}, 0x03, "WHATEVER", std::nullopt, "CP1252",
         "$.cpg names no known encoding: `WHATEVER'; from the language-driver byte 0x03"},
        {"cpg larger than a name", {"a"}, 0x03, "UTF-8" + std::string(256, ' '), std::nullopt, "CP1252",
         "$.cpg is larger than 256 bytes; from the language-driver byte 0x03"},
        {"unknown driver", {"a"}, 0x68, std::nullopt, std::nullopt, "UTF-8",
         "unknown language-driver byte 0x68; none declared; every text is ASCII"},
        {"undeclared UTF-8", {"a", "Z\xC3\xBCrich"}, 0, std::nullopt, std::nullopt, "UTF-8",
         "none declared; every text is valid UTF-8"},
        {"undeclared Latin-1", {"Z\xC3\xBCrich", "Z\xFCrich"}, 0, std::nullopt, std::nullopt, "ISO-8859-1",
         "none declared; some texts are not UTF-8 and read best as ISO-8859-1, clearly better than as CP1251; "
         "--encoding overrides"},
        {"undeclared ASCII", {"a", "b"}, 0, std::nullopt, std::nullopt, "UTF-8",
         "none declared; every text is ASCII"},
        // The "ANSI" driver byte is a hint, not a declaration: UTF-8 texts
        // past ASCII are read as UTF-8, the others as Windows 1252.
        {"ANSI driver over UTF-8", {"a", "Z\xC3\xBCrich"}, 0x57, std::nullopt, std::nullopt, "UTF-8",
         "the language-driver byte 0x57 names CP1252, but every text is valid UTF-8"},
        {"ANSI driver over Latin-1", {"Z\xC3\xBCrich", "Z\xFCrich"}, 0x57, std::nullopt, std::nullopt, "CP1252",
         "from the language-driver byte 0x57"},
        {"ANSI driver over ASCII", {"a"}, 0x57, std::nullopt, std::nullopt, "CP1252",
         "from the language-driver byte 0x57"},
    };
    // Each case gets its own scratch directory, so no .cpg from an earlier case is left beside the
    // table.
    for (const auto& c : cases) {
        const fixture::scratch_dir dir;
        const auto base = write_set(dir, c.texts, c.driver, c.cpg);
        const shapefile_owner set = open_table_only(base);
        const auto choice = encoding_choose(set.get(), set->base_name, c.option);
        ASSERT_TRUE(choice.has_value()) << c.what;
        EXPECT_EQ(c.encoding, choice->name) << c.what;
        std::string reason = c.reason;
        // Only the first '$' is replaced; each reason in the cases holds at most one.
        if (const auto at = reason.find('$'); at != std::string::npos) reason.replace(at, 1, base.string());
        EXPECT_EQ("Note: texts of `" + base.string() + "' are read as " + c.encoding + " (" + reason + ").\n",
                  choice->note)
            << c.what;
        // The conversion starts at record 0 whatever the choice read.
        const rirezeda::dbf_record_owner first(rirezeda::dbf_read_next(set->dbf));
        // Reading after encoding_choose must still return record 0; if the choice left the table
        // positioned after its detection pass, this would return a later record or null.
        ASSERT_NE(nullptr, first) << c.what;
        // The cell holds the stored bytes, not converted text. For the driver-byte case,
        // "\xE9t\xE9" comes back exactly as it was written.
        EXPECT_EQ(c.texts.front(), first->cells[0].string) << c.what;
    }
}

TEST(EncodingChoose, UnknownOptionIsRefusedWithAMessage)
{
    const fixture::scratch_dir dir;
    const shapefile_owner set = open_table_only(write_set(dir, {"a"}));
    // The capture collects the messages printed while it lives, so the refusal text can be
    // compared in full.
    const fixture::message_capture messages;
    // An unknown option is not passed over in favour of the .cpg or the texts: a message is
    // printed and no choice is returned.
    const auto choice = encoding_choose(set.get(), set->base_name, std::string("KLINGON-1"));
    EXPECT_EQ("Unknown encoding `KLINGON-1' (--encoding): no conversion from it to UTF-8 is known.\n",
              messages.text());
    EXPECT_FALSE(choice.has_value());
}

TEST(EncodingChoose, DetectionReadsNoFurtherThanWholeRecords)
{
    // A table cut inside its last record: the detection pass stops before
    // it, says nothing, and leaves the table for the conversion to read and
    // report as it always does.
    const fixture::scratch_dir dir;
    // Each record is a 1-byte flag plus 20 bytes of NAME, so cutting 5 bytes leaves "second" short
    // while "first" is complete.
    fixture::dbf_layout t;
    t.fields = {{"NAME", 'C', 20, 0}};
    t.rows = {{"first"}, {"second"}};
    // Without the end marker, the 5 bytes cut come from the last record itself and not from a
    // trailing marker.
    t.end_marker = false;
    const auto bytes = fixture::dbf_bytes(t);
    dir.write("t.dbf", fixture::cut(bytes, bytes.size() - 5));
    const shapefile_owner set = open_table_only(dir.path() / "t");
    std::optional<encoding_choice> choice;
    {
        const fixture::message_capture messages;
        choice = encoding_choose(set.get(), set->base_name, std::nullopt);
        EXPECT_EQ("", messages.text());
    }
    ASSERT_TRUE(choice.has_value());
    // Only "first" is read during detection, and it is ASCII, so the choice is UTF-8 with no note
    // of the damage.
    EXPECT_EQ("UTF-8", choice->name);
    const rirezeda::dbf_record_owner first(rirezeda::dbf_read_next(set->dbf));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("first", first->cells[0].string);
    EXPECT_EQ(-1, set->dbf->end_position);
}

TEST(EncodingChoose, SetWithoutTableGetsUtf8Silently)
{
    const fixture::scratch_dir dir;
    // The set has one point and, through the std::nullopt argument, no table is written.
    const auto base = dir.write_set("s", fixture::points(1), std::nullopt);
    // SHAPEFILE_NO_DBF opens the set with no table, so encoding_choose has no texts and nothing to
    // declare.
    shapefile_owner set(rirezeda::shapefile_init(rirezeda::SHAPEFILE_NO_DBF));
    ASSERT_EQ(0, rirezeda::shapefile_open(set.get(), base.c_str(), 'r'));
    const auto choice = encoding_choose(set.get(), set->base_name, std::nullopt);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ("UTF-8", choice->name);
    // The empty note means a set without a table prints nothing about its encoding.
    EXPECT_EQ("", choice->note);
}

TEST(EncodingChoose, UndeclaredTextsReadBestInTheirPage)
{
    // Real words stored in each page with no .cpg and no driver byte; the
    // guess must read every one back as written.
    struct page_case {
        const char* page;                // where the words are stored
        std::vector<std::string> words;  // UTF-8
        const char* guess;               // what the texts read best as
    };
    const page_case cases[] = {
        {"CP850", {"Córdoba", "São Paulo", "Ávila", "Peñíscola", "Zürich"}, "CP850"},
        {"CP850", {"Córdoba"}, "CP850"},      // one ó: ¢ in the Windows pages
        {"CP850", {"København", "Ørsted"}, "CP850"},
        {"CP850", {"CÓRDOBA", "MÁLAGA", "JOÃO"}, "CP850"},
        // CP437's letters stand at the same bytes in CP850, which has more:
        // the texts read the same in either.
        {"CP437", {"Müller", "Français", "Gérard", "Ñandú"}, "CP850"},
        {"CP437", {"Straße", "Köln", "Málaga"}, "CP850"},
        // With nothing past 0x9F the Windows page reads as ISO-8859-1.
        {"ISO-8859-1", {"Zürich", "Straße", "Besançon", "Ålesund", "Córdoba"}, "ISO-8859-1"},
        {"ISO-8859-1", {"MÜNCHEN", "Genève", "ØSTERBRO"}, "ISO-8859-1"},
        {"CP1252", {"L’Aquila", "Côte d’Ivoire", "don’t"}, "CP1252"},
        {"CP1252", {"Œuvre complète", "Côte d’Ivoire", "5 €", "Šibenik"}, "CP1252"},
        {"CP1252", {"Ærø", "Þingvellir", "Straße"}, "ISO-8859-1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> stored;
        // fixture::encoded turns each UTF-8 word into the bytes of the named page; the table then
        // holds those bytes with no .cpg and driver byte 0.
        for (const auto& word : c.words) stored.push_back(fixture::encoded(c.page, word));
        const fixture::scratch_dir dir;
        const auto base = write_set(dir, stored);
        const shapefile_owner set = open_table_only(base);
        const auto choice = encoding_choose(set.get(), set->base_name, std::nullopt);
        ASSERT_TRUE(choice.has_value()) << c.page << " " << c.words[0];
        EXPECT_EQ(c.guess, choice->name) << c.page << " " << c.words[0];
        text_decoder decoder;
        ASSERT_TRUE(decoder.open(choice->name));
        // The guess need not equal the page. It passes as long as every stored text converts
        // without error back to the original word, as the CP437 cases show with the guess CP850.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            std::string read;
            EXPECT_TRUE(decoder.to_utf8(stored[i], read)) << c.words[i];
            EXPECT_EQ(c.words[i], read) << c.page;
        }
    }
}

TEST(EncodingChoose, PlaceNamesOfEveryPageReadAsWritten)
{
    // Real place names stored in each page, in a table that declares
    // nothing, one that declares the page by its language-driver byte only,
    // and one that declares it by a .cpg only: every text must read back as
    // written.
    struct page_case {
        const char* page;                // where the words are stored
        std::uint8_t driver;             // the language-driver byte that names it; 0: none does
        const char* cpg;                 // a .cpg that names it
        const char* guess;               // what the undeclared table is read as (a page that holds it)
        std::vector<std::string> words;  // UTF-8
    };
    // Each word list is shared by the pages of one script, so a single and a multi-byte page, or a
    // Windows and an ISO page, are tested on the same words.
    const std::vector<std::string> japanese = {"東京都", "大阪市", "札幌市", "名古屋市", "さいたま市", "千代田区"};
    const std::vector<std::string> chinese = {"北京市", "上海市", "广州市", "深圳市", "重庆市", "朝阳区"};
    const std::vector<std::string> korean = {"서울특별시", "부산광역시", "대구광역시",
                                             "인천광역시", "종로구",     "강남구"};
    const std::vector<std::string> russian = {"Москва",       "Санкт-Петербург", "Новосибирск",
                                              "Екатеринбург", "Казань",          "Нижний Новгород"};
    const std::vector<std::string> hebrew = {"ירושלים", "תל אביב-יפו", "חיפה", "באר שבע", "אשדוד", "נתניה"};
    const std::vector<std::string> greek = {"Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "Λάρισα", "Άρτα"};
    const std::vector<std::string> thai = {"กรุงเทพมหานคร", "เชียงใหม่", "ขอนแก่น", "ภูเก็ต", "นครราชสีมา", "หาดใหญ่"};
    const std::vector<std::string> central = {"Łódź",   "Kraków", "Gdańsk", "Wrocław", "České Budějovice",
                                              "Košice", "Győr"};
    // Where guess differs from page, the guessed page reads the same bytes the same way: GB18030
    // gives GBK, EUC-KR gives CP949, TIS-620 gives CP874 and CP437 gives CP850.
    const page_case cases[] = {
        {"CP932", 0x13, "SJIS", "CP932", japanese},
        {"EUC-JP", 0, "EUC-JP", "EUC-JP", japanese},
        {"GBK", 0x7A, "GBK", "GBK", chinese},
        {"GB18030", 0, "GB18030", "GBK", chinese},  // GBK's two-byte characters
        {"CP950", 0x78, "BIG5", "CP950", {"臺北市", "新北市", "桃園市", "高雄市", "基隆市", "花蓮縣"}},
        {"CP949", 0x79, "949", "CP949", korean},
        {"EUC-KR", 0, "EUC-KR", "CP949", korean},
        {"CP1251", 0xC9, "ANSI 1251", "CP1251", russian},
        {"KOI8-R", 0, "KOI8-R", "KOI8-R", russian},
        {"KOI8-U", 0, "KOI8-U", "KOI8-U", {"Київ", "Харків", "Одеса", "Дніпро", "Львів", "Запоріжжя"}},
        {"CP866", 0x65, "866", "CP866", russian},
        {"CP1253", 0xCB, "1253", "CP1253", greek},
        {"ISO-8859-7", 0, "ISO-8859-7", "ISO-8859-7", greek},
        {"CP1255", 0x7D, "windows-1255", "CP1255", hebrew},
        {"CP1256", 0x7E, "1256", "CP1256", {"القاهرة", "الإسكندرية", "الرياض", "جدة", "بغداد", "دمشق"}},
        {"CP874", 0x7C, "874", "CP874", thai},
        {"TIS-620", 0, "TIS-620", "CP874", thai},
        {"CP1250", 0xC8, "1250", "CP1250", central},
        {"ISO-8859-2", 0, "ISO-8859-2", "ISO-8859-2", central},
        {"CP1254", 0xCA, "1254", "CP1254", {"İstanbul", "İzmir", "Eskişehir", "Şanlıurfa", "Diyarbakır", "Muğla"}},
        {"CP1257", 0xCC, "1257", "CP1257", {"Klaipėda", "Šiauliai", "Panevėžys", "Rīga", "Liepāja", "Jūrmala"}},
        {"CP1258", 0, "1258", "CP1258", {"Hà Nội", "Hải Phòng", "Đà Nẵng", "Cần Thơ", "Huế", "Thừa Thiên Huế"}},
        {"ISO-8859-1", 0, "ISO-8859-1", "ISO-8859-1", {"Zürich", "Straße", "Besançon", "Ålesund", "Genève"}},
        {"CP1252", 0x03, "1252", "CP1252", {"L’Aquila", "Côte d’Ivoire", "Œuvre", "Šibenik", "Straße"}},
        {"CP850", 0x02, "850", "CP850", {"Córdoba", "São Paulo", "Ávila", "Peñíscola", "Zürich"}},
        {"CP437", 0x01, "437", "CP850", {"Müller", "Français", "Gérard", "Ñandú"}},  // CP850 holds its letters
    };
    for (const auto& c : cases) {
        std::vector<std::string> stored;
        for (const auto& word : c.words) stored.push_back(fixture::encoded(c.page, word));
        struct declaration {
            const char* what;
            std::uint8_t driver;
            std::optional<std::string> cpg;
        };
        // Every page is tested undeclared and with a .cpg only; a driver-only table is added just
        // when a byte names the page, since driver 0 means no declaration.
        std::vector<declaration> declarations = {{"undeclared", 0, std::nullopt}, {".cpg only", 0, c.cpg}};
        if (c.driver != 0) declarations.push_back({"driver byte only", c.driver, std::nullopt});
        for (const auto& d : declarations) {
            const fixture::scratch_dir dir;
            const shapefile_owner set = open_table_only(write_set(dir, stored, d.driver, d.cpg));
            const auto choice = encoding_choose(set.get(), set->base_name, std::nullopt);
            ASSERT_TRUE(choice.has_value()) << c.page << ", " << d.what;
            // The chosen name is compared only for undeclared tables. Declared ones may map to
            // another spelling, as "BIG5" maps to CP950, so they are checked by reading the texts
            // back.
            if (d.cpg == std::nullopt && d.driver == 0) {
                EXPECT_EQ(c.guess, choice->name) << c.page << ": " << choice->note;
            }
            text_decoder decoder;
            ASSERT_TRUE(decoder.open(choice->name)) << choice->name;
            for (std::size_t i = 0; i < stored.size(); ++i) {
                std::string read;
                EXPECT_TRUE(decoder.to_utf8(stored[i], read)) << c.page << ", " << d.what << ": " << choice->name;
                EXPECT_EQ(c.words[i], read) << c.page << ", " << d.what << ": " << choice->note;
            }
        }
    }
}

TEST(EncodingChoose, GuessAlsoReadsFieldNamesAndTheOptionOverrides)
{
    const fixture::scratch_dir dir;
    fixture::dbf_layout t;
    // The field name holds the only non-ASCII bytes, since the one row is ASCII "plain". This
    // means the CP850 guess must come from the name.
    t.fields = {{fixture::encoded("CP850", "AÑO"), 'C', 10, 0}};
    t.rows = {{"plain"}};
    dir.write("t.dbf", fixture::dbf_bytes(t));
    const shapefile_owner set = open_table_only(dir.path() / "t");
    const auto guess = encoding_choose(set.get(), set->base_name, std::nullopt);
    ASSERT_TRUE(guess.has_value());
    EXPECT_EQ("CP850", guess->name);
    // "1252" is accepted as an option the same way as in a .cpg, giving CP1252, and it overrides
    // the guess.
    const auto option = encoding_choose(set.get(), set->base_name, std::string("1252"));
    ASSERT_TRUE(option.has_value());
    EXPECT_EQ("CP1252", option->name);
}

TEST(EncodingIsAsciiCompatible, OnlyEncodingsThatKeepAscii)
{
    // Both single-byte and multi-byte pages pass, as long as each ASCII byte still stands for
    // itself.
    for (const char* name : {"UTF-8", "CP1252", "CP850", "ISO-8859-1", "CP932", "CP950", "GB18030", "JOHAB", "KOI8-R"}) {
        EXPECT_TRUE(encoding_is_ascii_compatible(name)) << name;
    }
    // An unknown name is not counted as compatible either, so it cannot slip past the check.
    for (const char* name : {"UTF-7", "UTF-16", "UTF-16LE", "UTF-32", "UCS-2", "IBM037", "EBCDIC-US", "NO-SUCH"}) {
        EXPECT_FALSE(encoding_is_ascii_compatible(name)) << name;
    }
}

TEST(EncodingChoose, EncodingThatDoesNotKeepAsciiIsRefused)
{
    struct refused_case {
        std::optional<std::string> option;
        std::optional<std::string> cpg;
        std::string message;  // $ stands for the base name
    };
    // The message names where the encoding came from, either --encoding or the .cpg path, and is
    // printed instead of returning a choice.
    const refused_case cases[] = {
        {"UTF-16", std::nullopt,
         "Encoding `UTF-16' (from --encoding) does not keep ASCII bytes as ASCII; a table in it cannot be read.\n"},
        {"UTF-7", std::nullopt,
         "Encoding `UTF-7' (from --encoding) does not keep ASCII bytes as ASCII; a table in it cannot be read.\n"},
        {"IBM037", std::nullopt,
         "Encoding `IBM037' (from --encoding) does not keep ASCII bytes as ASCII; a table in it cannot be read.\n"},
        {std::nullopt, "UTF-16LE\r\n",
         "Encoding `UTF-16LE' (from $.cpg) does not keep ASCII bytes as ASCII; a table in it cannot be read.\n"},
    };
    for (const auto& c : cases) {
        const fixture::scratch_dir dir;
        // Driver 0x57 is present in every case, yet the refusal still happens: the option or the
        // .cpg decides first, and the refused encoding is not replaced by the driver's CP1252.
        const auto base = write_set(dir, {"a"}, 0x57, c.cpg);
        const shapefile_owner set = open_table_only(base);
        const fixture::message_capture messages;
        EXPECT_FALSE(encoding_choose(set.get(), set->base_name, c.option).has_value());
        std::string message = c.message;
        if (const auto at = message.find('$'); at != std::string::npos) message.replace(at, 1, base.string());
        EXPECT_EQ(message, messages.text());
    }
}

TEST(EncodingChoose, SurveyMeasuresNumbersWhateverDeclaresTheEncoding)
{
    const fixture::scratch_dir dir;
    fixture::dbf_layout t;
    // NAME is field 0 and AREA is field 1, so AREA's measures are in numbers[1]; numbers holds one
    // entry for each field.
    t.fields = {{"NAME", 'C', 10, 0}, {"AREA", 'N', 12, 3}};
    // The expected widths are integer 2 and fraction 3, so "-0012" counts as two digits. values 2
    // leaves out the blank third cell.
    t.rows = {{"a", "12.5"}, {"b", "-0012.125"}, {"c", ""}};
    dir.write("t.dbf", fixture::dbf_bytes(t));
    // The .cpg declares UTF-8, so no guessing is needed, yet the survey must still be filled.
    dir.write("t.cpg", fixture::text("UTF-8"));
    const shapefile_owner set = open_table_only(dir.path() / "t");
    rirezeda::dbf_survey survey;
    // The survey pointer is an optional fourth argument; when it is given, the records are
    // measured during the same pass.
    ASSERT_TRUE(encoding_choose(set.get(), set->base_name, std::nullopt, &survey).has_value());
    ASSERT_EQ(2u, survey.numbers.size());
    EXPECT_EQ(2, survey.numbers[1].integer);
    EXPECT_EQ(3, survey.numbers[1].fraction);
    EXPECT_EQ(2, survey.numbers[1].values);
    EXPECT_EQ(3, survey.records);
    // Even after measuring all three records, the next read returns record 0.
    const rirezeda::dbf_record_owner first(rirezeda::dbf_read_next(set->dbf));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("a", first->cells[0].string);
}

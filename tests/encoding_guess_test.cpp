#include "encoding_guess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_builder.h"

namespace {

// The guess over `words` (UTF-8) stored in `page`.
encoding_guess_result guess(const char* page, const std::vector<std::string>& words)
{
    encoding_guess weigher;
    for (const auto& word : words) weigher.add(fixture::encoded(page, word));
    return weigher.result();
}

}  // namespace

TEST(EncodingGuess, ShortPlaceNamesAreToldApart)
{
    // Tables of two or three short names, where a page has few characters
    // to go by; the guess must name the page they are stored in, or one
    // that reads them the same.
    struct short_case {
        const char* page;
        std::vector<std::string> words;
        const char* read_as;
    };
    const short_case cases[] = {
        {"CP932", {"港区", "北区", "堺市"}, "CP932"},
        {"EUC-JP", {"那覇市", "奈良市", "つくば市"}, "EUC-JP"},
        {"GBK", {"北京", "上海", "天津"}, "GBK"},
        {"CP950", {"臺北", "新竹", "嘉義"}, "CP950"},
        {"CP949", {"서울", "부산", "대구"}, "CP949"},
        {"CP1251", {"Уфа", "Омск", "Орёл"}, "CP1251"},
        {"KOI8-R", {"Тула", "Пермь"}, "KOI8-R"},
        {"KOI8-U", {"Київ", "Суми", "Львів"}, "KOI8-U"},
        {"CP866", {"Уфа", "Омск", "Орёл"}, "CP866"},
        {"CP1253", {"Κως", "Σάμος"}, "CP1253"},
        {"ISO-8859-7", {"Άρτα", "Βόλος", "Ρόδος"}, "ISO-8859-7"},
        {"CP1255", {"חיפה", "לוד", "אילת"}, "CP1255"},
        {"CP1256", {"جدة", "دبي", "حلب"}, "CP1256"},
        {"CP1250", {"Łódź", "Brno", "Plzeň"}, "CP1250"},
        {"ISO-8859-2", {"Łódź", "Brno", "Plzeň"}, "ISO-8859-2"},
        {"CP1254", {"Muğla", "Uşak", "Ağrı"}, "CP1254"},
        {"CP1257", {"Rīga", "Cēsis", "Tukums"}, "CP1257"},
        {"CP1258", {"Huế", "Vinh", "Hà Nội"}, "CP1258"},
        {"CP850", {"Köln", "Nîmes"}, "CP850"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read_as, guess(c.page, c.words).name) << c.page << " " << c.words[0];
    }
}

TEST(EncodingGuess, ReasonSaysHowSure)
{
    const std::string none = "none declared; some texts are not UTF-8 and ";
    struct reason_case {
        const char* what;
        const char* page;
        std::vector<std::string> words;
        std::string name;
        std::string reason;
    };
    const reason_case cases[] = {
        {"the next reading is far worse",
         "CP866",
         {"Уфа", "Омск", "Орёл"},
         "CP866",
         none + "read best as CP866, clearly better than as CP1251; --encoding overrides"},
        {"the next reading is close",
         "KOI8-R",
         {"Тула", "Пермь"},
         "KOI8-R",
         none + "read best as KOI8-R, a little better than as CP1251; --encoding overrides"},
        // Equal readings in several pages: uchardet's statistics pick one.
        {"the detector decides",
         "CP949",
         {"서울", "부산", "대구"},
         "CP949",
         none + "read equally well as CP949, EUC-JP, GBK and CP950, and their characters' frequencies point to "
                "CP949; --encoding decides"},
        // As good a reading as a Western page's keeps the Western page.
        {"a Western page as good",
         "ISO-8859-1",
         {"Köln", "Nîmes"},
         "ISO-8859-1",
         none + "read equally well as ISO-8859-1 and CP1257; --encoding decides"},
    };
    for (const auto& c : cases) {
        const encoding_guess_result result = guess(c.page, c.words);
        EXPECT_EQ(c.name, result.name) << c.what;
        EXPECT_EQ(c.reason, result.reason) << c.what;
    }
}

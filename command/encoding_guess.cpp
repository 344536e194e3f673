#include "encoding_guess.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "utf8.h"

using rirezeda::utf8_any_non_ascii;
using rirezeda::utf8_valid;

namespace {

const auto INVALID_HANDLE = reinterpret_cast<iconv_t>(-1);  // what iconv_open returns on failure

constexpr char32_t UNDEFINED = 0xFFFFFFFF;  // a byte the page leaves undefined

// How a page cuts its bytes into characters.
enum class _layout : std::uint8_t { single, shift_jis, euc_jp, gbk, gb18030, big5, uhc };

// The Latin letters of the languages a page was made for: they count more
// in its readings than other accented letters.
enum class _letters : std::uint8_t { western, central, turkish, baltic, vietnamese, none };

struct _page {
    const char* name;  // iconv name
    _layout layout;
    _letters letters;
};

// The pages weighed, in the order that wins between equals: the four
// Western pages first (ISO-8859-1, what the Windows pages and most Unix
// writers share; Windows 1252; then the DOS pages dBase itself wrote), then
// the other Latin pages, Cyrillic, Greek, Hebrew, Arabic, the East Asian
// double-byte pages and Thai (where almost any run of its letters reads as
// a word, so it goes last). A page that holds another one (CP874 holds
// TIS-620, CP949 EUC-KR, CP932 Shift_JIS, CP950 Big5) stands for both.
constexpr std::array<_page, 24> PAGES{{
    {"ISO-8859-1", _layout::single, _letters::western},
    {"CP1252", _layout::single, _letters::western},
    {"CP850", _layout::single, _letters::western},
    {"CP437", _layout::single, _letters::western},
    {"CP1250", _layout::single, _letters::central},
    {"ISO-8859-2", _layout::single, _letters::central},
    {"CP1254", _layout::single, _letters::turkish},
    {"CP1257", _layout::single, _letters::baltic},
    {"CP1258", _layout::single, _letters::vietnamese},
    {"CP1251", _layout::single, _letters::none},
    {"KOI8-R", _layout::single, _letters::none},
    {"KOI8-U", _layout::single, _letters::none},
    {"CP866", _layout::single, _letters::none},
    {"CP1253", _layout::single, _letters::none},
    {"ISO-8859-7", _layout::single, _letters::none},
    {"CP1255", _layout::single, _letters::none},
    {"CP1256", _layout::single, _letters::none},
    {"CP932", _layout::shift_jis, _letters::none},
    {"EUC-JP", _layout::euc_jp, _letters::none},
    {"GBK", _layout::gbk, _letters::none},
    {"GB18030", _layout::gb18030, _letters::none},
    {"CP950", _layout::big5, _letters::none},
    {"CP949", _layout::uhc, _letters::none},
    {"CP874", _layout::single, _letters::none},
}};
constexpr std::size_t WESTERN_PAGES = 4;  // the first four

// The texts weighed: enough to tell pages apart; past them every text is
// still read in every page, to find those that cannot decode it.
constexpr std::size_t WEIGH_LIMIT = 1024 * 1024;
// The texts handed to the detector.
constexpr std::size_t SAMPLE_LIMIT = 64 * 1024;
// Below this much text the detector names nothing, however clear the text;
// a shorter sample is handed over repeated (its proportions stay the same).
constexpr std::size_t DETECTOR_MINIMUM = 256;

// ---- The Western pages among themselves, as they were always weighed ----

// Latin-1's punctuation: ¡ § « ¶ · » ¿.
bool _latin1_punctuation(char32_t c)
{
    return c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF;
}

// The punctuation the Windows pages put at 0x80 to 0x9F: dashes, quotes,
// daggers, the bullet, the ellipsis, per mille, angle quotes.
bool _windows_punctuation(char32_t c)
{
    return (c >= 0x2013 && c <= 0x2014) || (c >= 0x2018 && c <= 0x201A) || (c >= 0x201C && c <= 0x201E) ||
           (c >= 0x2020 && c <= 0x2022) || c == 0x2026 || c == 0x2030 || c == 0x2039 || c == 0x203A;
}

enum class _kind { neutral, upper, lower, other_letter, control, box, punctuation, sign };

_kind _classify(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return _kind::upper;
    if (c >= 'a' && c <= 'z') return _kind::lower;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return _kind::control;
    if (c <= 0xA0) return _kind::neutral;  // blanks, digits, ASCII punctuation, no-break space
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return _kind::upper;
    if (c >= 0xDF && c <= 0xFF && c != 0xF7) return _kind::lower;
    if (c == 0x152 || c == 0x160 || c == 0x178 || c == 0x17D) return _kind::upper;  // Œ Š Ÿ Ž
    if (c == 0x192) return _kind::sign;                                             // ƒ, the florin
    if (_latin1_punctuation(c) || _windows_punctuation(c)) return _kind::punctuation;
    if (c >= 0x100 && c <= 0x24F) return _kind::lower;
    if (c >= 0x370 && c <= 0x52F) return _kind::other_letter;  // Greek, Cyrillic
    if (c >= 0x2500 && c <= 0x25A0) return _kind::box;         // box drawing, blocks, shades
    return _kind::sign;
}

bool _is_latin(_kind kind)
{
    return kind == _kind::upper || kind == _kind::lower;
}

// The accented letters of the languages the Western pages were made for;
// the rest (Æ, Ð, Þ, ı...) are rare in words, so their bytes more often mean
// a sign or a box in the page that was meant.
constexpr std::u32string_view WESTERN_LETTERS = U"àáâãäåçèéêëìíîïñòóôõöøùúûüßÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜœŒšŠžŽ";

// What one character read from a byte past ASCII says for its Western page,
// beside the characters before and after it (their kinds given).
int _western_weight(char32_t c, _kind kind, _kind previous, _kind next)
{
    const bool beside_latin = _is_latin(previous) || _is_latin(next);
    switch (kind) {
    case _kind::upper:
    case _kind::lower:
        // A capital after a small letter is rare inside a word: "donÆt"
        // is "don’t" in another page.
        if (kind == _kind::upper && previous == _kind::lower) return -3;
        if (!beside_latin) return 1;
        return WESTERN_LETTERS.find(c) != std::u32string_view::npos ? 3 : 2;
    case _kind::other_letter:
        if (beside_latin) return -3;
        return previous == _kind::other_letter || next == _kind::other_letter ? 2 : 0;
    case _kind::punctuation:
        // An apostrophe between letters ("L’Aquila") is text.
        return (c == 0x2019 || c == 0x2018) && _is_latin(previous) && _is_latin(next) ? 2 : 0;
    case _kind::control:
        return -8;
    case _kind::box:
        return -4;
    case _kind::sign:
        return beside_latin ? -3 : 0;
    case _kind::neutral:
        break;
    }
    return 0;
}

// ---- Every page against the others ----

enum class _script : std::uint8_t { none, latin, greek, cyrillic, hebrew, arabic, thai, kana, han, hangul };
enum class _role : std::uint8_t { neutral, letter, mark, control, box, punctuation, sign };

struct _character {
    _role role = _role::neutral;
    _script script = _script::none;
    bool upper = false;
    bool lower = false;
    bool ascii = false;  // an ASCII letter
    bool own = false;    // a letter of the languages its page was made for
};

constexpr _character _letter(_script script, bool upper = false, bool lower = false)
{
    return {_role::letter, script, upper, lower, false, false};
}

constexpr _character _of(_role role, _script script = _script::none)
{
    return {role, script, false, false, false, false};
}

// What a character is, for the weighing across pages: the scripts of the
// pages weighed, with case where the script has it.
_character _character_of(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return {_role::letter, _script::latin, true, false, true, false};
    if (c >= 'a' && c <= 'z') return {_role::letter, _script::latin, false, true, true, false};
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return _of(_role::control);
    if (c <= 0xA0) return {};  // blanks, digits, ASCII punctuation, no-break space
    if (c < 0x100) {
        if (c == 0xD7 || c == 0xF7) return _of(_role::sign);
        if (c >= 0xC0) return c <= 0xDE ? _letter(_script::latin, true) : _letter(_script::latin, false, true);
        if (_latin1_punctuation(c)) return _of(_role::punctuation);
        return c == 0xAD ? _of(_role::mark) : _of(_role::sign);  // the soft hyphen stands inside words
    }
    if (c < 0x180) {
        // Latin Extended-A: pairs, the capital first, but for 0x139 to 0x148
        // and 0x179 to 0x17E, where the capital is odd.
        if (c == 0x138 || c == 0x149 || c == 0x17F) return _letter(_script::latin, false, true);
        if (c == 0x178) return _letter(_script::latin, true);  // Ÿ
        const bool odd_capital = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        const bool upper = odd_capital ? c % 2 == 1 : c % 2 == 0;
        return _letter(_script::latin, upper, !upper);
    }
    if (c == 0x192) return _of(_role::sign);  // ƒ, the florin
    if (c < 0x250) return _letter(_script::latin, false, true);
    if (c >= 0x2B0 && c < 0x300) return _of(_role::sign);  // spacing accents: ˆ ˇ ˘ ˙ ˛ ˜ ˝
    if (c >= 0x300 && c < 0x370) return _of(_role::mark);  // combining accents (CP1258's tones)
    if (c >= 0x370 && c < 0x400) {
        if (c == 0x386 || (c >= 0x388 && c <= 0x38F) || (c >= 0x391 && c <= 0x3AB)) {
            return _letter(_script::greek, true);
        }
        if (c == 0x37E || c == 0x387) return _of(_role::punctuation);
        if (c < 0x386) return _of(_role::sign);  // tonos, dialytika tonos
        return _letter(_script::greek, false, true);
    }
    if (c >= 0x400 && c < 0x530) {
        if (c < 0x430) return _letter(_script::cyrillic, true);
        if (c < 0x460) return _letter(_script::cyrillic, false, true);
        if (c >= 0x482 && c <= 0x489) return _of(_role::sign);
        return _letter(_script::cyrillic, c % 2 == 0, c % 2 == 1);  // pairs, the capital first
    }
    if (c >= 0x591 && c <= 0x5C7) return _of(_role::mark);  // Hebrew points
    if (c >= 0x5D0 && c <= 0x5F2) return _letter(_script::hebrew);
    if (c == 0x5F3 || c == 0x5F4) return _of(_role::mark);  // geresh, gershayim
    if (c >= 0x600 && c < 0x700) {
        if ((c >= 0x621 && c <= 0x63F) || (c >= 0x641 && c <= 0x64A) || (c >= 0x671 && c <= 0x6D3) || c == 0x6D5 ||
            c >= 0x6EE) {
            return _letter(_script::arabic);
        }
        if (c == 0x640 || (c >= 0x64B && c <= 0x65F) || c == 0x670 || (c >= 0x6D6 && c <= 0x6ED)) {
            return _of(_role::mark);  // tatweel, vowel signs
        }
        if (c >= 0x660 && c <= 0x669) return {};  // digits
        return _of(_role::punctuation);
    }
    // Thai: the vowel signs and tone marks above and below a consonant are
    // marks; the vowels written before it are letters.
    if (c == 0xE31 || (c >= 0xE34 && c <= 0xE3A) || (c >= 0xE47 && c <= 0xE4E))
        return _of(_role::mark, _script::thai);
    if (c >= 0xE01 && c <= 0xE4E && c != 0xE3F) return _letter(_script::thai);
    if (c >= 0xE50 && c <= 0xE59) return {};                                                // digits
    if (c >= 0x1E00 && c < 0x1F00) return _letter(_script::latin, c % 2 == 0, c % 2 == 1);  // Vietnamese
    if (c == 0x200C || c == 0x200D) return _of(_role::mark);  // joiners, inside words
    if (c >= 0x2000 && c <= 0x200F) return {};                // spaces, direction marks
    if (_windows_punctuation(c)) return _of(_role::punctuation);
    if (c >= 0x2500 && c <= 0x25A0) return _of(_role::box);  // box drawing, blocks, shades
    if (c >= 0x3000 && c <= 0x303F) {
        if (c >= 0x3005 && c <= 0x3007) return _letter(_script::han);  // 々 〆 〇
        return {};                                                     // ideographic space and punctuation
    }
    if (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) return _letter(_script::kana);
    if (c >= 0x3130 && c <= 0x318F) return _letter(_script::hangul);  // jamo
    if (c >= 0x31F0 && c <= 0x31FF) return _letter(_script::kana);
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0x20000 && c <= 0x3FFFF)) {
        return _letter(_script::han);
    }
    if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF)) return _letter(_script::hangul);
    if (c >= 0xE000 && c <= 0xF8FF) return _of(_role::control);     // private use: no text means it
    if (c >= 0xFF01 && c <= 0xFF65) return {};                      // full-width ASCII and punctuation
    if (c >= 0xFF66 && c <= 0xFF9F) return _letter(_script::kana);  // half-width katakana
    return _of(_role::sign);
}

// Letters of these scripts may stand side by side in one word.
bool _one_word(_script a, _script b)
{
    const auto japanese = [](_script s) { return s == _script::han || s == _script::kana; };
    return a == b || (japanese(a) && japanese(b));
}

bool _own_letter(char32_t c, _letters letters)
{
    // Beside the Western pages' own letters, the Nordic Æ and Þ: in a
    // reading of the Western pages against the others they are letters of
    // the languages those pages serve.
    static constexpr std::u32string_view WESTERN = U"æÆþÞ";
    static constexpr std::u32string_view CENTRAL =
        U"ąćęłńóśźżčďěňřšťůžáéíóúýöüőűăâîşţĄĆĘŁŃÓŚŹŻČĎĚŇŘŠŤŮŽÁÉÍÓÚÝÖÜŐŰĂÂÎŞŢ";
    static constexpr std::u32string_view TURKISH = U"çğıöşüâîûÇĞİÖŞÜÂÎÛ";
    static constexpr std::u32string_view BALTIC = U"ąčęėįšųūžāēīģķļņōŗõäöüĄČĘĖĮŠŲŪŽĀĒĪĢĶĻŅŌŖÕÄÖÜ";
    static constexpr std::u32string_view VIETNAMESE = U"àáâãèéêìíòóôõùúýăđơưÀÁÂÃÈÉÊÌÍÒÓÔÕÙÚÝĂĐƠƯ";
    const auto in = [c](std::u32string_view set) { return set.find(c) != std::u32string_view::npos; };
    switch (letters) {
    case _letters::western:
        return in(WESTERN_LETTERS) || in(WESTERN);
    case _letters::central:
        return in(CENTRAL);
    case _letters::turkish:
        return in(TURKISH);
    case _letters::baltic:
        return in(BALTIC);
    case _letters::vietnamese:
        return in(VIETNAMESE) || (c >= 0x1EA0 && c <= 0x1EF9);
    case _letters::none:
        break;
    }
    return false;
}

bool _plain_consonant(char32_t c)
{
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) &&
           std::u32string_view(U"aeiouyAEIOUY").find(c) == std::u32string_view::npos;
}

// A character as read, with what it is.
struct _read {
    char32_t c;
    _character is;
};

// What one character past ASCII says for its page, beside the characters
// before and after it, in the weighing of every page against the others.
int _weight(const _read& read, const _read& before, const _read& after)
{
    const char32_t c = read.c;
    const _character& k = read.is;
    const _character& p = before.is;
    const _character& n = after.is;
    const bool letter_before = p.role == _role::letter;
    const bool letter_after = n.role == _role::letter;
    switch (k.role) {
    case _role::letter: {
        if (k.upper && letter_before && p.lower) return -3;  // a capital after a small letter
        if ((letter_before && !_one_word(p.script, k.script)) ||
            (letter_after && !_one_word(n.script, k.script))) {
            return -3;  // two scripts in one word
        }
        // Letters where the languages that use them never put them: ç
        // before a consonant, ð starting a word, þ inside one.
        if ((c == U'ç' || c == U'Ç') && _plain_consonant(after.c)) return -3;
        if ((c == U'ð' || c == U'Ð') && !letter_before) return -3;
        if ((c == U'þ' || c == U'Þ') && letter_before) return -3;
        // A Thai vowel written before its consonant needs one after it.
        if (c >= 0xE40 && c <= 0xE44 && !(letter_after && after.c >= 0xE01 && after.c <= 0xE2E)) return -3;
        if (!letter_before && !letter_after) return 1;
        if (k.script != _script::latin) return 3;
        // An accented letter stands beside plain ones: a word of accented
        // letters only is another script read in a Latin page.
        const bool plain_beside = (letter_before && p.ascii) || (letter_after && n.ascii) || n.role == _role::mark;
        if (!plain_beside) return 0;
        const bool accented_beside = (letter_before && !p.ascii && p.script == _script::latin) ||
                                     (letter_after && !n.ascii && n.script == _script::latin);
        if (accented_beside) return 2;
        return k.own ? 3 : 2;
    }
    case _role::mark:
        if (letter_before) return k.script == _script::none || _one_word(p.script, k.script) ? 3 : -3;
        return p.role == _role::mark ? 0
                                     : -3;  // a second mark (a Thai tone over a vowel sign), or none to bear it
    case _role::punctuation:
        // An apostrophe between letters ("L’Aquila") is text.
        return (c == 0x2019 || c == 0x2018) && letter_before && p.script == _script::latin && letter_after &&
                       n.script == _script::latin
                   ? 2
                   : 0;
    case _role::control:
        return -8;
    case _role::box:
        return -4;
    case _role::sign:
        return letter_before || letter_after ? -3 : 0;
    case _role::neutral:
        break;
    }
    return 0;
}

// The bytes of the character that starts at `at` in a double-byte page.
std::size_t _sequence_length(_layout layout, std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    switch (layout) {
    case _layout::shift_jis:
        return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    case _layout::euc_jp:
        return lead == 0x8F ? 3 : lead == 0x8E || lead >= 0xA1 ? 2 : 1;
    case _layout::gb18030:
        if (lead >= 0x81 && lead <= 0xFE && byte(at + 1) >= 0x30 && byte(at + 1) <= 0x39) return 4;
        return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    case _layout::gbk:
    case _layout::big5:
    case _layout::uhc:
        return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    case _layout::single:
        break;
    }
    return 1;
}

// How common a character of a double-byte page is, from where its bytes
// stand in the national standard the page extends: the first level (the
// characters in everyday use, the syllables, the kana of the Japanese pages)
// 3, the second level 1, the rest (symbol rows, extensions, half-width
// kana, private use) 0. Text in one of these pages read in another often
// lands on rare characters of the other.
int _tier(_layout layout, std::string_view sequence)
{
    if (sequence.size() != 2) return 0;
    const unsigned lead = static_cast<unsigned char>(sequence[0]);
    const unsigned trail = static_cast<unsigned char>(sequence[1]);
    const unsigned both = lead << 8 | trail;
    switch (layout) {
    case _layout::shift_jis:
        if ((both >= 0x829F && both <= 0x82F1) || (both >= 0x8340 && both <= 0x8396)) return 3;  // kana
        if (both >= 0x889F && both <= 0x9872) return 3;
        return both >= 0x989F && both <= 0xEAA4 ? 1 : 0;
    case _layout::euc_jp:
        if (trail < 0xA1) return 0;
        if (lead == 0xA4 || lead == 0xA5 || (lead >= 0xB0 && lead <= 0xCF)) return 3;
        return lead >= 0xD0 && lead <= 0xF4 ? 1 : 0;
    case _layout::gbk:
    case _layout::gb18030:
        if (trail < 0xA1) return 0;
        if (lead >= 0xB0 && lead <= 0xD7) return 3;
        return lead >= 0xD8 && lead <= 0xF7 ? 1 : 0;
    case _layout::big5:
        if (both >= 0xA440 && both <= 0xC67E) return 3;
        return both >= 0xC940 && both <= 0xF9D5 ? 1 : 0;
    case _layout::uhc:
        if (trail < 0xA1) return 0;
        if (lead >= 0xB0 && lead <= 0xC8) return 3;   // Hangul syllables
        return lead >= 0xCA && lead <= 0xFD ? 1 : 0;  // Hanja
    case _layout::single:
        break;
    }
    return 0;
}

// Converts `bytes` from `handle`'s page into `out`; false when they are
// not valid in it.
bool _convert(iconv_t handle, std::string_view bytes, std::string& out)
{
    ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
    out.resize(bytes.size() * 4 + 16);           // UTF-32: at most one character a byte
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the bytes are not written
    std::size_t in_left = bytes.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    if (::iconv(handle, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
    if (::iconv(handle, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - to_left);
    return true;
}

// UTF-32LE bytes, as iconv wrote them, as characters.
void _to_characters(std::string_view wide, std::u32string& out)
{
    out.clear();
    for (std::size_t i = 0; i + 4 <= wide.size(); i += 4) {
        const auto byte = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(wide[i + k]));
        };
        out.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
}

// The one character `bytes` read as in `handle`'s page; UNDEFINED when they
// are not one character there.
char32_t _one_character(iconv_t handle, std::string_view bytes, std::string& wide, std::u32string& characters)
{
    // The flush in _convert matters: CP1258 holds a letter back until it
    // knows no tone mark follows.
    if (!_convert(handle, bytes, wide)) return UNDEFINED;
    _to_characters(wide, characters);
    return characters.size() == 1 ? characters[0] : UNDEFINED;
}

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;

// Adds a character and where it stands in its text to a reading's hash.
void _hash(std::uint64_t& hash, std::size_t at, char32_t c)
{
    hash = (hash ^ (static_cast<std::uint64_t>(at) << 32 | c)) * FNV_PRIME;
}

// An iconv handle from a page to UTF-32LE, closed by its owner whatever
// leaves the scope (a failed allocation included).
struct _iconv_owner {
    explicit _iconv_owner(const char* name) : handle(::iconv_open("UTF-32LE", name)) {}
    ~_iconv_owner()
    {
        if (handle != INVALID_HANDLE) ::iconv_close(handle);
    }
    _iconv_owner(const _iconv_owner&) = delete;
    _iconv_owner& operator=(const _iconv_owner&) = delete;

    iconv_t handle;
};

// `text` as read in iconv's page `name`, or none when it is not valid there.
std::optional<std::string> _read_as(const char* name, std::string_view text)
{
    const _iconv_owner owner(name);
    if (owner.handle == INVALID_HANDLE) return std::nullopt;
    std::string wide;
    if (!_convert(owner.handle, text, wide)) return std::nullopt;
    return wide;
}

struct _uchardet_deleter {
    void operator()(uchardet_t detector) const noexcept { uchardet_delete(detector); }
};
using _uchardet_owner = std::unique_ptr<std::remove_pointer_t<uchardet_t>, _uchardet_deleter>;

// The encoding uchardet names for `sample`; empty when it names none.
std::string _detect(const std::string& sample)
{
    std::string fed = sample;
    while (!sample.empty() && fed.size() < DETECTOR_MINIMUM) fed += sample;
    const _uchardet_owner detector(uchardet_new());
    if (!detector || uchardet_handle_data(detector.get(), fed.data(), fed.size()) != 0) return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name != nullptr ? name : "";
}

// "A", "A and B", "A, B and C".
std::string _names(const std::vector<std::size_t>& pages)
{
    std::string out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) out += i + 1 == pages.size() ? " and " : ", ";
        out += PAGES[pages[i]].name;
    }
    return out;
}

}  // namespace

struct encoding_guess::weigher {
    // A single-byte page: what each byte reads as, made once.
    struct single_page {
        std::array<char32_t, 256> read{};
        std::array<_character, 256> is{};
        std::array<_kind, 256> kind{};  // the Western pages' own classes
    };

    // A double-byte page: its characters, each row of a lead byte made when
    // first met.
    struct double_page {
        explicit double_page(const char* name) : handle(::iconv_open("UTF-32LE", name)) {}
        ~double_page()
        {
            if (handle != INVALID_HANDLE) ::iconv_close(handle);
        }
        double_page(const double_page&) = delete;
        double_page& operator=(const double_page&) = delete;

        iconv_t handle;
        std::array<char32_t, 128> alone{};                                 // bytes past ASCII read alone
        std::array<std::unique_ptr<std::array<char32_t, 256>>, 128> rows;  // by lead byte, past ASCII
    };

    // One page's reading of the texts so far.
    struct reading {
        bool usable = true;               // it decodes every text (single-byte pages: see seen_high)
        std::int64_t western = 0;         // the Western pages' own weight
        std::int64_t weight = 0;          // the weight against every other page
        std::uint64_t hash = FNV_OFFSET;  // a double-byte page's reading of the texts not UTF-8
        std::unique_ptr<single_page> single;
        std::unique_ptr<double_page> wide;
    };

    weigher()
    {
        for (std::size_t p = 0; p < PAGES.size(); ++p) {
            reading& r = readings[p];
            if (PAGES[p].layout == _layout::single) {
                r.single = _make_single(PAGES[p]);
            } else {
                r.wide = std::make_unique<double_page>(PAGES[p].name);
                r.usable = r.wide->handle != INVALID_HANDLE;
                if (r.usable) {
                    for (std::size_t i = 0; i < 128; ++i) {
                        const char byte = static_cast<char>(0x80 + i);
                        r.wide->alone[i] =
                            _one_character(r.wide->handle, std::string_view(&byte, 1), wide, decoded);
                    }
                }
            }
        }
    }

    std::unique_ptr<single_page> _make_single(const _page& page)
    {
        auto made = std::make_unique<single_page>();
        made->read.fill(UNDEFINED);
        const _iconv_owner owner(page.name);
        const iconv_t handle = owner.handle;
        for (std::size_t b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            if (b < 0x80) {
                made->read[b] = static_cast<char32_t>(b);
            } else if (handle != INVALID_HANDLE) {
                made->read[b] = _one_character(handle, std::string_view(&byte, 1), wide, decoded);
            }
            const char32_t c = made->read[b];
            made->is[b] = _character_of(c);
            made->is[b].own = made->is[b].role == _role::letter && _own_letter(c, page.letters);
            made->kind[b] = _classify(c);
        }
        return made;
    }

    void add(std::string_view bytes)
    {
        if (!utf8_any_non_ascii(bytes)) return;
        any_non_ascii = true;
        const bool valid = utf8_valid(bytes);
        utf8 = utf8 && valid;
        // A valid UTF-8 text among others that are not is UTF-8 mixed in:
        // it says nothing of the page the others are in. The Western pages
        // weigh it among themselves, as they always did.
        const bool foreign = !valid;
        high.clear();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte < 0x80) continue;
            seen_high[byte - 0x80] = true;
            seen_foreign[byte - 0x80] = seen_foreign[byte - 0x80] || foreign;
            high.push_back(i);
        }
        const bool weighed = foreign && weighed_bytes < WEIGH_LIMIT;
        if (weighed) weighed_bytes += bytes.size();
        if (foreign && sample.size() < SAMPLE_LIMIT) {
            sample.append(bytes);
            sample.push_back('\n');
        }
        for (std::size_t p = 0; p < PAGES.size(); ++p) {
            reading& r = readings[p];
            if (r.single) {
                if (p < WESTERN_PAGES || weighed) _weigh_single(r, p < WESTERN_PAGES, weighed, bytes);
            } else if (r.usable) {
                r.usable = _read_double(*r.wide, PAGES[p].layout, bytes);
                if (r.usable && foreign) _weigh_double(r, PAGES[p].layout, weighed, bytes);
            }
        }
    }

    void _weigh_single(reading& r, bool western, bool weighed, std::string_view bytes)
    {
        const single_page& page = *r.single;
        const auto byte = [&](std::size_t i) -> std::size_t {
            return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : ' ';
        };
        for (const std::size_t i : high) {
            const std::size_t at = byte(i);
            const std::size_t before = i > 0 ? byte(i - 1) : ' ';
            const std::size_t after = byte(i + 1);
            const char32_t c = page.read[at];
            if (western) r.western += _western_weight(c, page.kind[at], page.kind[before], page.kind[after]);
            if (!weighed) continue;
            r.weight += _weight({c, page.is[at]}, {page.read[before], page.is[before]},
                                {page.read[after], page.is[after]});
        }
    }

    // Reads `bytes` in a double-byte page into `decoded` and `lengths`;
    // false when they are not valid in it.
    bool _read_double(double_page& page, _layout layout, std::string_view bytes)
    {
        decoded.clear();
        lengths.clear();
        for (std::size_t i = 0; i < bytes.size();) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            const std::size_t length = lead < 0x80 ? 1 : _sequence_length(layout, bytes, i);
            if (length > bytes.size() - i) return false;  // cut short
            char32_t c = lead;
            if (lead >= 0x80 && length == 1) {
                c = page.alone[lead - 0x80];
            } else if (length == 2) {
                std::unique_ptr<std::array<char32_t, 256>>& row = page.rows[lead - 0x80];
                if (!row) {
                    row = std::make_unique<std::array<char32_t, 256>>();
                    for (std::size_t trail = 0; trail < 256; ++trail) {
                        const std::array<char, 2> pair{static_cast<char>(lead), static_cast<char>(trail)};
                        (*row)[trail] =
                            _one_character(page.handle, std::string_view(pair.data(), 2), wide, scratch);
                    }
                }
                c = (*row)[static_cast<unsigned char>(bytes[i + 1])];
            } else if (length > 2) {
                c = _one_character(page.handle, bytes.substr(i, length), wide, scratch);  // rare: read as met
            }
            if (c == UNDEFINED) return false;
            decoded.push_back(c);
            lengths.push_back(static_cast<std::uint8_t>(length));
            i += length;
        }
        return true;
    }

    // Weighs a text read by _read_double when `weighed`, and adds it to the
    // page's reading.
    void _weigh_double(reading& r, _layout layout, bool weighed, std::string_view bytes)
    {
        const _read blank{U' ', _character_of(U' ')};  // around the text
        const auto character = [&](std::size_t i) {
            return i < decoded.size() ? _read{decoded[i], _character_of(decoded[i])} : blank;
        };
        std::size_t at = 0;  // the byte the character starts at
        for (std::size_t i = 0; i < decoded.size(); at += lengths[i], ++i) {
            if (decoded[i] < 0x80) continue;
            _hash(r.hash, i, decoded[i]);
            if (!weighed) continue;
            int weight = _weight(character(i), i > 0 ? character(i - 1) : blank, character(i + 1));
            if (weight > 0) weight = _tier(layout, bytes.substr(at, lengths[i]));
            // Every byte of a character counts: a double-byte page reads two
            // bytes as one character where a single-byte page reads them as
            // two.
            r.weight += static_cast<std::int64_t>(weight) * lengths[i];
        }
        _hash(r.hash, 0, UNDEFINED);  // between texts
    }

    // Whether pages p and q read the texts that are not UTF-8 alike: two
    // single-byte pages when they read each byte met there alike.
    bool same_reading(std::size_t p, std::size_t q) const
    {
        const reading& a = readings[p];
        const reading& b = readings[q];
        if (!a.single || !b.single) return !a.single && !b.single && a.hash == b.hash;
        for (std::size_t i = 0; i < 128; ++i) {
            if (seen_foreign[i] && a.single->read[0x80 + i] != b.single->read[0x80 + i]) return false;
        }
        return true;
    }

    // Whether a page reads every text; a single-byte page when it reads
    // every byte past ASCII met.
    bool usable(std::size_t p) const
    {
        const reading& r = readings[p];
        if (!r.single) return r.usable;
        for (std::size_t i = 0; i < 128; ++i) {
            if (seen_high[i] && r.single->read[0x80 + i] == UNDEFINED) return false;
        }
        return true;
    }

    std::array<reading, PAGES.size()> readings;
    std::array<bool, 128> seen_high{};     // the bytes past ASCII met in some text
    std::array<bool, 128> seen_foreign{};  // those met in a text that is not UTF-8
    std::size_t weighed_bytes = 0;         // of the texts weighed so far
    std::vector<std::size_t> high;         // where a text's bytes past ASCII stand
    std::u32string decoded;                // a text read in a double-byte page
    std::vector<std::uint8_t> lengths;     // the bytes of each character of `decoded`
    std::string wide;                      // iconv's UTF-32
    std::u32string scratch;
    std::string sample;  // texts weighed, one a line, for the detector
    bool any_non_ascii = false;
    bool utf8 = true;
};

encoding_guess::encoding_guess() : weigher_(std::make_unique<weigher>()) {}

encoding_guess::~encoding_guess() = default;

void encoding_guess::add(std::string_view bytes)
{
    weigher_->add(bytes);
}

bool encoding_guess::any_non_ascii() const
{
    return weigher_->any_non_ascii;
}

bool encoding_guess::utf8() const
{
    return weigher_->utf8;
}

encoding_guess_result encoding_guess::result() const
{
    const weigher& w = *weigher_;
    if (!w.any_non_ascii) return {"UTF-8", "none declared; every text is ASCII"};
    if (w.utf8) return {"UTF-8", "none declared; every text is valid UTF-8"};
    const auto& readings = w.readings;

    // The Western page the texts read best in, the first of equals (ISO-8859-1,
    // CP850 and CP437 read every byte).
    std::size_t western = 0;
    for (std::size_t p = 1; p < WESTERN_PAGES; ++p) {
        if (w.usable(p) && readings[p].western > readings[western].western) western = p;
    }
    // The other pages that read the texts otherwise, one for each reading.
    std::vector<std::size_t> others;
    for (std::size_t p = WESTERN_PAGES; p < PAGES.size(); ++p) {
        if (!w.usable(p) || w.same_reading(p, western)) continue;
        const bool seen =
            std::any_of(others.begin(), others.end(), [&](std::size_t q) { return w.same_reading(p, q); });
        if (!seen) others.push_back(p);
    }
    const auto weight = [&](std::size_t p) { return readings[p].weight; };
    const auto reason = [](const std::string& rest) {
        return "none declared; some texts are not UTF-8 and " + rest;
    };

    // The best of the others, and those that read the texts as well.
    std::int64_t top = std::numeric_limits<std::int64_t>::min();
    for (const std::size_t p : others) top = std::max(top, weight(p));
    std::vector<std::size_t> best;
    for (const std::size_t p : others) {
        if (weight(p) == top) best.push_back(p);
    }

    // The Western page unless another reads the texts better: most tables
    // that declare nothing are Western, and as good a reading is no reason
    // to leave them.
    std::size_t chosen = western;
    std::vector<std::size_t> equals;
    if (others.empty() || weight(western) >= top) {
        if (!others.empty() && weight(western) == top) equals = best;
    } else {
        chosen = best.front();
        equals.assign(best.begin() + 1, best.end());
    }
    if (equals.empty()) {
        // How sure: the next reading as a share of the best.
        std::optional<std::size_t> next;
        for (const std::size_t p : others) {
            if (p != chosen && (!next || weight(p) > weight(*next))) next = p;
        }
        if (chosen != western && (!next || weight(western) > weight(*next))) next = western;
        const char* name = PAGES[chosen].name;
        if (!next) return {name, reason("read best as " + std::string(name) + "; --encoding overrides")};
        const bool clearly = weight(*next) <= 0 ? weight(chosen) > 0 : 2 * weight(*next) <= weight(chosen);
        return {name, reason("read best as " + std::string(name) +
                             (clearly ? ", clearly better than as " : ", a little better than as ") +
                             PAGES[*next].name + "; --encoding overrides")};
    }

    // Pages that read the texts equally well: the detector's statistics
    // decide between them when it names one (its name need not be one of
    // these pages, its reading must be one of theirs).
    std::vector<std::size_t> tied{chosen};
    tied.insert(tied.end(), equals.begin(), equals.end());
    if (chosen != western) {
        const std::string detected = _detect(w.sample);
        const std::optional<std::string> reading =
            detected.empty() ? std::nullopt : _read_as(detected.c_str(), w.sample);
        if (reading) {
            for (const std::size_t p : tied) {
                if (_read_as(PAGES[p].name, w.sample) == reading) {
                    std::vector<std::size_t> named{p};
                    for (const std::size_t q : tied) {
                        if (q != p) named.push_back(q);
                    }
                    return {PAGES[p].name, reason("read equally well as " + _names(named) +
                                                  ", and their characters' "
                                                  "frequencies point to " +
                                                  PAGES[p].name + "; --encoding decides")};
                }
            }
        }
    }
    return {PAGES[chosen].name, reason("read equally well as " + _names(tied) + "; --encoding decides")};
}

/*
 * Checks, mends and compares table and column names by walking them one UTF-8 sequence at a time
 * through _characters, where a malformed byte stands alone as code point 0. server_name_problem
 * reports the first rule a name breaks and server_name_repair mends the same faults;
 * server_name_key folds each character through the Latin tables, then upper case; server_name_stem
 * cuts a long name and appends a hash tag so that it and a suffix fit the character limit.
 */
#include "server_names.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <cassert>
#include <cstdint>

#include "options.h"
#include "utf8.h"

using namespace rirezeda;

namespace {

constexpr char32_t LAST_BMP = 0xFFFF;

// The general collation's letters for U+00C0 to U+00FF and U+0100 to
// U+017F: the base letter of an accented one; '*' for a letter of its own
// (Æ, Ð, Ø, Þ, Ĳ, Ŋ, Œ...), folded only by case.
constexpr std::string_view LATIN_1_LETTERS = "AAAAAA*CEEEEIIII*NOOOOO**UUUUY*SAAAAAA*CEEEEIIII*NOOOOO**UUUUY*Y";
constexpr std::string_view LATIN_EXTENDED_A_LETTERS =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII**JJKK*LLLLLLL"
    "LLLNNNNNNN**OOOOOO**RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";

// Each table covers its block entry for entry, so indexing by c - 0xC0 or c - 0x100 within the
// tested ranges stays in bounds.
static_assert(LATIN_1_LETTERS.size() == 0x40);
static_assert(LATIN_EXTENDED_A_LETTERS.size() == 0x80);

char32_t _upper(char32_t c)
{
    // Made once, on the first call; when C.UTF-8 cannot be made, characters above ASCII that the
    // Latin tables do not fold are left as they are.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (utf8 == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}

char32_t _fold(char32_t c)
{
    // A '*' entry falls through to case folding alone, so such a letter never joins a base letter.
    if (c >= 0xC0 && c <= 0xFF && LATIN_1_LETTERS[c - 0xC0] != '*') {
        return static_cast<char32_t>(LATIN_1_LETTERS[c - 0xC0]);
    }
    if (c >= 0x100 && c <= 0x17F && LATIN_EXTENDED_A_LETTERS[c - 0x100] != '*') {
        return static_cast<char32_t>(LATIN_EXTENDED_A_LETTERS[c - 0x100]);
    }
    return _upper(c);
}

// Calls `each(bytes, code_point)` for each character; code point 0 with
// one byte for a byte of no well-formed sequence.
template <typename Each>
void _characters(std::string_view name, Each each)
{
    while (!name.empty()) {
        const std::size_t length = utf8_sequence_length(name);
        // A bad byte is passed on alone and skipped, so it never hides the characters after it.
        if (length == 0) {
            each(name.substr(0, 1), char32_t{0});
            name.remove_prefix(1);
            continue;
        }
        each(name.substr(0, length), utf8_code_point(name, length));
        name.remove_prefix(length);
    }
}

// The first `characters` characters of a well-formed name.
std::string_view _first_characters(std::string_view name, std::size_t characters)
{
    std::size_t bytes = 0;
    // The walk visits the whole name but stops counting once `characters` is used up, so `bytes`
    // ends on a character boundary.
    _characters(name, [&](std::string_view sequence, char32_t) {
        if (characters == 0) return;
        --characters;
        bytes += sequence.size();
    });
    return name.substr(0, bytes);
}

}  // namespace

std::string server_name_problem(std::string_view name)
{
    if (name.empty()) return "is empty";
    bool valid = true;
    bool bmp = true;
    // Both flags cover the whole name before a problem is chosen: validity is reported first, then
    // the plane, the trailing blank and the length.
    _characters(name, [&](std::string_view sequence, char32_t c) {
        if (c == 0 && sequence[0] != '\0') valid = false;
        if (c > LAST_BMP) bmp = false;
    });
    if (!valid) return "is not valid UTF-8";
    if (!bmp) return "holds a character outside the Basic Multilingual Plane";
    if (name.back() == ' ') return "ends with a blank";
    const std::size_t count = utf8_characters(name);
    if (count > SERVER_NAME_CHARACTERS) {
        return "is too long: " + std::to_string(count) + " characters, at most " +
               std::to_string(SERVER_NAME_CHARACTERS);
    }
    return {};
}

std::string server_name_repair(std::string_view name, const std::string& fallback)
{
    std::string repaired;
    _characters(name, [&](std::string_view sequence, char32_t c) {
        const bool bad = (c == 0 && sequence[0] != '\0') || c > LAST_BMP;
        repaired.append(bad ? std::string_view("_") : sequence);
    });
    // The cut can leave a blank at the end, so blanks are trimmed after it; a name of blanks alone
    // leaves nothing and gets `fallback`.
    repaired = std::string(_first_characters(repaired, SERVER_NAME_CHARACTERS));
    while (!repaired.empty() && repaired.back() == ' ') repaired.pop_back();
    return repaired.empty() ? fallback : repaired;
}

std::u32string server_name_key(std::string_view name)
{
    std::u32string key;
    // Every malformed byte folds to 0, so keys of bad names can match by accident.
    _characters(name, [&](std::string_view, char32_t c) { key.push_back(_fold(c)); });
    return key;
}

std::string server_name_stem(std::string_view table, std::size_t suffix_characters)
{
    constexpr std::size_t HASH_TAG = 9;  // '_' and eight hexadecimal digits
    assert(suffix_characters + HASH_TAG < SERVER_NAME_CHARACTERS);
    const std::size_t room = SERVER_NAME_CHARACTERS - suffix_characters;
    // With suffix_characters 10, room is 54: a 54-character table is kept whole, a 60-character
    // one becomes its first 45 characters, '_' and eight digits, 54 in all.
    if (utf8_characters(table) <= room) return std::string(table);
    // FNV-1a of the whole name, eight hexadecimal digits.
    std::uint32_t hash = 2166136261u;
    // Every byte of the whole name enters the hash, so names that share their kept beginning still
    // get different tags unless their hashes happen to match.
    for (const char c : table) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::array<char, HASH_TAG> tag{'_'};
    static constexpr char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) tag[1 + i] = HEX[(hash >> (28 - 4 * i)) & 0xF];
    std::string name(_first_characters(table, room - HASH_TAG));
    name.append(tag.data(), tag.size());
    return name;
}

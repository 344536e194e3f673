#include "text_encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <new>

#include "dbf_record.h"
#include "dbf_survey.h"
#include "encoding_guess.h"
#include "message.h"
#include "set_member.h"
#include "utf8.h"
#include "varlo.h"

using rirezeda::set_member;
using rirezeda::set_member_status;
using rirezeda::utf8_any_non_ascii;
using rirezeda::utf8_characters;
using rirezeda::utf8_valid;
using rirezeda::varlo_message;
using rirezeda::varlo_out_of_memory;

namespace {

const auto INVALID_HANDLE = reinterpret_cast<iconv_t>(-1);  // what iconv_open returns on failure

// Owns an iconv descriptor for the span of a check.
class _iconv_owner {
public:
    _iconv_owner(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    ~_iconv_owner()
    {
        if (handle_ != INVALID_HANDLE) ::iconv_close(handle_);
    }
    _iconv_owner(const _iconv_owner&) = delete;
    _iconv_owner& operator=(const _iconv_owner&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE; }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

bool _iconv_knows(const std::string& name)
{
    return _iconv_owner("UTF-8", name.c_str()).ok();
}

// Blanks, line ends, and the NULs some writers pad a .cpg with.
bool _is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
}

std::string_view _trim(std::string_view text)
{
    // A .cpg saved by a Windows editor may start with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && _is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && _is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Upper case with blanks, hyphens and underscores removed: "iso_8859-1",
// "ISO 8859-1" and "ISO88591" all become "ISO88591".
std::string _squeeze(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

bool _all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> _number(std::string_view text)
{
    if (!_all_digits(text) || text.size() > 6) return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The iconv name of a Windows code-page number, as .cpg files and the
// language-driver table give them.
std::optional<std::string> _from_code_page(int page)
{
    switch (page) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 858:
    case 860: case 861: case 862: case 863: case 864: case 865: case 866: case 869:
    case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
        return "CP" + std::to_string(page);
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: case 51932: return "EUC-JP";
    case 51936: return "GBK";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: break;
    }
    // 28591 to 28605: ISO-8859-1 to ISO-8859-15 (there is no part 12).
    if (page >= 28591 && page <= 28605 && page != 28602) return "ISO-8859-" + std::to_string(page - 28590);
    return std::nullopt;
}

// "8859-1", "88591", "ISO8859-15": the part number after 8859, 1 to 16.
std::optional<std::string> _from_8859(std::string_view squeezed)
{
    if (squeezed.starts_with("ISO")) squeezed.remove_prefix(3);
    if (!squeezed.starts_with("8859")) return std::nullopt;
    squeezed.remove_prefix(4);
    const std::optional<int> part = _number(squeezed);
    if (!part || *part < 1 || *part > 16 || *part == 12) return std::nullopt;
    return "ISO-8859-" + std::to_string(*part);
}

std::string _hex_byte(std::uint8_t code)
{
    std::string text = "0x..";
    rirezeda::varlo_hex_byte(text.data() + 2, code);
    return text;
}

// The dBase "ANSI" language driver: the writer's Windows code page.
constexpr std::uint8_t ANSI_DRIVER = 0x57;

// Hands `visit` the table's field names and, in one pass over its records
// that fills `survey` when given, every text holding a byte past ASCII.
// False, after a message, when memory runs out.
bool _read_texts(rirezeda::shapefile& set, rirezeda::dbf_survey* survey,
                 const std::function<void(std::string_view)>& visit)
{
    for (const rirezeda::dbf_field& field : set.dbf->fields) {
        visit(std::string_view(field.name, ::strnlen(field.name, sizeof field.name)));
    }
    rirezeda::dbf_survey local;
    const auto text = [&visit](const rirezeda::dbf_field&, std::string_view bytes) { visit(bytes); };
    return rirezeda::dbf_survey_run(set.dbf, survey != nullptr ? *survey : local, text) == 0;
}

// A code-page file holds one short name; more than this is not one.
constexpr std::size_t CPG_LIMIT = 256;

std::string _note(const std::string& base_name, const std::string& encoding, const std::string& reason)
{
    return "Note: texts of `" + base_name + "' are read as " + encoding + " (" + reason + ").\n";
}

// Whether iconv reads the printable ASCII bytes of `name` as themselves.
// Backslash and tilde are left out: national pages (Korean JOHAB, old
// Japanese sets) put their currency sign or an overline there.
bool _keeps_ascii(const std::string& name)
{
    if (name == "UTF-8") return true;
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) {
        if (c != '\\' && c != '~') ascii.push_back(c);
    }
    _iconv_owner handle("UTF-8", name.c_str());
    if (!handle.ok()) return false;
    std::string converted(ascii.size() * 4 + 16, '\0');
    char* in = ascii.data();
    std::size_t in_left = ascii.size();
    char* to = converted.data();
    std::size_t to_left = converted.size();
    if (::iconv(handle.get(), &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
    if (::iconv(handle.get(), nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
    converted.resize(converted.size() - to_left);
    return converted == ascii;
}

}  // namespace

std::optional<std::string> encoding_from_cpg(std::string_view text)
{
    const std::string_view trimmed = _trim(text);
    if (trimmed.empty() || trimmed.size() > 64) return std::nullopt;
    std::string name = _squeeze(trimmed);
    if (name.starts_with("LDID/")) {
        const std::optional<int> code = _number(std::string_view(name).substr(5));
        if (!code || *code > 255) return std::nullopt;
        return encoding_from_language_driver(static_cast<std::uint8_t>(*code));
    }
    if (name == "UTF8" || name == "UTF8N") return "UTF-8";
    if (auto latin = _from_8859(name)) return latin;
    // Code-page numbers, bare or after the prefixes writers put before them:
    // "1252", "ANSI 1252", "CP1252", "windows-1252", "IBM850", "OEM 866".
    std::string_view rest = name;
    for (const std::string_view prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "DOS", "WIN", "MS", "CP"}) {
        if (rest.starts_with(prefix) && _all_digits(rest.substr(prefix.size()))) {
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    if (const std::optional<int> page = _number(rest)) {
        // A number of no page here may still be one iconv names ("IBM037").
        if (auto known = _from_code_page(*page)) return known;
    }
    if (name == "SJIS" || name == "SHIFTJIS" || name == "MSKANJI" || name == "WINDOWS31J") return "CP932";
    if (name == "GBK" || name == "GB2312" || name == "EUCCN") return "GBK";  // GBK holds GB2312
    if (name == "GB18030") return "GB18030";
    if (name == "BIG5") return "CP950";
    if (name == "BIG5HKSCS") return "BIG5-HKSCS";
    if (name == "EUCKR" || name == "UHC" || name == "KSC5601") return "CP949";  // CP949 holds EUC-KR
    if (name == "EUCJP") return "EUC-JP";
    if (name == "KOI8R") return "KOI8-R";
    if (name == "KOI8U") return "KOI8-U";
    if (name == "TIS620") return "TIS-620";
    if (name == "ASCII" || name == "USASCII") return "ASCII";
    if (name == "MAC" || name == "MACROMAN" || name == "MACINTOSH") return "MACINTOSH";
    if (name.starts_with("LATIN") && name.size() <= 7) {
        // LATIN1..LATIN10 are parts 1-4, 9, 10, 13-16 of ISO-8859.
        static constexpr std::array<int, 11> PARTS{0, 1, 2, 3, 4, 9, 10, 13, 14, 15, 16};
        const std::optional<int> n = _number(std::string_view(name).substr(5));
        if (n && *n >= 1 && *n <= 10) return "ISO-8859-" + std::to_string(PARTS[static_cast<std::size_t>(*n)]);
        return std::nullopt;
    }
    // Past the names above, any name the C library converts from (one that
    // does not keep ASCII, UTF-16 or EBCDIC, is refused by the caller).
    const std::string given(trimmed);
    if (std::any_of(given.begin(), given.end(), [](char c) { return _is_space(c) || c == '/'; })) return std::nullopt;
    if (_iconv_knows(given)) return given;
    return std::nullopt;
}

std::optional<std::string> encoding_from_language_driver(std::uint8_t code)
{
    // dBase and FoxPro language-driver IDs and their code pages. Drivers
    // for code pages the C library lacks (895 Kamenicky, 620 Mazovia, 867,
    // the Greek Macintosh set) are left out.
    int page = 0;
    switch (code) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18: case 0x19:
    case 0x1B: case 0x5E: case 0x5F: case 0x86:
        page = 437;
        break;
    case 0x02: case 0x0A: case 0x0C: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37: case 0x60: case 0x9C:
        page = 850;
        break;
    // 0x57 is the "ANSI" driver: the writer's Windows code page, in practice
    // 1252 (it holds ISO-8859-1's letters and gives 0x80-0x9F their Windows
    // meaning).
    case 0x03: case 0x57: case 0x58: case 0x59: case 0x61: case 0x62: page = 1252; break;
    case 0x04: page = 10000; break;
    case 0x08: case 0x17: case 0x66: page = 865; break;
    case 0x13: case 0x56: case 0x7B: page = 932; break;
    case 0x1C: case 0x6C: page = 863; break;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: page = 852; break;
    case 0x24: page = 860; break;
    case 0x26: case 0x65: page = 866; break;
    case 0x4D: case 0x7A: page = 936; break;
    case 0x4E: case 0x79: page = 949; break;
    case 0x4F: case 0x78: page = 950; break;
    case 0x50: case 0x7C: page = 874; break;
    case 0x67: page = 861; break;
    case 0x6A: page = 737; break;
    case 0x6B: case 0x88: page = 857; break;
    case 0x7D: page = 1255; break;
    case 0x7E: page = 1256; break;
    case 0x85: page = 862; break;
    case 0x96: page = 10007; break;
    case 0x97: page = 10029; break;
    case 0x9B: case 0xC8: page = 1250; break;
    case 0xC9: page = 1251; break;
    case 0xCA: page = 1254; break;
    case 0xCB: page = 1253; break;
    case 0xCC: page = 1257; break;
    default: return std::nullopt;
    }
    return _from_code_page(page);
}

bool encoding_is_ascii_compatible(const std::string& name)
{
    return _keeps_ascii(name);
}

std::optional<encoding_choice> encoding_choose(rirezeda::shapefile* set, const std::string& shown,
                                               const std::optional<std::string>& option, rirezeda::dbf_survey* survey)
{
    try {
        const std::string& base = shown;
        const bool has_table = rirezeda::shapefile_has(set, rirezeda::SHAPEFILE_HAS_DBF) && set->dbf != nullptr;
        // A declared encoding is taken when it keeps ASCII; the survey, when
        // asked for, still reads the table once for its numbers.
        const auto declared = [&](const std::string& name, const std::string& source,
                                  const std::string& reason) -> std::optional<encoding_choice> {
            if (!_keeps_ascii(name)) {
                varlo_message(nullptr,
                              "Encoding `%s' (from %s) does not keep ASCII bytes as ASCII; a table in it cannot be "
                              "read.\n",
                              name.c_str(), source.c_str());
                return std::nullopt;
            }
            if (survey != nullptr && has_table && rirezeda::dbf_survey_run(set->dbf, *survey, nullptr) != 0) {
                return std::nullopt;
            }
            return encoding_choice{name, _note(base, name, reason)};
        };
        if (option) {
            const std::optional<std::string> name = encoding_from_cpg(*option);
            if (!name || !_iconv_knows(*name)) {
                varlo_message(nullptr, "Unknown encoding `%s' (--encoding): no conversion from it to UTF-8 is known.\n",
                             option->c_str());
                return std::nullopt;
            }
            return declared(*name, "--encoding", "from --encoding");
        }
        if (!has_table) return encoding_choice{"UTF-8", ""};

        // What a .cpg or the language-driver byte says but this cannot use
        // is named in the note of the choice that follows.
        std::string unusable;
        const set_member cpg = rirezeda::set_member_read(set->base_name, ".cpg", CPG_LIMIT);
        // The member's own name (.cpg or .CPG) after the set's name as shown.
        const std::string cpg_path = shown + cpg.path.substr(std::min(set->base_name.size(), cpg.path.size()));
        if (cpg.status == set_member_status::read) {
            const std::optional<std::string> name = encoding_from_cpg(cpg.text);
            if (name && _iconv_knows(*name)) return declared(*name, cpg_path, "from " + cpg_path);
            std::string said(_trim(cpg.text).substr(0, 40));
            std::replace_if(said.begin(), said.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
            unusable = cpg_path + " names no known encoding: `" + said + "'; ";
        } else if (cpg.status == set_member_status::unreadable && cpg.error != ENOMEM) {
            // Out of memory has had its one message; the run ends with status 2.
            unusable = cpg_path + " cannot be read: " + std::strerror(cpg.error) + "; ";
        } else if (cpg.status == set_member_status::too_large) {
            unusable = cpg_path + " is larger than " + std::to_string(CPG_LIMIT) + " bytes; ";
        }
        const std::uint8_t driver = set->dbf->language_driver;
        if (driver != 0) {
            const std::optional<std::string> name = encoding_from_language_driver(driver);
            if (name && _iconv_knows(*name)) {
                const std::string from = "the language-driver byte " + _hex_byte(driver);
                if (driver != ANSI_DRIVER) {
                    return declared(*name, "the language-driver byte", unusable + "from " + from);
                }
                // The "ANSI" driver is what many writers put whatever their
                // texts are: texts that are all UTF-8, some past ASCII, are
                // read as UTF-8.
                bool past_ascii = false;
                bool utf8 = true;
                if (!_read_texts(*set, survey, [&](std::string_view bytes) {
                        past_ascii = past_ascii || utf8_any_non_ascii(bytes);
                        utf8 = utf8 && utf8_valid(bytes);
                    })) {
                    return std::nullopt;
                }
                if (past_ascii && utf8) {
                    return encoding_choice{"UTF-8", _note(base, "UTF-8", unusable + from + " names " + *name +
                                                                             ", but every text is valid UTF-8")};
                }
                return encoding_choice{*name, _note(base, *name, unusable + "from " + from)};
            }
            unusable += "unknown language-driver byte " + _hex_byte(driver) + "; ";
        }

        // Nothing declared: the texts and field names tell.
        encoding_guess guess;
        if (!_read_texts(*set, survey, [&guess](std::string_view bytes) { guess.add(bytes); })) {
            return std::nullopt;
        }
        const encoding_guess_result result = guess.result();
        return encoding_choice{result.name, _note(base, result.name, unusable + result.reason)};
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory(nullptr, "Couldn't initialize, out of memory?\n");
        return std::nullopt;
    }
}

text_decoder::~text_decoder()
{
    if (handle_ != INVALID_HANDLE) ::iconv_close(handle_);
}

bool text_decoder::open(const std::string& encoding)
{
    if (handle_ != INVALID_HANDLE) {
        ::iconv_close(handle_);
        handle_ = INVALID_HANDLE;
    }
    const std::optional<std::string> known = encoding_from_cpg(encoding);
    const std::string& name = known ? *known : encoding;
    utf8_ = name == "UTF-8";
    ascii_ = false;
    if (utf8_) return true;
    handle_ = ::iconv_open("UTF-8", name.c_str());
    if (handle_ == INVALID_HANDLE) return false;
    // ASCII texts are copied as they stand when the encoding gives every
    // ASCII byte its ASCII meaning; EBCDIC pages and the like go through
    // iconv always.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
    std::string converted;
    ascii_ = _convert(ascii, converted) && converted == ascii;
    return true;
}

bool text_decoder::_convert(std::string_view bytes, std::string& out)
{
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    // Four UTF-8 bytes a source byte cover every single-byte and double-byte
    // page; the loop grows the room for anything wider.
    std::size_t room = bytes.size() * 4 + 16;
    out.resize(start + room);
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the bytes are not written
    std::size_t in_left = bytes.size();
    std::size_t done = start;
    for (;;) {
        char* to = out.data() + done;
        std::size_t to_left = out.size() - done;
        const std::size_t result = in_left == 0 ? ::iconv(handle_, nullptr, nullptr, &to, &to_left)
                                                : ::iconv(handle_, &in, &in_left, &to, &to_left);
        done = static_cast<std::size_t>(to - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            if (in_left == 0) {
                // Flushes a stateful encoding's pending shift back to its start.
                to = out.data() + done;
                to_left = out.size() - done;
                if (::iconv(handle_, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) {
                    out.resize(start);
                    return false;
                }
                done = static_cast<std::size_t>(to - out.data());
                out.resize(done);
                return true;
            }
            continue;
        }
        if (errno == E2BIG) {
            // Start again with twice the room: some stateful decoders (TSCII)
            // do not resume cleanly after running out of room mid-text.
            room *= 2;
            out.resize(start + room);
            ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            in = const_cast<char*>(bytes.data());
            in_left = bytes.size();
            done = start;
            continue;
        }
        out.resize(start);
        return false;  // EILSEQ or EINVAL: not valid in the source encoding
    }
}

bool text_decoder::to_utf8(std::string_view bytes, std::string& out)
{
    if (utf8_) {
        if (utf8_valid(bytes)) {
            out.append(bytes);
            return true;
        }
    } else if (ascii_ && std::none_of(bytes.begin(), bytes.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        out.append(bytes);
        return true;
    } else if (handle_ != INVALID_HANDLE && _convert(bytes, out)) {
        return true;
    }
    // ISO-8859-1: each byte is the code point of the same number.
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return false;
}

bool encoding_widens(const std::string& name)
{
    text_decoder decoder;
    if (!decoder.open(name)) return false;
    std::string decoded;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        decoded.clear();
        const char c = static_cast<char>(byte);
        // A byte that is no character alone (a lead byte) widens nothing.
        if (decoder.to_utf8(std::string_view(&c, 1), decoded) && utf8_characters(decoded) > 1) return true;
    }
    return false;
}

// The encoding of a table's texts and their conversion to UTF-8, for the
// --modern output: what the set declares (--encoding, a .cpg file beside
// it, the dBase language-driver byte) or, with nothing declared, what its
// texts are. Conversion goes through the C library's iconv.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf_survey.h"
#include "shapefile.h"

// The iconv name for what a .cpg file says ("UTF-8", "1252", "ANSI 1252",
// "ISO-8859-1", "88591", "852", "CP1251", "windows-1251", "SJIS", "LDID/87",
// ...; case, a byte-order mark, blanks and line ends around it ignored):
// code pages become CPnnnn, parts of 8859 ISO-8859-n, and any other name the
// C library converts from is taken as it stands, whether it keeps ASCII or
// not (see encoding_is_ascii_compatible). None when the text names no
// encoding this knows.
std::optional<std::string> encoding_from_cpg(std::string_view text);

// The iconv name for a dBase language-driver byte (header byte 29); none for
// 0 and for codes this does not know.
std::optional<std::string> encoding_from_language_driver(std::uint8_t code);

// True when some single byte of `name` (an iconv name) decodes to more than
// one character, so that a decoded text can hold more characters than its
// stored bytes (TSCII does).
bool encoding_widens(const std::string& name);

struct encoding_choice {
    std::string name;  // iconv name of the source encoding
    std::string note;  // one line (line feed included) saying where it came from; may be empty
};

// True when iconv reads the printable ASCII bytes of the encoding `name`
// (an iconv name, as encoding_from_cpg gives) as themselves, backslash and
// tilde aside: false for UTF-7, UTF-16, UTF-32, EBCDIC pages and names
// iconv does not know. A dBase table's numbers, dates and blanks are ASCII
// bytes, so only such an encoding can be a table's.
bool encoding_is_ascii_compatible(const std::string& name);

// The source encoding of an opened set's texts: `option` (--encoding, the
// same names as a .cpg) when given; else what base.cpg (or base.CPG) says;
// else the language-driver byte; else, when nothing declares one, what the
// table's texts and field names read best in (encoding_guess.h): UTF-8 when
// every one is valid UTF-8, else one of the code pages weighed there. The
// driver byte 0x57 ("ANSI", which many writers put whatever their texts
// are) is taken as CP1252 unless every text is valid UTF-8 and some hold a
// byte past ASCII: those are read as UTF-8. A .cpg or driver byte that
// names nothing usable passes to the next source, and the note says so.
// The note reads "Note: texts of `SHOWN' are read as NAME (REASON).",
// `shown` naming the set as the user did. A set without its table gets UTF-8
// and no note.
//
// When `survey` is given and the set has its table, the table's records are
// read once (whatever the source of the encoding) and `survey` holds their
// numbers' digits (dbf_survey.h); the guess reads them in the same pass. The table
// then stands at record 0 again.
//
// Returns none, after a message, when iconv cannot convert from the
// --encoding given, when the encoding given or declared by a .cpg does not
// keep ASCII (encoding_is_ascii_compatible), or when memory runs out.
std::optional<encoding_choice> encoding_choose(rirezeda::shapefile* set, const std::string& shown,
                                               const std::optional<std::string>& option,
                                               rirezeda::dbf_survey* survey = nullptr);

// Converts texts of one source encoding to UTF-8. Owns its iconv handle.
class text_decoder {
public:
    text_decoder() = default;
    ~text_decoder();
    text_decoder(const text_decoder&) = delete;
    text_decoder& operator=(const text_decoder&) = delete;

    // Prepares conversion from `encoding`; false when iconv does not know it.
    bool open(const std::string& encoding);

    // Appends the UTF-8 form of `bytes` to `out` and returns true; when the
    // bytes are not valid in the source encoding, appends them decoded as
    // ISO-8859-1 instead (nothing is lost) and returns false.
    bool to_utf8(std::string_view bytes, std::string& out);

private:
    // Converts `bytes` with the handle and appends the result; false, with
    // `out` as it was, when they are not valid in the source encoding.
    bool _convert(std::string_view bytes, std::string& out);

    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
    bool utf8_ = false;   // the source is UTF-8: validate and copy
    bool ascii_ = false;  // ASCII bytes mean ASCII: pure-ASCII texts are copied
};

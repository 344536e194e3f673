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

#include "shapefile.h"

// The iconv name for what a .cpg file says ("UTF-8", "1252", "ANSI 1252",
// "ISO-8859-1", "88591", "852", "CP1251", "windows-1251", "SJIS", "LDID/87",
// ...; case, a byte-order mark, blanks and line ends around it ignored):
// code pages become CPnnnn, parts of 8859 ISO-8859-n, and any other name the
// C library converts from is taken as it stands. None when the text names no
// encoding this knows, or a 16- or 32-bit one.
std::optional<std::string> encoding_from_cpg(std::string_view text);

// The iconv name for a dBase language-driver byte (header byte 29); none for
// 0 and for codes this does not know.
std::optional<std::string> encoding_from_language_driver(std::uint8_t code);

// The characters of `text` when it is well-formed UTF-8, else its bytes.
std::size_t utf8_characters(std::string_view text);

struct encoding_choice {
    std::string name;  // iconv name of the source encoding
    std::string note;  // one line (line feed included) saying where it came from; may be empty
};

// The source encoding of an opened set's texts: `option` (--encoding, the
// same names as a .cpg) when given; else what base.cpg (or base.CPG) says;
// else the language-driver byte; else UTF-8 when every text field and field
// name of the table is valid UTF-8, ISO-8859-1 otherwise (the table's whole
// records are read once, by dbf_scan_utf8, which leaves the table where it
// stands). A .cpg or driver byte that names nothing usable, and a .cpg that
// cannot be read or is larger than 256 bytes, pass to the next source, and
// the note says so. The note reads "Note: texts of `BASE' are read as NAME (REASON).".
// A set without its table gets UTF-8 and no note. Returns none, after a
// message, when iconv cannot convert from the --encoding given or memory
// runs out.
std::optional<encoding_choice> encoding_choose(rirezeda::shapefile* set,
                                               const std::optional<std::string>& option);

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

// The encoding of a table's texts when nothing declares one, found from the
// texts themselves. Every text is read in each of the 24 code pages of
// encoding_guess.cpp, and each reading is weighed character by character:
// letters of one script in a word count for a page; control characters,
// signs inside words, a capital after a small letter, letters of two
// scripts in one word, box drawing and rare characters of the East Asian
// pages count against it (the first mebibyte of texts is weighed). A page
// that cannot decode some text drops out. The four Western pages
// (ISO-8859-1, CP1252, CP850, CP437) are told apart among themselves as they
// always were, and the best of them is kept unless another page reads the
// texts better; pages that read them equally well are told apart by a
// statistical detector (uchardet) when it names one of them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct encoding_guess_result {
    std::string name;    // iconv name of the encoding: UTF-8 or one of the pages weighed
    std::string reason;  // why, and how sure, for the note: "none declared; ..."
};

class encoding_guess {
public:
    // Reads the pages' tables through iconv; throws std::bad_alloc when
    // memory runs out.
    encoding_guess();
    ~encoding_guess();
    encoding_guess(const encoding_guess&) = delete;
    encoding_guess& operator=(const encoding_guess&) = delete;

    // Weighs one text (a field's stored bytes, a field name). Texts without
    // a byte past ASCII say nothing and are passed over. Throws
    // std::bad_alloc when memory runs out.
    void add(std::string_view bytes);

    // True when some text added holds a byte past ASCII.
    bool any_non_ascii() const;

    // True when every text added is valid UTF-8.
    bool utf8() const;

    // The encoding the texts added read best in: UTF-8 when every one is
    // valid UTF-8 (or ASCII), else one of the pages weighed. Throws
    // std::bad_alloc when memory runs out.
    encoding_guess_result result() const;

private:
    struct weigher;
    std::unique_ptr<weigher> weigher_;
};

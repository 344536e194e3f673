/*
 * Finds the EPSG code of a set's .prj file for the --modern output. srid_read_prj reads the file
 * through set_member_read with a 64 KiB limit and trims the trailing bytes PROJ does not want.
 * srid_from_prj then turns a refused read into a note, asks PROJ to parse the WKT and identify it
 * against the EPSG authority, and keeps the first match with a usable code. Every result carries a
 * note for standard error, which is empty only after an out-of-memory read.
 */
#include "srid.h"

#include "proj_library.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <memory>
#include <new>

#include "set_member.h"

namespace {

// Confidence in percent, as PROJ reports it, that a match needs: 90 % gives an SRID, 89 % gives
// none.
constexpr int MIN_CONFIDENCE = 90;
// A .prj holds one CRS definition of a few hundred bytes; anything past
// this is not one.
constexpr std::size_t PRJ_LIMIT = 1 << 16;

std::string _none(const std::string& base_name, const std::string& why)
{
    return "Note: no SRID for `" + base_name + "' (" + why + "); --srid=N sets one.\n";
}

}  // namespace

srid_choice srid_from_prj(const prj_file& prj, const std::string& base_name)
{
    try {
        const std::string& path = prj.path;
        switch (prj.status) {
        case rirezeda::set_member_status::read:
            break;
        case rirezeda::set_member_status::absent:
            return {std::nullopt, _none(base_name, "no " + base_name + ".prj")};
        case rirezeda::set_member_status::unreadable:
            // Out of memory has had its one message; the run ends with status 2.
            if (prj.error == ENOMEM) return {std::nullopt, ""};
            return {std::nullopt, _none(base_name, path + " cannot be read: " + std::strerror(prj.error))};
        case rirezeda::set_member_status::too_large:
            return {std::nullopt, _none(base_name, path + " is larger than " + std::to_string(PRJ_LIMIT) + " bytes")};
        }
        // An empty text, or one that still has a NUL inside it after trimming, is refused before
        // the PROJ library is even loaded.
        if (prj.wkt.empty() || prj.wkt.find('\0') != std::string::npos) {
            return {std::nullopt, _none(base_name, "PROJ cannot read " + path)};
        }

        const proj_api* proj = proj_library();
        if (proj == nullptr) return {std::nullopt, _none(base_name, "the PROJ library cannot be loaded")};
        const proj_context_owner context = proj_quiet_context();
        if (!context) return {std::nullopt, _none(base_name, "PROJ could not start")};
        const proj_object_owner crs = proj_crs_from_wkt(context.get(), prj.wkt);
        if (!crs) return {std::nullopt, _none(base_name, "PROJ cannot read " + path)};

        int* confidence_raw = nullptr;
        const proj_list_owner matches(proj->identify(context.get(), crs.get(), "EPSG", nullptr, &confidence_raw));
        const proj_confidence_owner confidence(confidence_raw);
        const int count = matches ? proj->list_get_count(matches.get()) : 0;
        // Matches come best first.
        int best = -1;
        int best_code = 0;
        std::string best_name;
        // Only the first match with a usable code is kept: a code that does not parse wholly as a
        // positive int, such as one holding letters, is passed over, and the loop stops at the
        // first code that does parse.
        for (int i = 0; i < count; ++i) {
            const proj_object_owner match(proj->list_get(context.get(), matches.get(), i));
            if (!match || confidence == nullptr) continue;
            const char* code = proj->get_id_code(match.get(), 0);
            if (code == nullptr) continue;
            int value = 0;
            const char* end = code + std::char_traits<char>::length(code);
            const auto parsed = std::from_chars(code, end, value);
            if (parsed.ec != std::errc() || parsed.ptr != end || value <= 0) continue;
            best = confidence.get()[i];
            best_code = value;
            const char* name = proj->get_name(match.get());
            best_name = name != nullptr ? name : "";
            break;
        }
        // best stays -1 when no match had a usable code, and the note then names no candidate; a
        // first usable match at 75 % gives no SRID and a note naming its code and 75 %.
        if (best < MIN_CONFIDENCE) {
            std::string why = path + " matches no EPSG code with " + std::to_string(MIN_CONFIDENCE) +
                              " % confidence";
            if (best >= 0) {
                why += "; best EPSG:" + std::to_string(best_code) + " at " + std::to_string(best) + " %";
            }
            return {std::nullopt, _none(base_name, why)};
        }
        std::string note = "Note: SRID " + std::to_string(best_code) + " for `" + base_name + "' (EPSG:" +
                           std::to_string(best_code);
        if (!best_name.empty()) note += " " + best_name;
        note += ", identified by PROJ from " + path + ").\n";
        return {best_code, note};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, "Note: no SRID for `" + base_name + "' (out of memory); --srid=N sets one.\n"};
    }
}

prj_file srid_read_prj(const std::string& base_name, const std::string& shown)
{
    rirezeda::set_member member = rirezeda::set_member_read(base_name, ".prj", PRJ_LIMIT);
    // The member's own name (.prj or .PRJ) after the set's name as the user gave it.
    std::string path = shown + member.path.substr(std::min(base_name.size(), member.path.size()));
    prj_file prj{member.status, std::move(path), std::move(member.text), member.error};
    // Some writers end the text with a NUL or line ends; PROJ wants the WKT
    // alone.
    std::string& text = prj.wkt;
    // Strips NULs, line feeds, carriage returns, blanks and tabs from the end only; a text made of
    // nothing else becomes empty, and srid_from_prj then refuses it.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return prj;
}

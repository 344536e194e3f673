#include "srid.h"

#include <dlfcn.h>
#include <proj.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <cerrno>
#include <memory>
#include <new>

#include "set_member.h"

namespace {

// The PROJ functions this module calls, found in the library loaded on
// first use; every pointer set, or the whole table is unusable.
struct _proj_api {
    decltype(&proj_context_create) context_create = nullptr;
    decltype(&proj_context_destroy) context_destroy = nullptr;
    decltype(&proj_log_func) log_func = nullptr;
    decltype(&proj_create_from_wkt) create_from_wkt = nullptr;
    decltype(&proj_identify) identify = nullptr;
    decltype(&proj_list_get_count) list_get_count = nullptr;
    decltype(&proj_list_get) list_get = nullptr;
    decltype(&proj_get_id_code) get_id_code = nullptr;
    decltype(&proj_get_name) get_name = nullptr;
    decltype(&proj_destroy) destroy = nullptr;
    decltype(&proj_list_destroy) list_destroy = nullptr;
    decltype(&proj_int_list_destroy) int_list_destroy = nullptr;
    decltype(&proj_string_list_destroy) string_list_destroy = nullptr;
};

template <typename Function>
bool _find(void* library, const char* name, Function& into)
{
    // POSIX guarantees that a function's address survives this round trip.
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

// The loaded library's functions, or null when it cannot be loaded. The
// library stays loaded for the rest of the run.
const _proj_api* _proj()
{
    static const std::optional<_proj_api> api = []() -> std::optional<_proj_api> {
        void* library = ::dlopen(VARLO_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        _proj_api found;
        const bool all = _find(library, "proj_context_create", found.context_create) &&
                         _find(library, "proj_context_destroy", found.context_destroy) &&
                         _find(library, "proj_log_func", found.log_func) &&
                         _find(library, "proj_create_from_wkt", found.create_from_wkt) &&
                         _find(library, "proj_identify", found.identify) &&
                         _find(library, "proj_list_get_count", found.list_get_count) &&
                         _find(library, "proj_list_get", found.list_get) &&
                         _find(library, "proj_get_id_code", found.get_id_code) &&
                         _find(library, "proj_get_name", found.get_name) &&
                         _find(library, "proj_destroy", found.destroy) &&
                         _find(library, "proj_list_destroy", found.list_destroy) &&
                         _find(library, "proj_int_list_destroy", found.int_list_destroy) &&
                         _find(library, "proj_string_list_destroy", found.string_list_destroy);
        if (!all) return std::nullopt;
        return found;
    }();
    return api ? &*api : nullptr;
}

// Releases a PROJ object through the loaded library's function `Release`.
template <auto Release>
struct _proj_releaser {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        if (const _proj_api* proj = _proj()) (proj->*Release)(object);
    }
};
using _context_owner = std::unique_ptr<PJ_CONTEXT, _proj_releaser<&_proj_api::context_destroy>>;
using _object_owner = std::unique_ptr<PJ, _proj_releaser<&_proj_api::destroy>>;
using _list_owner = std::unique_ptr<PJ_OBJ_LIST, _proj_releaser<&_proj_api::list_destroy>>;
using _confidence_owner = std::unique_ptr<int, _proj_releaser<&_proj_api::int_list_destroy>>;
using _strings_owner = std::unique_ptr<char*, _proj_releaser<&_proj_api::string_list_destroy>>;

constexpr int MIN_CONFIDENCE = 90;
// A .prj holds one CRS definition of a few hundred bytes; anything past
// this is not one.
constexpr std::size_t PRJ_LIMIT = 1 << 16;

void _quiet(void*, int, const char*) {}

std::string _none(const std::string& base_name, const std::string& why)
{
    return "Note: no SRID for `" + base_name + "' (" + why + "); --srid=N sets one.\n";
}

}  // namespace

srid_choice srid_from_prj(const std::string& base_name)
{
    try {
        rirezeda::set_member prj = rirezeda::set_member_read(base_name, ".prj", PRJ_LIMIT);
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
        std::string& text = prj.text;
        // Some writers end the text with a NUL or line ends; PROJ wants the
        // WKT alone.
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r' ||
                                  text.back() == ' ' || text.back() == '\t')) {
            text.pop_back();
        }
        if (text.find('\0') != std::string::npos || text.empty()) {
            return {std::nullopt, _none(base_name, "PROJ cannot read " + path)};
        }

        const _proj_api* proj = _proj();
        if (proj == nullptr) return {std::nullopt, _none(base_name, "the PROJ library cannot be loaded")};
        const _context_owner context(proj->context_create());
        if (!context) return {std::nullopt, _none(base_name, "PROJ could not start")};
        // PROJ reports what it cannot parse on standard error; the note
        // below says it once.
        proj->log_func(context.get(), nullptr, _quiet);
        PROJ_STRING_LIST warnings = nullptr;
        PROJ_STRING_LIST errors = nullptr;
        const _object_owner crs(proj->create_from_wkt(context.get(), text.c_str(), nullptr, &warnings, &errors));
        const _strings_owner warnings_owner(warnings);
        const _strings_owner errors_owner(errors);
        if (!crs) return {std::nullopt, _none(base_name, "PROJ cannot read " + path)};

        int* confidence_raw = nullptr;
        const _list_owner matches(proj->identify(context.get(), crs.get(), "EPSG", nullptr, &confidence_raw));
        const _confidence_owner confidence(confidence_raw);
        const int count = matches ? proj->list_get_count(matches.get()) : 0;
        // Matches come best first.
        int best = -1;
        int best_code = 0;
        std::string best_name;
        for (int i = 0; i < count; ++i) {
            const _object_owner match(proj->list_get(context.get(), matches.get(), i));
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

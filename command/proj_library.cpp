/*
 * Opens PROJ with dlopen on the first call to proj_library and resolves every function the command
 * needs into one table, kept for the rest of the run. The owners' releasers and both helpers here
 * reach PROJ only through that table, and they return null when it is absent.
 */
#include "proj_library.h"

#include <dlfcn.h>

#include <optional>

namespace {

template <typename Function>
bool _find(void* library, const char* name, Function& into)
{
    // POSIX guarantees that a function's address survives this round trip.
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

// Has the signature of PROJ's log callback and drops every message.
void _quiet(void*, int, const char*) {}

}  // namespace

const proj_api* proj_library()
{
    // A function-local static is initialized once, even across threads, so a failed load is never
    // retried: every later call returns null as well.
    static const std::optional<proj_api> api = []() -> std::optional<proj_api> {
        // RTLD_NOW resolves the library's symbols when it is loaded, so a broken library fails
        // here; RTLD_LOCAL keeps its symbols out of the global namespace.
        void* library = ::dlopen(VARLO_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        proj_api found{};
        // The chain stops at the first name not found, and a library lacking any one of them gives
        // no table, so a caller never meets a null pointer in it.
        const bool all = _find(library, "proj_context_create", found.context_create) &&
                         _find(library, "proj_context_destroy", found.context_destroy) &&
                         _find(library, "proj_log_func", found.log_func) &&
                         _find(library, "proj_create", found.create) &&
                         _find(library, "proj_create_from_wkt", found.create_from_wkt) &&
                         _find(library, "proj_create_crs_to_crs_from_pj", found.create_crs_to_crs_from_pj) &&
                         _find(library, "proj_normalize_for_visualization", found.normalize_for_visualization) &&
                         _find(library, "proj_trans_generic", found.trans_generic) &&
                         _find(library, "proj_errno", found.error_number) &&
                         _find(library, "proj_errno_reset", found.error_reset) &&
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

proj_context_owner proj_quiet_context()
{
    const proj_api* proj = proj_library();
    if (proj == nullptr) return nullptr;
    proj_context_owner context(proj->context_create());
    if (context) proj->log_func(context.get(), nullptr, _quiet);
    return context;
}

proj_object_owner proj_crs_from_wkt(PJ_CONTEXT* context, const std::string& wkt)
{
    const proj_api* proj = proj_library();
    // c_str() would end the text at an embedded NUL and PROJ would read only part of it, so such a
    // text is refused.
    if (proj == nullptr || wkt.empty() || wkt.find('\0') != std::string::npos) return nullptr;
    PROJ_STRING_LIST warnings = nullptr;
    PROJ_STRING_LIST errors = nullptr;
    proj_object_owner crs(proj->create_from_wkt(context, wkt.c_str(), nullptr, &warnings, &errors));
    // The warning and error lists are held only so that they are freed on return; their text is
    // never reported.
    const proj_strings_owner warnings_owner(warnings);
    const proj_strings_owner errors_owner(errors);
    return crs;
}

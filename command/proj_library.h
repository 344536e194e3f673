// PROJ, loaded at run time on first use rather than linked: linked, its
// forty-odd libraries would triple the memory of every run, and most runs
// never need it. Holds the table of the PROJ functions the command calls,
// owners for what they hand out, and a context whose own messages stay off
// standard error.
#pragma once

#include <proj.h>

#include <memory>
#include <string>

// The PROJ functions the command calls; every pointer is set.
struct proj_api {
    decltype(&proj_context_create) context_create;
    decltype(&proj_context_destroy) context_destroy;
    decltype(&proj_log_func) log_func;
    decltype(&proj_create) create;
    decltype(&proj_create_from_wkt) create_from_wkt;
    decltype(&proj_create_crs_to_crs_from_pj) create_crs_to_crs_from_pj;
    decltype(&proj_normalize_for_visualization) normalize_for_visualization;
    decltype(&proj_trans_generic) trans_generic;
    decltype(&proj_errno) error_number;
    decltype(&proj_errno_reset) error_reset;
    decltype(&proj_identify) identify;
    decltype(&proj_list_get_count) list_get_count;
    decltype(&proj_list_get) list_get;
    decltype(&proj_get_id_code) get_id_code;
    decltype(&proj_get_name) get_name;
    decltype(&proj_destroy) destroy;
    decltype(&proj_list_destroy) list_destroy;
    decltype(&proj_int_list_destroy) int_list_destroy;
    decltype(&proj_string_list_destroy) string_list_destroy;
};

// The loaded library's functions, or null when it cannot be loaded (or
// lacks one of them); no message. The library stays loaded for the rest of
// the run, and the table with it.
const proj_api* proj_library();

// Releases a PROJ object through the loaded library's function `Release`.
template <auto Release>
struct proj_releaser {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        if (const proj_api* proj = proj_library()) (proj->*Release)(object);
    }
};
using proj_context_owner = std::unique_ptr<PJ_CONTEXT, proj_releaser<&proj_api::context_destroy>>;
using proj_object_owner = std::unique_ptr<PJ, proj_releaser<&proj_api::destroy>>;
using proj_list_owner = std::unique_ptr<PJ_OBJ_LIST, proj_releaser<&proj_api::list_destroy>>;
using proj_confidence_owner = std::unique_ptr<int, proj_releaser<&proj_api::int_list_destroy>>;
using proj_strings_owner = std::unique_ptr<char*, proj_releaser<&proj_api::string_list_destroy>>;

// A new PROJ context whose log is silenced (the command says what failed,
// once), or null when the library cannot be loaded or PROJ cannot start; no
// message.
proj_context_owner proj_quiet_context();

// The coordinate system that PROJ reads from the WKT text (OGC or ESRI
// dialect), or null; no message. An empty text or one holding a NUL is
// none.
proj_object_owner proj_crs_from_wkt(PJ_CONTEXT* context, const std::string& wkt);

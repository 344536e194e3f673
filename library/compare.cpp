/*
 * Implements the string match tests and the constant descriptors that pair each test with a
 * display name and operator text. Each test returns 1 for a match and 0 otherwise, and each
 * not-equal test is 1 minus its equal test.
 */
#include "compare.h"

#include <strings.h>

#include <cstring>

namespace rirezeda {

// Both texts are ignored, so every pair matches.
std::int32_t compare_all_func(const char*, const char*) { return 1; }

std::int32_t compare_string_cs_eq_func(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

std::int32_t compare_string_cs_ne_func(const char* a, const char* b)
{
    return 1 - compare_string_cs_eq_func(a, b);
}

std::int32_t compare_string_ci_eq_func(const char* a, const char* b)
{
    return ::strcasecmp(a, b) == 0 ? 1 : 0;
}

std::int32_t compare_string_ci_ne_func(const char* a, const char* b)
{
    return 1 - compare_string_ci_eq_func(a, b);
}

// The case-sensitive and case-insensitive descriptors share the "==" and "!=" operator texts; only
// their names tell them apart.
const compare compare_all = {"Match All", "*", compare_all_func};
const compare compare_string_cs_eq = {"String, Case-Sensitive, Equal", "==", compare_string_cs_eq_func};
const compare compare_string_cs_ne = {"String, Case-Sensitive, Not Equal", "!=",
                                      compare_string_cs_ne_func};
const compare compare_string_ci_eq = {"String, Case-Insensitive, Equal", "==",
                                      compare_string_ci_eq_func};
const compare compare_string_ci_ne = {"String, Case-Insensitive, Not Equal", "!=",
                                      compare_string_ci_ne_func};

}  // namespace rirezeda

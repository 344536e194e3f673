// The constant comparison operators that filter DBF scans and match the keys
// of a pair list. Each descriptor names its test; the test takes two texts
// and answers 1 for a match, 0 otherwise.
#pragma once

#include <cstdint>

namespace rirezeda {

struct compare {
    const char* name;
    const char* op;
    std::int32_t (*func)(const char* a, const char* b);
};

std::int32_t compare_all_func(const char* a, const char* b);
std::int32_t compare_string_cs_eq_func(const char* a, const char* b);
std::int32_t compare_string_cs_ne_func(const char* a, const char* b);
std::int32_t compare_string_ci_eq_func(const char* a, const char* b);
std::int32_t compare_string_ci_ne_func(const char* a, const char* b);

extern const compare compare_all;
extern const compare compare_string_cs_eq;
extern const compare compare_string_cs_ne;
extern const compare compare_string_ci_eq;
extern const compare compare_string_ci_ne;

}  // namespace rirezeda

#include "query.h"

#include <cassert>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "compare.h"
#include "message.h"
#include "modern_values.h"

using namespace rirezeda;

namespace {

// A stored text against the key of the value given, under --modern.
template <char Type>
std::int32_t _value_equal(const char* stored, const char* key)
{
    try {
        const std::optional<std::string> value = modern_query_key(Type, stored);
        return value && *value == key ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // Called from inside the library's pass: nothing may leave it.
        varlo_out_of_memory(nullptr, "Out of memory\n");
        return 0;
    }
}

const compare NUMBER_EQUAL = {"Number, Equal", "==", &_value_equal<'N'>};
const compare DATE_EQUAL = {"Date, Equal", "==", &_value_equal<'D'>};
const compare LOGICAL_EQUAL = {"Logical, Equal", "==", &_value_equal<'L'>};

bool _digits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value as the user may write it, in the form the field stores it:
// blanks around it removed, a date's dashes dropped, a logical's word as
// its letter. None for a word that is no logical.
std::optional<std::string> _as_stored(char type, std::string_view value)
{
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    value = value.substr(first, value.find_last_not_of(' ') + 1 - first);
    if (type == 'D' && value.size() == 10 && value[4] == '-' && value[7] == '-' && _digits(value.substr(0, 4)) &&
        _digits(value.substr(5, 2)) && _digits(value.substr(8, 2))) {
        return std::string(value.substr(0, 4)).append(value.substr(5, 2)).append(value.substr(8, 2));
    }
    if (type == 'L' && value.size() > 1) {
        std::string word(value);
        for (char& c : word) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (word == "true" || word == "yes") return "T";
        if (word == "false" || word == "no") return "F";
        return std::nullopt;
    }
    if (type == 'L' && value == "1") return "T";
    if (type == 'L' && value == "0") return "F";
    return std::string(value);
}

// The query's key, the value in the form the comparison takes, and the
// comparison; none when the query is refused (after a message unless
// `quiet`).
struct _query {
    std::string key;
    std::string value;
    const compare* cmp = &compare_string_ci_eq;
};

std::optional<_query> _prepare(const options& options, shapefile& set, bool quiet)
{
    const std::string& query = *options.query;
    const std::size_t equals = query.find('=');
    if (equals == std::string::npos) {
        // Frozen: the default output's message, without its line end.
        if (!quiet) varlo_message(nullptr, "Bad query format '%s', should be of the form 'key=value'.", query.c_str());
        return std::nullopt;
    }
    _query prepared{query.substr(0, equals), query.substr(equals + 1)};
    const dbf_field* field = options.modern() ? dbf_find_field(set.dbf, prepared.key.c_str()) : nullptr;
    if (field != nullptr && field->type != 'C') {
        const char type = static_cast<char>(field->type);
        const std::optional<std::string> stored = _as_stored(type, prepared.value);
        const std::optional<std::string> typed = stored ? modern_query_key(type, *stored) : std::nullopt;
        if (!typed) {
            const char* expected = type == 'D'   ? "a date, as 20240131 or 2024-01-31"
                                   : type == 'L' ? "a logical: T, F, Y, N, true, false, yes, no, 1 or 0"
                                                 : "a number";
            if (!quiet) {
                varlo_message(nullptr, "Bad query value '%s' for the field `%s', should be %s.\n",
                              varlo_escape(prepared.value).c_str(), varlo_escape(field->name).c_str(), expected);
            }
            return std::nullopt;
        }
        prepared.value = *typed;
        prepared.cmp = type == 'D' ? &DATE_EQUAL : type == 'L' ? &LOGICAL_EQUAL : &NUMBER_EQUAL;
    }
    return prepared;
}

}  // namespace

shapefile_scan_owner query_scan(const options& options, shapefile& set)
{
    if (!options.query) return shapefile_scan_owner(shapefile_scan_init(&set, nullptr, nullptr, nullptr));
    assert((set.flags & SHAPEFILE_HAS_DBF) != 0);
    const std::optional<_query> query = _prepare(options, set, false);
    if (!query) return nullptr;
    return shapefile_scan_owner(shapefile_scan_init(&set, query->cmp, query->key.c_str(), query->value.c_str()));
}

bool query_holds(const options& options, shapefile& set)
{
    if (!options.query) return true;
    assert((set.flags & SHAPEFILE_HAS_DBF) != 0);
    const std::optional<_query> query = _prepare(options, set, true);
    return query && dbf_find_field(set.dbf, query->key.c_str()) != nullptr;
}

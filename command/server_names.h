// Names as MariaDB and MySQL take them: the rules a table or column name
// must keep (at most 64 characters, not empty, no trailing blank, no
// character outside the Basic Multilingual Plane, well-formed UTF-8), the
// key under which the servers compare column names (case and accents
// folded as utf8mb4's general collation folds them), and the stem of the
// names of the tables a --modern load stages in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What keeps `name` from being a table or column name ("is empty", "ends
// with a blank"...), or an empty text when it is a good name.
std::string server_name_problem(std::string_view name);

// `name` made a good name: invalid bytes and characters outside the
// Basic Multilingual Plane written as '_', trailing blanks removed, cut to
// 64 characters; `fallback` when nothing is left.
std::string server_name_repair(std::string_view name, const std::string& fallback);

// The key the servers compare column names by: two names are the same
// column when their keys are equal (É and e are). Valid only for good names.
std::u32string server_name_key(std::string_view name);

// The beginning of names made from `table` that leaves room for a suffix
// of `suffix_characters` within 64 characters: `table` itself when it fits,
// else its first characters and a short hash of the whole name, so that two
// long names that share a beginning stay apart. `suffix_characters` is at
// most 54.
std::string server_name_stem(std::string_view table, std::size_t suffix_characters);

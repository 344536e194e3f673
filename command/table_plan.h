// The table a run loads, decided once before any output: its name, its
// key, its geometry column and a column for each field of the first set,
// with the checks between those names. And, for every set, the column each
// of its fields loads into.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "shapefile.h"
#include "text_encoding.h"

struct planned_column {
    std::string name;             // unquoted; UTF-8 in --modern
    rirezeda::dbf_field field{};  // the field of the first set it comes from
};

struct table_plan {
    std::string table;                              // unquoted
    std::optional<std::string> auto_increment_key;  // exactly one of the two keys is set
    std::optional<std::string> primary_key;         // a column name after remapping
    std::string geometry_column;
    bool geometry = false;                          // the first set has shapes: a geometry column
    std::vector<planned_column> columns;            // the first set's fields, in order
    std::optional<int> srid;                        // --modern: the geometries' SRID
};

// One opened set as the writers see it.
struct set_plan {
    const rirezeda::shapefile* set = nullptr;
    std::vector<std::string> columns;  // the column of each of its fields
    text_decoder* decoder = nullptr;   // --modern: its texts to UTF-8; borrowed
    std::string encoding;              // --modern: the iconv name its texts are read in
};

// Names the columns of every set's fields. A field takes the column of
// the last -r that names it, else the column of an earlier set's field of
// the same name, else its own name (in --modern decoded to UTF-8). Names
// match without regard to ASCII case; in --modern a -r that names the
// field exactly, case included, goes first.
class column_namer {
public:
    explicit column_namer(const options& options) : options_(options) {}

    // The columns of the set's fields. In --modern, `decoder` turns raw
    // names to UTF-8; a name it cannot read is decoded as ISO-8859-1 with a
    // message.
    std::vector<std::string> name(const rirezeda::shapefile& set, text_decoder* decoder, const std::string& encoding);

private:
    const std::string* _remapped(const char* field) const;

    const options& options_;
    std::vector<std::pair<std::string, std::string>> seen_;  // field name -> column, of earlier sets
};

// The plan from the first set and its columns. Returns none after a
// message when names conflict or break the servers' limits (status 1).
std::optional<table_plan> table_plan_make(const options& options, const rirezeda::shapefile& first,
                                          const std::vector<std::string>& columns, std::optional<int> srid);

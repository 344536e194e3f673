// The table a run loads, decided before any output: its name, its key,
// its geometry column and its columns, with the checks between those names;
// and, for every set, the column each of its fields loads into.
//
// The default output plans from the first set alone, as it always has.
// --modern plans from every set: the columns are the union of the sets'
// fields, matched by name as the servers compare names, each typed to hold
// every set's values; a field name the servers would refuse is repaired
// with a note.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decimal_type.h"
#include "dbf_survey.h"
#include "options.h"
#include "shapefile.h"
#include "text_encoding.h"

struct planned_column {
    std::string name;             // unquoted; UTF-8 in --modern
    rirezeda::dbf_field field{};  // its type: the first set's field, widened for later ones in --modern
    std::u32string key;           // --modern: the name as the servers compare it
    rirezeda::dbf_number_digits digits{};  // --modern: the digits its stored numbers take, over every set
    std::optional<decimal_type> decimal;   // --modern: an N or F column with decimals: DECIMAL or DOUBLE
};

struct table_plan {
    std::string table;                              // unquoted
    std::optional<std::string> auto_increment_key;  // exactly one of the two keys is set
    std::optional<std::string> primary_key;         // a column name after remapping
    std::string geometry_column;
    bool geometry = false;                          // the sets have shapes: a geometry column
    std::vector<planned_column> columns;            // in the order first met
    std::optional<int> srid;                        // --modern: the geometries' SRID
};

// One set as the writers see it.
struct set_plan {
    const rirezeda::shapefile* set = nullptr;
    std::string name;                  // the set as messages name it: as the user did
    std::vector<std::string> columns;  // the column of each of its fields
    std::vector<std::size_t> column_of;  // --modern: the index in the plan's columns of each field
    std::vector<bool> stored_text;     // --modern, per field: its column holds text though the field does not
    std::vector<rirezeda::dbf_number_digits> digits;  // --modern, per field: its stored numbers' digits
    std::vector<std::size_t> decoded_widths;  // --modern, per field: most characters of a decoded text, when more than stored bytes may be
    text_decoder* decoder = nullptr;   // --modern: its texts to UTF-8; borrowed
    std::string encoding;              // --modern: the iconv name its texts are read in
    bool sizes_known = false;          // --modern: its rows were sized from its index before any output
};

class table_planner {
public:
    explicit table_planner(const options& options) : options_(options) {}

    // Names the set's fields into `plan` (columns; column_of in --modern,
    // bound to names with table_plan_bind once the plan is made). The first
    // set (every set in --modern) adds its fields to the table's columns.
    // In --modern, `plan.decoder` turns raw names to UTF-8. False after a
    // message when two of the set's fields would load into one column that
    // the user named.
    bool add_set(const rirezeda::shapefile& set, set_plan& plan);

    // The plan once the sets are added: `first` names the table when -t
    // does not; `geometry` tells whether the sets hold shapes. None after a
    // message when names conflict or break the servers' rules (status 1).
    std::optional<table_plan> make(const std::string& first, bool geometry, std::optional<int> srid);

private:
    // The column -r gives the field, or null; `fields` are its set's.
    const std::string* _remapped(const char* field, std::span<const rirezeda::dbf_field> fields) const;
    std::string _modern_name(const rirezeda::dbf_field& field, const set_plan& plan, bool& user_named);
    std::size_t _modern_column(const rirezeda::dbf_field& field, const rirezeda::dbf_number_digits& digits,
                               const std::string& set_name, std::string name, bool user_named, std::size_t set_start,
                               bool& refused);

    const options& options_;
    std::vector<planned_column> columns_;
    bool first_added_ = false;
    std::vector<std::pair<std::string, std::string>> seen_;  // default output: field name -> column
    int fields_seen_ = 0;                                    // --modern: fields named so far, for field_N
};

// --modern: fills a set's column names and stored_text from the plan made
// after every set was added.
void table_plan_bind(const table_plan& plan, set_plan& set);

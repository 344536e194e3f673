// The -q filter, FIELD=value: its form, its field in a set, and how a
// stored value is compared with the one given. The default output compares
// the stored text, ignoring ASCII case, as it always has. --modern compares
// what a field holds: a number as a number (1091 = 1091.000), a date as a
// date (20240131 or 2024-01-31), a logical as a logical (T, Y, true, 1...),
// a text as the default output does; an empty value there matches the
// records that hold no value.
#pragma once

#include "options.h"
#include "owners.h"

// A new pass over the set's records, filtered by the options' query when
// there is one. Null after a message: a query without `=', a field the
// set's table lacks, under --modern a value the field's type cannot hold;
// or no memory. A query needs the set's table (checked by the caller).
rirezeda::shapefile_scan_owner query_scan(const options& options, rirezeda::shapefile& set);

// True when query_scan would take the options' query on the set (or there
// is none); no message. The plan checks every set quietly while it surveys
// them and lets query_scan say why only once the names are checked.
bool query_holds(const options& options, rirezeda::shapefile& set);

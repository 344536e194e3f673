// The spatial reference of a set for the --modern output: the EPSG code
// that PROJ identifies, with high confidence, for the set's .prj file; and
// the reading of that file.
#pragma once

#include <optional>
#include <string>

struct srid_choice {
    std::optional<int> srid;  // none: write no SRID
    std::string note;         // one line (line feed included) for standard error
};

// Reads base_name + ".prj" (or ".PRJ") and identifies it with PROJ's
// database: the first EPSG match of 90 % confidence or more. No file, a
// text PROJ cannot read, or no such match (ESRI-only codes included) give
// no SRID; the note says which. PROJ's own messages are kept off standard
// error. Takes a few milliseconds, up to about 0.1 s for a projection that
// EPSG does not have.
srid_choice srid_from_prj(const std::string& base_name);

struct prj_file {
    std::string path;  // base_name + ".prj" or ".PRJ", the one read
    std::string wkt;   // its text (the first 64 KiB), without the NULs and blanks some writers end it with
};

// The set's .prj file, or none when neither spelling can be opened.
std::optional<prj_file> srid_read_prj(const std::string& base_name);

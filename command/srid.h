// The spatial reference of a set for the --modern output: the EPSG code
// that PROJ identifies, with high confidence, for the set's .prj file.
#pragma once

#include <optional>
#include <string>

struct srid_choice {
    std::optional<int> srid;  // none: write no SRID
    std::string note;         // one line (line feed included) for standard error
};

// Reads base_name + ".prj" and identifies it. No file, a text PROJ cannot
// read, or no EPSG match of 90 % confidence or more (ESRI-only codes
// included) give no SRID; the note says which.
srid_choice srid_from_prj(const std::string& base_name);

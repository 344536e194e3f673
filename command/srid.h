// The spatial reference of a set for the --modern output: the EPSG code
// that PROJ identifies, with high confidence, for the set's .prj file; and
// the reading of that file.
#pragma once

#include <optional>
#include <string>

#include "set_member.h"

struct srid_choice {
    std::optional<int> srid;  // none: write no SRID
    std::string note;         // one line (line feed included) for standard error
};

// Reads base_name + ".prj" (or ".PRJ") and identifies it with PROJ's
// database: the first EPSG match of 90 % confidence or more. No file, one
// that cannot be read or is larger than 64 KiB, a text PROJ cannot read, or
// no such match (ESRI-only codes included) give no SRID; the note says which. PROJ's own messages are kept off standard
// error. Takes a few milliseconds, up to about 0.1 s for a projection that
// EPSG does not have.
srid_choice srid_from_prj(const std::string& base_name);

struct prj_file {
    rirezeda::set_member_status status;  // read: `wkt` holds the file's text
    std::string path;  // base_name + ".prj" or ".PRJ", the one read or refused
    std::string wkt;   // its text, without the NULs and blanks some writers end it with
    int error = 0;     // errno when unreadable
};

// The set's .prj file (64 KiB at most), read or why not.
prj_file srid_read_prj(const std::string& base_name);

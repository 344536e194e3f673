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

struct prj_file {
    rirezeda::set_member_status status;  // read: `wkt` holds the file's text
    std::string path;  // the one read or refused (".prj" or ".PRJ"), after the set's name as messages show it
    std::string wkt;   // its text, without the NULs and blanks some writers end it with
    int error = 0;     // errno when unreadable
};

// Identifies the set's .prj (srid_read_prj) with PROJ's
// database: the first EPSG match of 90 % confidence or more. No file, one
// that cannot be read or is larger than 64 KiB, a text PROJ cannot read, or
// no such match (ESRI-only codes included) give no SRID; the note says which. PROJ's own messages are kept off standard
// error. Takes a few milliseconds, up to about 0.1 s for a projection that
// EPSG does not have.
// `base_name` names the set in the note, as the user named it.
srid_choice srid_from_prj(const prj_file& prj, const std::string& base_name);

// The .prj file of the set at `base_name` (64 KiB at most), read or why
// not; `shown` is the set as messages name it (an archive's set is read from
// the directory it was extracted to).
prj_file srid_read_prj(const std::string& base_name, const std::string& shown);

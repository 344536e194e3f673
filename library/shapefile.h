// One shapefile set: the .shp, .shx and .dbf members that share a base
// name. Opens the members the caller allows, links the index to the shape
// reader, and hands out the Nth shape paired with the Nth table row.
#pragma once

#include <cstdint>
#include <string>

#include "dbf.h"
#include "dbf_record.h"
#include "geometry.h"
#include "shp.h"
#include "shx.h"

namespace rirezeda {

// Exclusion bits, given by the caller to shapefile_init.
constexpr std::uint32_t SHAPEFILE_NO_SHP = 0x0001;
constexpr std::uint32_t SHAPEFILE_NO_SHX = 0x0002;
constexpr std::uint32_t SHAPEFILE_NO_DBF = 0x0004;
// SHAPEFILE_ALL_SHAPES (0x0008, shp.h), the shape reader's decoding bit,
// and SHAPEFILE_NAMES_FROM_1 (0x0020, shp.h), its record numbering in
// messages, travel in the same flag word.
// Read the table as its header stores it (DBF_STORED_LAYOUT): descriptors
// up to the 0x0D terminator, records at the header's record length, as
// many as the header counts (no end marker needed, nothing read past
// them); deleted records are skipped with their shapes and counted in
// `deleted_records`.
constexpr std::uint32_t SHAPEFILE_STORED_TABLE = 0x0010;
// Member-open bits, set by shapefile_open.
constexpr std::uint32_t SHAPEFILE_HAS_SHP = 0x1000;
constexpr std::uint32_t SHAPEFILE_HAS_SHX = 0x2000;
constexpr std::uint32_t SHAPEFILE_HAS_DBF = 0x4000;

struct shapefile {
    rirezeda::shp* shp = nullptr;  // owned; present from shapefile_init on
    rirezeda::shx* shx = nullptr;  // owned
    rirezeda::dbf* dbf = nullptr;  // owned
    std::string base_name;         // path without extension, as given
    std::uint32_t flags = 0;       // exclusion bits plus member-open bits
    char mode = '\0';
    bool lost_records = false;     // a pass ended early: a member mismatch or a read failure
    std::int64_t deleted_records = 0;  // deleted records skipped so far (SHAPEFILE_STORED_TABLE)
};

struct shapefile_record {
    rirezeda::shapefile* shapefile = nullptr;   // the set read from; not owned
    rirezeda::geometry* geometry = nullptr;     // owned; null without the SHP member
    rirezeda::dbf_record* dbf_record = nullptr; // owned; null without the DBF member
    std::int32_t number = -1;                   // record number (from 0) in its set
};

// Returns a new set with its three readers and no member open, or null when
// memory runs out (no message). Released with shapefile_free.
shapefile* shapefile_init(std::uint32_t flags);

// Opens base.shp, base.shx and base.dbf, less the excluded members, in that
// order. Returns 0, or -1 after the failing member's message, with the
// members opened by this call closed again.
int shapefile_open(shapefile* set, const char* base_name, char mode);

// Returns the next shape paired with the next row, owned by the caller and
// released with shapefile_record_free; null at the end of a member or on a
// failure. Under SHAPEFILE_STORED_TABLE the row is read first, and the
// shapes of the deleted rows it skipped are skipped with them. A member that ends before the other is reported on standard
// error; it and a member's read failure set `lost_records`.
shapefile_record* shapefile_read_next(shapefile* set);

// Positions the open SHP and DBF members before record n (from 0).
void shapefile_record_seek(shapefile* set, std::int32_t n);

void shapefile_record_free(shapefile_record* record);

// True when every bit of `flags` is set in the set's flag word: with
// SHAPEFILE_HAS_SHP, whether the set has shapes; with SHAPEFILE_HAS_DBF,
// whether it has a table.
bool shapefile_has(const shapefile* set, std::uint32_t flags);

// Closes the open members.
void shapefile_close(shapefile* set);

// Releases the set and its readers without closing them; nothing for null.
void shapefile_free(shapefile* set);

}  // namespace rirezeda

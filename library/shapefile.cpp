/*
 * Ties a .shp reader, a .shx index and a .dbf table into one set that hands out records pairing
 * the Nth shape with the Nth row. shapefile_init makes the three readers; shapefile_open opens the
 * allowed members in order, links the index to the shape reader and records each open member in
 * the set's flags. shapefile_read_next then reads one shape and one row per call and sets
 * lost_records when a pass ends early. Closing and freeing are separate: shapefile_free releases
 * the readers without closing their files.
 */
#include "shapefile.h"

#include <new>

#include "message.h"

namespace rirezeda {

shapefile* shapefile_init(std::uint32_t flags)
{
    auto* set = new (std::nothrow) shapefile;
    if (set == nullptr) return nullptr;
    set->shp = shp_init(flags);
    // Each reader is made only when the one before it was, so a null dbf covers every earlier
    // failure; shapefile_free then releases whichever readers exist.
    set->shx = set->shp != nullptr ? shx_init(flags) : nullptr;
    set->dbf = set->shx != nullptr ? dbf_init() : nullptr;
    if (set->dbf == nullptr) {
        shapefile_free(set);
        return nullptr;
    }
    // The table reader takes the stored-layout choice here, before any member is opened.
    if ((flags & SHAPEFILE_STORED_TABLE) != 0) set->dbf->flags |= DBF_STORED_LAYOUT;
    set->flags = flags;
    return set;
}

int shapefile_open(shapefile* set, const char* base_name, char mode)
{
    std::string shp_name;
    std::string shx_name;
    std::string dbf_name;
    // failed_name is moved on before each step, so the message names the string whose building
    // threw.
    const char* failed_name = "shpname";
    try {
        set->mode = mode;
        set->base_name = base_name;
        shp_name = set->base_name + ".shp";
        failed_name = "shxname";
        shx_name = set->base_name + ".shx";
        failed_name = "dbfname";
        dbf_name = set->base_name + ".dbf";
    } catch (const std::bad_alloc&) {
        varlo_out_of_memory(nullptr, "Couldn't allocate memory for %s\n", failed_name);
        return -1;
    }

    const bool use_shp = !shapefile_has(set, SHAPEFILE_NO_SHP);
    const bool use_shx = !shapefile_has(set, SHAPEFILE_NO_SHX);
    if (use_shp) {
        if (shp_open(set->shp, shp_name.c_str(), mode) < 0) return -1;
        set->flags |= SHAPEFILE_HAS_SHP;
    }
    if (use_shx) {
        if (shx_open(set->shx, shx_name.c_str(), mode) < 0) {
            if (use_shp) shp_close(set->shp);
            return -1;
        }
        // Reached only after the index opened; the shape reader exists from shapefile_init even
        // when the SHP member is excluded, so the link always has a reader.
        shp_index(set->shp, set->shx);
        set->flags |= SHAPEFILE_HAS_SHX;
    }
    // Returning here leaves SHAPEFILE_HAS_DBF clear, so shapefile_read_next reads shapes alone.
    if (shapefile_has(set, SHAPEFILE_NO_DBF)) return 0;
    if (dbf_open(set->dbf, dbf_name.c_str(), mode) < 0) {
        if (use_shx) shx_close(set->shx);
        if (use_shp) shp_close(set->shp);
        return -1;
    }
    set->flags |= SHAPEFILE_HAS_DBF;
    return 0;
}

shapefile_record* shapefile_read_next(shapefile* set)
{
    auto* record = new (std::nothrow) shapefile_record;
    if (record == nullptr) {
        varlo_out_of_memory(nullptr, "error allocating memory\n");
        set->lost_records = true;
        return nullptr;
    }
    record->shapefile = set;
    // The number comes from the member that drives the pass: the table's position when the table
    // is open, otherwise the shape reader's.
    record->number = shapefile_has(set, SHAPEFILE_HAS_DBF) ? set->dbf->position : set->shp->position;
    const bool has_shp = shapefile_has(set, SHAPEFILE_HAS_SHP);
    const bool has_dbf = shapefile_has(set, SHAPEFILE_HAS_DBF);
    if (has_dbf && shapefile_has(set, SHAPEFILE_STORED_TABLE)) {
        record->dbf_record = dbf_read_next(set->dbf);
        set->deleted_records = set->dbf->deleted_records;
        if (has_shp) {
            // Deleted rows the table skipped take their shapes with them;
            // at the end of the table the shapes stand where it ended.
            const dbf* table = set->dbf;
            // After a row was read the table's position is one past it; at the table's end, a
            // known end_position (non-negative) is used, else the shape reader stays put. Example:
            // deleted rows 3 and 4 skipped and row 5 read, position is 6, so row is 5 and the
            // shape reader moves to 5.
            const std::int32_t row = record->dbf_record != nullptr ? table->position - 1
                                     : table->end_position >= 0   ? table->end_position
                                                                  : set->shp->position;
            if (record->dbf_record != nullptr) record->number = row;
            // Seeking only on a mismatch keeps an in-order pass with no deleted rows to plain
            // sequential reads.
            if (set->shp->position != row) shp_record_seek(set->shp, row);
            record->geometry = shp_read_next(set->shp);
        }
    } else {
        // Shape first, then row; the pair is judged only after both reads.
        if (has_shp) record->geometry = shp_read_next(set->shp);
        if (has_dbf) record->dbf_record = dbf_read_next(set->dbf);
    }
    // A member that failed during this call marks the pass lost even when the other member still
    // gave a result.
    if ((has_shp && set->shp->failed) || (has_dbf && set->dbf->failed)) set->lost_records = true;

    if (has_shp && has_dbf) {
        // Both halves present: the only success when both members are open.
        if (record->geometry != nullptr && record->dbf_record != nullptr) return record;
        // After a damaged record or index entry, reported where it was
        // found, the other member only seems the longer: the mismatch is
        // said only when a member simply ended.
        if (record->geometry == nullptr && record->dbf_record != nullptr) {
            if (!set->shp->failed) varlo_message(nullptr, "DBF file contains more records than SHP\n");
            set->lost_records = true;
        } else if (record->geometry != nullptr) {
            if (!set->dbf->failed) varlo_message(nullptr, "SHP file contains more records than DBF\n");
            set->lost_records = true;
        }
        // A record with one half missing is freed, never returned.
        shapefile_record_free(record);
        return nullptr;
    }
    // With a single member open, a missing half means that member ended or failed.
    if ((has_shp && record->geometry == nullptr) || (has_dbf && record->dbf_record == nullptr)) {
        shapefile_record_free(record);
        return nullptr;
    }
    return record;
}

void shapefile_record_seek(shapefile* set, std::int32_t n)
{
    if (shapefile_has(set, SHAPEFILE_HAS_SHP)) shp_record_seek(set->shp, n);
    if (shapefile_has(set, SHAPEFILE_HAS_DBF)) dbf_record_seek(set->dbf, n);
}

void shapefile_record_free(shapefile_record* record)
{
    if (record == nullptr) return;
    geometry_free(record->geometry);
    dbf_record_free(record->dbf_record);
    delete record;
}

bool shapefile_has(const shapefile* set, std::uint32_t flags)
{
    // All bits must be set: shapefile_has(set, SHAPEFILE_HAS_SHP | SHAPEFILE_HAS_DBF) is true only
    // when both members are open.
    return (set->flags & flags) == flags;
}

void shapefile_close(shapefile* set)
{
    // The open bits stay set after closing, so shapefile_has still reports which members the set
    // had.
    if (shapefile_has(set, SHAPEFILE_HAS_SHP)) shp_close(set->shp);
    if (shapefile_has(set, SHAPEFILE_HAS_SHX)) shx_close(set->shx);
    if (shapefile_has(set, SHAPEFILE_HAS_DBF)) dbf_close(set->dbf);
}

void shapefile_free(shapefile* set)
{
    // Null is accepted, since shapefile_init calls this on a partly built set.
    if (set == nullptr) return;
    shp_free(set->shp);
    shx_free(set->shx);
    dbf_free(set->dbf);
    delete set;
}

}  // namespace rirezeda

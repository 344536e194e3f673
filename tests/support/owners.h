// One owner per init/free pair of the library, so tests never release by
// hand and every early return frees what was made.
#pragma once

#include <memory>

#include "dbf.h"
#include "dbf_record.h"
#include "dbf_scan.h"
#include "geometry.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "shp.h"
#include "shx.h"

namespace fixture {

// Deleter for the table owner. std::unique_ptr calls it only for a non-null pointer, so a null
// from init never reaches close or free.
struct dbf_closer {
    void operator()(rirezeda::dbf* t) const noexcept
    {
        // Close runs before free because free ends t's life, and close is the last use of t before
        // that.
        rirezeda::dbf_close(t);
        rirezeda::dbf_free(t);
    }
};
using dbf_owner = std::unique_ptr<rirezeda::dbf, dbf_closer>;

// Record, scan and geometry owners call only their free function, one call per init/free pair.
struct dbf_record_deleter {
    void operator()(rirezeda::dbf_record* r) const noexcept { rirezeda::dbf_record_free(r); }
};
using dbf_record_owner = std::unique_ptr<rirezeda::dbf_record, dbf_record_deleter>;

struct dbf_scan_deleter {
    void operator()(rirezeda::dbf_scan* s) const noexcept { rirezeda::dbf_scan_free(s); }
};
using dbf_scan_owner = std::unique_ptr<rirezeda::dbf_scan, dbf_scan_deleter>;

// The set, the .shp reader and the .shx index follow the table's order: close, then free.
struct shapefile_closer {
    void operator()(rirezeda::shapefile* s) const noexcept
    {
        rirezeda::shapefile_close(s);
        rirezeda::shapefile_free(s);
    }
};
using shapefile_owner = std::unique_ptr<rirezeda::shapefile, shapefile_closer>;

struct shapefile_record_deleter {
    void operator()(rirezeda::shapefile_record* r) const noexcept { rirezeda::shapefile_record_free(r); }
};
using shapefile_record_owner = std::unique_ptr<rirezeda::shapefile_record, shapefile_record_deleter>;

struct shapefile_scan_deleter {
    void operator()(rirezeda::shapefile_scan* s) const noexcept { rirezeda::shapefile_scan_free(s); }
};
using shapefile_scan_owner = std::unique_ptr<rirezeda::shapefile_scan, shapefile_scan_deleter>;

// Each deleter is noexcept because it runs from the owner's destructor, where an escaping
// exception would end the program.
struct shp_closer {
    void operator()(rirezeda::shp* reader) const noexcept
    {
        rirezeda::shp_close(reader);
        rirezeda::shp_free(reader);
    }
};
using shp_owner = std::unique_ptr<rirezeda::shp, shp_closer>;

struct shx_closer {
    void operator()(rirezeda::shx* index) const noexcept
    {
        rirezeda::shx_close(index);
        rirezeda::shx_free(index);
    }
};
using shx_owner = std::unique_ptr<rirezeda::shx, shx_closer>;

struct shx_record_deleter {
    void operator()(rirezeda::shx_record* entry) const noexcept { rirezeda::shx_record_free(entry); }
};
using shx_record_owner = std::unique_ptr<rirezeda::shx_record, shx_record_deleter>;

// With geometry_owner, a geometry read before an ASSERT that returns early is still freed.
struct geometry_deleter {
    void operator()(rirezeda::geometry* g) const noexcept { rirezeda::geometry_free(g); }
};
using geometry_owner = std::unique_ptr<rirezeda::geometry, geometry_deleter>;

}  // namespace fixture

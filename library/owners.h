// Owners for what the library hands out: a std::unique_ptr whose deleter
// calls the module's _free, or its _close and then its _free. Callers (the
// command, the tests, the library itself) hold every object in one, so each
// early return releases what was made and nothing is released by hand.
// Closing is harmless on an object that was never opened or failed to open.
#pragma once

#include <memory>

#include "dbf.h"
#include "dbf_record.h"
#include "dbf_scan.h"
#include "geometry.h"
#include "pairlist.h"
#include "shapefile.h"
#include "shapefile_scan.h"
#include "shp.h"
#include "shx.h"

namespace rirezeda {

// A deleter calling `Free` (a plain delete) on the object.
template <auto Free>
struct free_with {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        Free(object);
    }
};

// A deleter calling `Close` and then `Free` on the object.
template <auto Close, auto Free>
struct close_then_free {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        Close(object);
        Free(object);
    }
};

using dbf_owner = std::unique_ptr<dbf, close_then_free<dbf_close, dbf_free>>;
using dbf_record_owner = std::unique_ptr<dbf_record, free_with<dbf_record_free>>;
using dbf_scan_owner = std::unique_ptr<dbf_scan, free_with<dbf_scan_free>>;
using geometry_owner = std::unique_ptr<geometry, free_with<geometry_free>>;
using pairlist_owner = std::unique_ptr<pairlist, free_with<pairlist_free>>;
using shapefile_owner = std::unique_ptr<shapefile, close_then_free<shapefile_close, shapefile_free>>;
using shapefile_record_owner = std::unique_ptr<shapefile_record, free_with<shapefile_record_free>>;
using shapefile_scan_owner = std::unique_ptr<shapefile_scan, free_with<shapefile_scan_free>>;
using shp_owner = std::unique_ptr<shp, close_then_free<shp_close, shp_free>>;
using shx_owner = std::unique_ptr<shx, close_then_free<shx_close, shx_free>>;
using shx_record_owner = std::unique_ptr<shx_record, free_with<shx_record_free>>;

}  // namespace rirezeda

// --to-srid: every coordinate of a set's shapes transformed by PROJ from the
// set's coordinate system (its .prj as PROJ reads it, or EPSG:N of --srid)
// to EPSG:N, longitude before latitude for a geographic target. Owns a PROJ
// context, the target system and one transformation per distinct source,
// all released with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "proj_library.h"
#include "srid.h"

class reprojector {
public:
    // Loads nothing yet: PROJ is loaded by the first prepare().
    reprojector(int target_srid, std::optional<int> source_srid);

    // The transformation of the set named `base_name` in messages, whose
    // .prj is `prj` (unread when --srid gives the source), made once for each
    // source system (sets with the same .prj text share one): its index for
    // transform(), or -1 after a message on standard error when the set has
    // no known system (no .prj and no --srid), PROJ cannot read it or
    // cannot be loaded, or finds no way to the target. A note names the
    // systems on success.
    int prepare(const prj_file& prj, const std::string& base_name);

    // Transforms every point of `g` in place with the transformation
    // `index` (from prepare), part by part. True when all went through;
    // false when a point could not be transformed (PROJ gives it an
    // infinite coordinate), with `g` made a NULL shape, which the --modern
    // writer writes as an empty collection. No message.
    bool transform(int index, rirezeda::geometry& g) const;

    int target_srid() const { return target_srid_; }

private:
    struct transformation {
        std::string source;  // the source's WKT, or "EPSG:N" from --srid
        proj_object_owner operation;
    };

    bool _start();
    bool _transform_points(PJ* operation, rirezeda::point* first, std::size_t count) const;

    int target_srid_;
    std::optional<int> source_srid_;
    proj_context_owner context_;  // declared before the objects made in it: released after them
    proj_object_owner target_;
    std::vector<transformation> transformations_;
};

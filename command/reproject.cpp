/*
 * Builds PROJ transformations on demand and applies them to geometries in place. prepare takes the
 * source system from --srid or the set's read .prj text. It reuses an earlier transformation made
 * for the same text, and otherwise calls _start, which makes the context and the target system
 * once. transform walks the geometry's parts, handing each list of points to _transform_points,
 * and a failure anywhere makes the whole shape NULL.
 */
#include "reproject.h"

#include <cmath>
#include <string>
#include <variant>

#include "message.h"
#include "srid.h"

using namespace rirezeda;

namespace {

std::string _epsg(int code)
{
    // For 4326 this gives "EPSG:4326", the text that proj_create takes and that the cache compares
    // under --srid.
    return "EPSG:" + std::to_string(code);
}

// The system's name as PROJ gives it, escaped: it may come from a file.
std::string _name(const proj_api& proj, const PJ* crs)
{
    const char* name = proj.get_name(crs);
    // A system to which PROJ gives no name is shown as unnamed.
    return name != nullptr ? varlo_escape(name) : std::string("unnamed");
}

}  // namespace

reprojector::reprojector(int target_srid, std::optional<int> source_srid)
    : target_srid_(target_srid), source_srid_(source_srid)
{
}

// Loads PROJ and makes the target system, once.
bool reprojector::_start()
{
    // A failure leaves target_ unset, so each later prepare tries again and repeats its message; a
    // context that was already made is kept.
    if (target_) return true;
    const proj_api* proj = proj_library();
    if (proj == nullptr) {
        varlo_message(nullptr, "Couldn't transform to %s: the PROJ library cannot be loaded.\n",
                      _epsg(target_srid_).c_str());
        return false;
    }
    if (!context_) context_ = proj_quiet_context();
    if (!context_) {
        varlo_message(nullptr, "Couldn't transform to %s: PROJ could not start.\n", _epsg(target_srid_).c_str());
        return false;
    }
    target_.reset(proj->create(context_.get(), _epsg(target_srid_).c_str()));
    if (!target_) {
        varlo_message(nullptr, "Couldn't transform to %s: PROJ does not know it.\n", _epsg(target_srid_).c_str());
        return false;
    }
    return true;
}

int reprojector::prepare(const prj_file& prj, const std::string& base_name)
{
    std::string source;
    std::string from;  // where the source system was read, for the messages
    // --srid wins over a .prj that was read; with neither, the set cannot be transformed.
    if (source_srid_) {
        source = _epsg(*source_srid_);
        from = "--srid";
    } else if (prj.status == rirezeda::set_member_status::read) {
        source = prj.wkt;
        from = prj.path;
    } else {
        varlo_message(nullptr,
                      "Couldn't transform `%s': it has no .prj file to give its coordinate system; --srid=N "
                      "names it.\n",
                      base_name.c_str());
        return -1;
    }
    // This is a linear search on the source text. Under --srid every set has the same text and
    // shares the first set's transformation, and sets whose .prj texts are byte-identical also
    // share one.
    for (std::size_t i = 0; i < transformations_.size(); ++i) {
        if (transformations_[i].source == source) return static_cast<int>(i);
    }
    if (!_start()) return -1;
    const proj_api& proj = *proj_library();
    // An --srid code is made from its "EPSG:N" text, and a .prj from its WKT.
    const proj_object_owner crs = source_srid_ ? proj_object_owner(proj.create(context_.get(), source.c_str()))
                                               : proj_crs_from_wkt(context_.get(), source);
    if (!crs) {
        varlo_message(nullptr, "Couldn't transform `%s': PROJ cannot read %s (%s).\n", base_name.c_str(),
                      source_srid_ ? source.c_str() : "the coordinate system", from.c_str());
        return -1;
    }
    const proj_object_owner any_order(
        proj.create_crs_to_crs_from_pj(context_.get(), crs.get(), target_.get(), nullptr, nullptr));
    // Longitude before latitude, easting before northing, whatever order
    // the systems declare.
    proj_object_owner operation;
    // The normalized operation is a separate object: any_order is released on return, and only
    // operation is kept.
    if (any_order) operation.reset(proj.normalize_for_visualization(context_.get(), any_order.get()));
    if (!operation) {
        varlo_message(nullptr, "Couldn't transform `%s' from %s (%s) to %s: PROJ finds no way.\n", base_name.c_str(),
                      _name(proj, crs.get()).c_str(), from.c_str(), _epsg(target_srid_).c_str());
        return -1;
    }
    // Under --srid the code comes before PROJ's name ("EPSG:N name"); from a .prj only the name is
    // shown, with the file's path after it.
    const std::string source_name = (source_srid_ ? source + " " : std::string()) + _name(proj, crs.get());
    varlo_message(nullptr, "Note: transforming `%s' from %s (%s) to %s %s.\n", base_name.c_str(),
                  source_name.c_str(), from.c_str(), _epsg(target_srid_).c_str(), _name(proj, target_.get()).c_str());
    transformations_.push_back({std::move(source), std::move(operation)});
    return static_cast<int>(transformations_.size() - 1);
}

// PROJ reads and rewrites x and y in place, stepping sizeof(point) bytes from one point to the
// next; no z or t is given.
bool reprojector::_transform_points(PJ* operation, point* first, std::size_t count) const
{
    if (count == 0) return true;
    constexpr std::size_t STRIDE = sizeof(point);
    proj_library()->trans_generic(operation, PJ_FWD, &first->x, STRIDE, count, &first->y, STRIDE, count, nullptr, 0,
                                  0, nullptr, 0, 0);
    // Every point is transformed before the check, and a single non-finite coordinate fails the
    // whole list.
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(first[i].x) || !std::isfinite(first[i].y)) return false;
    }
    return true;
}

bool reprojector::transform(int index, geometry& g) const
{
    // index must come from a successful prepare: -1 converts to the largest size_t, and at() then
    // throws std::out_of_range.
    PJ* operation = transformations_.at(static_cast<std::size_t>(index)).operation.get();
    const auto points = [&](std::vector<point>& list) { return _transform_points(operation, list.data(), list.size()); };
    const auto rings = [&](geometry_polygon& polygon) {
        for (linearring& ring : polygon.linearrings) {
            if (!points(ring.points)) return false;
        }
        return true;
    };
    bool ok = true;
    if (auto* body = std::get_if<geometry_point>(&g.body)) {
        ok = _transform_points(operation, &body->point, 1);
    } else if (auto* line = std::get_if<geometry_linestring>(&g.body)) {
        ok = points(line->points);
    } else if (auto* multipoint = std::get_if<geometry_multipoint>(&g.body)) {
        ok = points(multipoint->points);
    } else if (auto* polygon = std::get_if<geometry_polygon>(&g.body)) {
        ok = rings(*polygon);
    } else if (auto* lines = std::get_if<geometry_multilinestring>(&g.body)) {
        // After a failure the && skips the remaining parts, whose points stay as they were; the
        // shape is emptied in any case.
        for (geometry_linestring& part : lines->linestrings) ok = ok && points(part.points);
    } else if (auto* polygons = std::get_if<geometry_multipolygon>(&g.body)) {
        for (geometry_polygon& part : polygons->polygons) ok = ok && rings(part);
    }
    // One failed point empties the whole shape, not just its part; a NULL shape or any other type
    // passes through untouched with ok true.
    if (!ok) {
        g.type = GEOMETRY_NULL;
        g.body = std::monostate{};
    }
    return ok;
}

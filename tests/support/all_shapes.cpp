/*
 * Reads a .shp through the library's all-shapes reader and collects each record's geometry in file
 * order until the reader yields none.
 */
#include "all_shapes.h"

#include <stdexcept>

namespace fixture {

std::vector<rirezeda::geometry_owner> read_all_shapes(const std::filesystem::path& shp)
{
    const rirezeda::shp_owner reader(rirezeda::shp_init(rirezeda::SHAPEFILE_ALL_SHAPES));
    if (!reader || rirezeda::shp_open(reader.get(), shp.c_str(), 'r') < 0) {
        throw std::runtime_error("cannot open " + shp.string());
    }
    std::vector<rirezeda::geometry_owner> shapes;
    while (rirezeda::geometry_owner g{rirezeda::shp_read_next(reader.get())}) {
        shapes.push_back(std::move(g));
    }
    // A null geometry ends the loop both at the end of the file and on a failed record. Only the
    // reader's failed flag tells the two apart, and shapes.size() then numbers the failed record,
    // counting from 0.
    if (reader->failed) {
        throw std::runtime_error("record " + std::to_string(shapes.size()) + " of " + shp.string() +
                                 " does not read");
    }
    return shapes;
}

}  // namespace fixture

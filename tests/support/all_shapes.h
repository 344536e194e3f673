// Reads every record of a builder-made .shp as the --modern output reads
// it (SHAPEFILE_ALL_SHAPES), for tests that check what is made of the
// shapes.
#pragma once

#include <filesystem>
#include <vector>

#include "owners.h"

namespace fixture {

// One geometry per record, in file order. Throws std::runtime_error, which
// fails the calling test, when the file does not open or a record does not
// read; warnings go to the message sink as usual.
std::vector<rirezeda::geometry_owner> read_all_shapes(const std::filesystem::path& shp);

}  // namespace fixture

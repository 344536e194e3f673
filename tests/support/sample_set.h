// The bundled sample set of examples/: a few parcels with every field
// type. Its bytes are made here, so the committed files can be checked
// against the code that made them.
#pragma once

#include <filesystem>

#include "fixture_builder.h"

namespace fixture {

shp_layout sample_shapes();
dbf_layout sample_table();

// Writes sample.shp, sample.shx and sample.dbf into `directory`.
void write_sample(const std::filesystem::path& directory);

}  // namespace fixture

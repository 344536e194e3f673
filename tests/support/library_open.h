// Opens what the fixture builder wrote through the library, for the tests
// that read it with the library's functions. A member that does not open
// fails the calling test (std::runtime_error) after the library's message.
#pragma once

#include <cstdint>
#include <filesystem>

#include "fixture_builder.h"
#include "owners.h"

namespace fixture {

// Writes `table` as t.dbf in `dir` and opens it for reading with the table
// flags `flags` (DBF_STORED_LAYOUT, say).
rirezeda::dbf_owner open_table(const scratch_dir& dir, const bytes& table, std::int32_t flags = 0);

// Opens the set at `base` with the set flags `flags` (SHAPEFILE_NO_SHP...).
rirezeda::shapefile_owner open_set(const std::filesystem::path& base, std::uint32_t flags);

}  // namespace fixture

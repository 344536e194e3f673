// Shapes of every type code that the fixture builder writes, in families:
// for each code a few shapes that show what a reader must get right (parts,
// holes, outer rings listed after their holes, rings without area,
// coordinates whose every bit shows) and a NULL shape among them, as files
// have them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fixture_builder.h"

namespace fixture {

// Every shape type code a family is made for.
inline constexpr std::array<std::int32_t, 13> FAMILY_TYPES = {1, 11, 21, 8, 18, 28, 3, 13, 23, 5, 15, 25, 31};

// The family of one shape type code (1, 3, 5, 8, their Z and M forms, 31),
// ready for shp_bytes. Z and M types carry Z and M values that a
// two-dimensional geometry must not carry; multipatches hold a strip, a
// fan, rings of each kind.
shp_layout shape_family(std::int32_t type);

}  // namespace fixture

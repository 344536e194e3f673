/*
 * Opens fixture members through the library and returns owners, so a handle whose open failed is
 * still freed as the std::runtime_error unwinds.
 */
#include "library_open.h"

#include <stdexcept>
#include <string>

namespace fixture {

rirezeda::dbf_owner open_table(const scratch_dir& dir, const bytes& table, std::int32_t flags)
{
    const std::filesystem::path path = dir.write("t.dbf", table);
    rirezeda::dbf_owner opened(rirezeda::dbf_init());
    // Flags go in after init and before open, so the open already reads with them.
    if (opened) opened->flags = flags;
    if (!opened || rirezeda::dbf_open(opened.get(), path.c_str(), 'r') < 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return opened;
}

rirezeda::shapefile_owner open_set(const std::filesystem::path& base, std::uint32_t flags)
{
    rirezeda::shapefile_owner set(rirezeda::shapefile_init(flags));
    if (!set || rirezeda::shapefile_open(set.get(), base.c_str(), 'r') < 0) {
        throw std::runtime_error("cannot open " + base.string());
    }
    return set;
}

}  // namespace fixture

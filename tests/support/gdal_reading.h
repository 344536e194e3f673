// GDAL as an independent reader of what the tests build and load: a Python
// script run with GDAL's bindings (Debian's python3-gdal). GDAL is a test
// dependency that scripts/install-deps.sh installs, so a test that needs it
// fails where it is missing: a comparison that skipped would pass without
// having compared anything.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// Runs the Python `script` (which may import osgeo) with `args` in `cwd`
// and returns the lines it printed. When it cannot run or ends with a
// failure, the calling test fails with its standard error and the lines
// printed so far are returned.
std::vector<std::string> gdal_script(const char* script, const std::vector<std::string>& args,
                                     const std::filesystem::path& cwd = ".");

}  // namespace fixture

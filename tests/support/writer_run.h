// Drives one of the command's writers as the run does, without the command
// line: a test sets the options by hand, the sets come from the fixture
// builder, and the text the writer made comes back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "options.h"
#include "writer.h"

namespace fixture {

// Opens each set at `bases` with the options' members, plans the table from
// the first, and has the options' writer write the schema (when
// options.schema) and every record (when options.data), then finish with
// `outcome`. --modern reads texts as UTF-8 and takes options.srid. Returns
// the text written; throws std::runtime_error when a set cannot be opened
// or the plan is refused, which fails the calling test.
std::string write_sets(const options& options, const std::vector<std::filesystem::path>& bases,
                       run_outcome outcome = run_outcome::complete);

}  // namespace fixture

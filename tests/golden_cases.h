// The tables of golden cases of the command. Each is made beside the other
// tests of its topic, where its sets are built; golden_test.cpp runs them
// all as one suite.
#pragma once

#include <vector>

#include "command_runner.h"

// The default output: attributes, options and refusals, damaged tables,
// shapes (command_test.cpp).
std::vector<fixture::golden_case> command_golden_cases();
// Sets with one member damaged in one place (damaged_test.cpp).
std::vector<fixture::golden_case> damaged_golden_cases();
// The --modern output (modern_command_test.cpp).
std::vector<fixture::golden_case> modern_golden_cases();
// Reprojection's refusals (reproject_command_test.cpp).
std::vector<fixture::golden_case> reproject_golden_cases();
// Sets read from zip archives (archive_command_test.cpp).
std::vector<fixture::golden_case> archive_golden_cases();

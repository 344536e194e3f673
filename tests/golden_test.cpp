// The golden tests of the whole command: each case builds its input set in
// a scratch directory, runs the built binary there, and compares standard
// output, standard error and the exit status byte for byte with
// tests/golden/<case>.{stdout,stderr,status}. Regenerate with
// VARLO_UPDATE_GOLDEN=1 and read the diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_runner.h"
#include "golden_cases.h"

namespace {

using fixture::golden_case;

std::vector<golden_case> all_cases()
{
    std::vector<golden_case> all;
    for (auto* table : {&command_golden_cases, &damaged_golden_cases, &modern_golden_cases, &reproject_golden_cases,
                        &archive_golden_cases}) {
        std::vector<golden_case> cases = table();
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

class GoldenCommand : public testing::TestWithParam<golden_case> {};

TEST_P(GoldenCommand, MatchesGolden)
{
    const golden_case& c = GetParam();
    EXPECT_EQ("", fixture::run_golden(c));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenCommand, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<golden_case>& info) { return info.param.name; });

// A golden file whose case was renamed or removed would stay behind unread.
TEST(GoldenFiles, EachBelongsToACase)
{
    std::set<std::string> names;
    for (const golden_case& c : all_cases()) names.insert(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(VARLOFEED_GOLDEN_DIR)) {
        const std::filesystem::path file = entry.path().filename();
        const std::string suffix = file.extension().string();
        EXPECT_TRUE(suffix == ".stdout" || suffix == ".stderr" || suffix == ".status") << file;
        EXPECT_EQ(1u, names.count(file.stem().string())) << file << " belongs to no case";
    }
}

}  // namespace

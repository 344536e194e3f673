/*
 * Regenerates the sample set in a scratch folder and compares its .shp, .shx and .dbf byte for
 * byte with the copies in examples, two levels above the golden directory.
 */
#include "sample_set.h"

#include <gtest/gtest.h>

#include "fixture_builder.h"

// The committed sample must be exactly what its description makes.
TEST(SampleSet, CommittedFilesMatchTheirDescription)
{
    const fixture::scratch_dir dir;
    fixture::write_sample(dir.path());
    const std::filesystem::path examples = std::filesystem::path(VARLOFEED_GOLDEN_DIR) / ".." / ".." / "examples";
    for (const char* name : {"sample.shp", "sample.shx", "sample.dbf"}) {
        EXPECT_EQ(fixture::read_file(dir.path() / name), fixture::read_file(examples / name)) << name;
    }
}

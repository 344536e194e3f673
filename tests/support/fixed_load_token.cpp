// Every --modern run of this test program names its staging tables with one
// fixed token, so that its output is the same from run to run: the golden
// files, and the tests that compare two outputs, read it byte for byte. Set
// before the first test, for the writers run here and for every varlofeed
// started from here.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class fixed_load_token : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("VARLO_TEST_LOAD_TOKEN", "0123456789abcdef", 1); }
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new fixed_load_token);

}  // namespace

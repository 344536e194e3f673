// The names of a run's tables and the token in them. What the statements do
// is checked against the servers (tests/db/safe_load_test.cpp,
// tests/db/cluster_test.cpp); their text is pinned by the golden files.
#include "load_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "utf8.h"

namespace {

// Every name within the servers' 64 characters, both made from one stem: a
// long name cut, with a hash of the whole, so that the sweep finds every
// run's tables of one table.
TEST(LoadProtocolTables, NamesShareAStemWithinTheServersLimit)
{
    const std::string token = "0123456789abcdef";
    const load_tables short_name = load_protocol_tables("x", token);
    EXPECT_EQ("x", short_name.stem);
    EXPECT_EQ("x__load_0123456789abcdef", short_name.staging);
    EXPECT_EQ("x__old_0123456789abcdef", short_name.replaced);

    // 41 characters fit as they are; one more is cut to 32 and a hash.
    const std::string fits(41, 'a');
    EXPECT_EQ(fits, load_protocol_tables(fits, token).stem);
    for (const std::string& table :
         {fits + "b", fits + "c", std::string(64, 'z'), std::string(40, 'z') + "\xC3\xA9\xC3\xA9"}) {
        const load_tables tables = load_protocol_tables(table, token);
        EXPECT_LE(rirezeda::utf8_characters(tables.staging), 64u) << table;
        EXPECT_EQ(tables.stem + "__load_" + token, tables.staging);
        EXPECT_EQ(tables.stem + "__old_" + token, tables.replaced);
    }
    EXPECT_NE(load_protocol_tables(fits + "b", token).stem, load_protocol_tables(fits + "c", token).stem);
    EXPECT_EQ(41u, rirezeda::utf8_characters(load_protocol_tables(std::string(64, 'z'), token).stem));
}

// A token is sixteen lowercase hexadecimal digits, new each time, unless the
// environment fixes one (this test program does, for its golden files).
TEST(LoadProtocolToken, RandomUnlessFixedByTheEnvironment)
{
    EXPECT_EQ("0123456789abcdef", load_protocol_token());
    const std::string fixed = std::getenv("VARLO_TEST_LOAD_TOKEN");
    for (const char* unusable : {"", "0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0"}) {
        ::setenv("VARLO_TEST_LOAD_TOKEN", unusable, 1);
        const std::string first = load_protocol_token();
        EXPECT_EQ(16u, first.size()) << unusable;
        EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef")) << first;
        EXPECT_NE(first, load_protocol_token()) << unusable;
    }
    ::setenv("VARLO_TEST_LOAD_TOKEN", fixed.c_str(), 1);
}

}  // namespace

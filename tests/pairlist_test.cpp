/*
 * Checks a list of key-value pairs made by pairlist_init with two comparison functions.
 * pairlist_add puts each new pair at the head, so a lookup returns the newest match, and a removal
 * by key takes that newest match off and uncovers any older pair with an equal key. The tests also
 * check count, head and the next/prev links, and that the list holds its own copies of the strings
 * it was given.
 */
#include "pairlist.h"

#include <gtest/gtest.h>

#include <string>

#include "owners.h"

using namespace rirezeda;

TEST(Pairlist, NewestMatchWinsAndRemovalUncoversTheOlder)
{
    // Both comparators ignore case here, so "NAME", "name" and "Name" are one key.
    const pairlist_owner list(pairlist_init(&compare_string_ci_eq, &compare_string_ci_eq));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, pairlist_get(list.get(), "Name"));
    pairlist_add(list.get(), "NAME", "a");
    pairlist_add(list.get(), "name", "b");
    EXPECT_STREQ("b", pairlist_get_value(list.get(), "Name"));
    pairlist_remove(list.get(), "NAME");
    EXPECT_STREQ("a", pairlist_get_value(list.get(), "Name"));
    EXPECT_EQ(1, list->count);
    pairlist_remove(list.get(), "NAME");
    EXPECT_EQ(nullptr, pairlist_get_value(list.get(), "Name"));
    EXPECT_EQ(0, list->count);
    EXPECT_EQ(nullptr, list->head);
}

TEST(Pairlist, LinksStayMutualAfterRemovingTheMiddle)
{
    const pairlist_owner list(pairlist_init(&compare_string_cs_eq, &compare_string_cs_eq));
    ASSERT_NE(nullptr, list);
    pairlist_add(list.get(), "a", "1");
    pair* middle = pairlist_add(list.get(), "b", "2");
    pairlist_add(list.get(), "c", "3");
    // Newest first, the order is c, b, a; removing the returned node itself, not a key, must
    // relink c and a both ways.
    pairlist_remove_node(list.get(), middle);
    ASSERT_EQ(2, list->count);
    EXPECT_EQ("c", list->head->key);
    EXPECT_EQ("a", list->head->next->key);
    EXPECT_EQ(list->head, list->head->next->prev);
    EXPECT_EQ(nullptr, list->head->next->next);
    // Case-sensitive keys: "A" is another key.
    EXPECT_EQ(nullptr, pairlist_get(list.get(), "A"));
}

TEST(Pairlist, KeepsItsOwnCopies)
{
    const pairlist_owner list(pairlist_init(&compare_string_cs_eq, &compare_string_cs_eq));
    ASSERT_NE(nullptr, list);
    std::string key = "k";
    std::string value = "v";
    pair* node = pairlist_add(list.get(), key.c_str(), value.c_str());
    key = "changed";
    value = "changed";
    EXPECT_STREQ("v", pairlist_get_value(list.get(), "k"));
    // pair_set rewrites the node in place with longer strings, so it keeps its place at the head.
    pair_set(node, "a much longer key", "a much longer value");
    EXPECT_EQ(node, list->head);
    EXPECT_STREQ("a much longer value", pairlist_get_value(list.get(), "a much longer key"));
}

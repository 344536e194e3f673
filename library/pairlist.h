// An ordered list of string keys with string values, newest first, looked up
// with a comparison chosen when the list is created. The command keeps its
// column renames in one. The list owns copies of every key and value.
#pragma once

#include <cstdint>
#include <string>

#include "compare.h"

namespace rirezeda {

struct pair {
    std::string key;
    std::string value;
    pair* prev = nullptr;  // toward the head (the newer pair); null at the head
    pair* next = nullptr;  // away from the head (the older pair)
};

struct pairlist {
    const compare* key_compare = nullptr;    // decides key matches; not owned
    const compare* value_compare = nullptr;  // kept with the list; not owned
    pair* head = nullptr;                    // the pair added last
    std::int32_t count = 0;
};

// Returns a new empty list, or null when memory runs out (no message).
// Released with pairlist_free.
pairlist* pairlist_init(const compare* key_compare, const compare* value_compare);

// Adds copies of `key` and `value` in front. Returns the new pair, owned by
// the list, or null when memory runs out (no message; the list unchanged).
pair* pairlist_add(pairlist* list, const char* key, const char* value);

// Replaces the pair's key and value with copies; returns the pair, or null
// when memory runs out (the pair then keeps its old texts).
pair* pair_set(pair* node, const char* key, const char* value);

// Returns the newest pair whose key matches `key`, or null.
pair* pairlist_get(const pairlist* list, const char* key);

// Returns the value stored under `key`, or null when no pair matches.
// The string belongs to the list: valid until that pair is removed or
// set again, or the list is freed.
const char* pairlist_get_value(const pairlist* list, const char* key);

// Removes the newest pair matching `key`; nothing when none matches.
void pairlist_remove(pairlist* list, const char* key);

// Unlinks and releases `node`, a pair of `list`; nothing for null.
void pairlist_remove_node(pairlist* list, pair* node);

// Releases the list and every pair; nothing for null.
void pairlist_free(pairlist* list);

}  // namespace rirezeda

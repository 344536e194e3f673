/*
 * Keeps string key-value pairs in a doubly linked list whose head is the newest pair. Each pair
 * holds its own copies of its key and value, and the list holds its pairs until they are removed
 * or pairlist_free deletes them all; the compare objects given at creation are only stored, and
 * pairlist_free does not release them. A failed allocation gives null rather than an exception.
 */
#include "pairlist.h"

#include <cstdint>
#include <new>

namespace rirezeda {

pairlist* pairlist_init(const compare* key_compare, const compare* value_compare)
{
    auto* list = new (std::nothrow) pairlist;
    if (list == nullptr) return nullptr;
    list->key_compare = key_compare;
    list->value_compare = value_compare;
    return list;
}

pair* pair_set(pair* node, const char* key, const char* value)
{
    // Both copies are made before either is assigned, so a failed allocation leaves the node's key
    // and value as they were.
    try {
        std::string new_key(key);
        std::string new_value(value);
        node->key = std::move(new_key);
        node->value = std::move(new_value);
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

pair* pairlist_add(pairlist* list, const char* key, const char* value)
{
    auto* node = new (std::nothrow) pair;
    if (node == nullptr) return nullptr;
    if (pair_set(node, key, value) == nullptr) {
        delete node;
        return nullptr;
    }
    // New pairs go in front, so a walk from head meets the latest first; the node is linked only
    // after pair_set has succeeded.
    node->next = list->head;
    if (list->head != nullptr) list->head->prev = node;
    list->head = node;
    ++list->count;
    return node;
}

pair* pairlist_get(const pairlist* list, const char* key)
{
    for (pair* node = list->head; node != nullptr; node = node->next) {
        if (list->key_compare->func(node->key.c_str(), key) != 0) return node;
    }
    return nullptr;
}

const char* pairlist_get_value(const pairlist* list, const char* key)
{
    const pair* node = pairlist_get(list, key);
    return node != nullptr ? node->value.c_str() : nullptr;
}

void pairlist_remove(pairlist* list, const char* key)
{
    pairlist_remove_node(list, pairlist_get(list, key));
}

void pairlist_remove_node(pairlist* list, pair* node)
{
    // A null node, as when pairlist_remove finds nothing, changes nothing and leaves count alone.
    if (node == nullptr) return;
    if (node->next != nullptr) node->next->prev = node->prev;
    if (node->prev != nullptr) node->prev->next = node->next;
    if (list->head == node) list->head = node->next;
    delete node;
    --list->count;
}

void pairlist_free(pairlist* list)
{
    if (list == nullptr) return;
    pair* node = list->head;
    while (node != nullptr) {
        pair* next = node->next;
        delete node;
        node = next;
    }
    delete list;
}

}  // namespace rirezeda

/*
 * Keeps one counter per kind and grows the vector when a higher kind first appears; count decides
 * what is printed, and end_set reports the surplus and then clears every counter.
 */
#include "repeated_warnings.h"

bool repeated_warnings::count(std::size_t kind)
{
    if (kind >= counts_.size()) counts_.resize(kind + 1, 0);
    return ++counts_[kind] <= WARNINGS_SHOWN;
}

void repeated_warnings::end_set(const std::function<void(std::size_t kind, std::int64_t more)>& tell)
{
    for (std::size_t kind = 0; kind < counts_.size(); ++kind) {
        if (counts_[kind] > WARNINGS_SHOWN) tell(kind, counts_[kind] - WARNINGS_SHOWN);
    }
    counts_.clear();
}

// Warnings that repeat within a set: one kind of fault (in one field, say),
// record after record, is shown for its first few records and then only
// counted, and the count is told when the set ends, so a set with a
// million bad values gives a few lines, not a million.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The warnings of one kind a set shows before it only counts them.
constexpr std::int64_t WARNINGS_SHOWN = 3;

class repeated_warnings {
public:
    // Counts a warning of the kind `kind` (numbered by the caller from 0: a
    // field and a fault, say). True while it is one of the first
    // WARNINGS_SHOWN of its kind since the last end_set: print it.
    bool count(std::size_t kind);

    // Calls `tell(kind, more)` for each kind, in order, that had warnings
    // past those shown, with their number; then starts over for the next
    // set.
    void end_set(const std::function<void(std::size_t kind, std::int64_t more)>& tell);

private:
    std::vector<std::int64_t> counts_;  // per kind: the warnings of this set
};

// The command's exit statuses, named once: the run decides which one ends
// it, main returns it.
#pragma once

#include <optional>

enum exit_status : int {
    EXIT_OK = 0,
    EXIT_USAGE = 1,          // bad options or arguments, refused query or names
    EXIT_NO_MEMORY = 2,      // an allocation failed
    EXIT_OPEN_FAILED = 3,    // a set could not be opened
    EXIT_LOST_RECORDS = 4,   // a pass ended early: records were not written
    EXIT_WRITE_FAILED = 5,   // the output could not be written
    EXIT_NO_MATCH = 6,       // --modern: the query matched no record, the table was kept
};

// What a step of the run says: none to go on, or the status to stop with.
using stop_status = std::optional<int>;

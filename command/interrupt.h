// Ctrl-C (SIGINT) and SIGTERM during a direct load: while a guard lives,
// the first such signal only marks the run as interrupted, so that the load
// stops at its next row and drops its staging table before the command
// ends; a second one ends the command at once, as the signal would have.
#pragma once

class interrupt_guard {
public:
    // Installs the handlers (restarting interrupted system calls, so a
    // statement in flight completes); the old ones come back with the guard.
    interrupt_guard();
    ~interrupt_guard();
    interrupt_guard(const interrupt_guard&) = delete;
    interrupt_guard& operator=(const interrupt_guard&) = delete;

    // The signal that arrived while a guard lived, or 0.
    static int received();
};

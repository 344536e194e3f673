/*
 * Records the first SIGINT or SIGTERM in a flag that received() reads, and a second one restores
 * the default action and raises the signal again. The constructor clears the flag and saves the
 * old handlers, which the destructor puts back.
 */
#include "interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t _received = 0;
struct sigaction _old_int {};
struct sigaction _old_term {};

void _mark(int signal)
{
    if (_received != 0) {
        // Asked twice: the user wants out now, whatever is left behind.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    _received = signal;
}

}  // namespace

interrupt_guard::interrupt_guard()
{
    // Cleared so that a signal left from an earlier guard does not count for this one.
    _received = 0;
    struct sigaction action {};
    action.sa_handler = _mark;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &_old_int);
    sigaction(SIGTERM, &action, &_old_term);
}

interrupt_guard::~interrupt_guard()
{
    sigaction(SIGINT, &_old_int, nullptr);
    sigaction(SIGTERM, &_old_term, nullptr);
}

int interrupt_guard::received()
{
    return _received;
}

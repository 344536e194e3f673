// varlofeed: writes the SQL that loads shapefile sets into a MySQL table.

#include <csignal>

#include "run.h"

int main(int argc, char** argv)
{
    // A reader that goes away (a client whose server dropped it, a pipe
    // closed early) makes the next write fail with EPIPE: the run then ends
    // with its write-error message and status instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return varlofeed_run(argc, argv);
}

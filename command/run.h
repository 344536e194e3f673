// One run of the command: options -> table plan -> sets -> records ->
// writer -> exit status. main calls it; tests and fuzz targets call it too.
#pragma once

// Runs the command line (argv as main receives it; getopt reorders it) and
// returns the exit status (exit_status.h). Messages go to standard error
// through varlo_message, the SQL to standard output or the -o file.
int varlofeed_run(int argc, char** argv);

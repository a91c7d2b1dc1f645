// The whole run of rgen, for its main and for tests that run it in-process.
#pragma once

namespace rgen {

// Runs rgen with the command line: 0 after a normal end, 1 after a fatal
// message (or when standard output cannot be written), 128 + the signal
// after SIGINT or SIGTERM.
int program(int argc, char** argv);

}  // namespace rgen

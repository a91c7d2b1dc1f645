// Running one program of the suite: its body, then the end of the run.
#pragma once
#include "records/convention.h"

namespace records {

// Runs body() and turns a stop into its message on standard error and exit
// status 2 (an interruption into status 128 + the signal); returns body's
// status otherwise. At a normal end, when the convention asks for it, the
// raised floating-point exceptions are reported. Standard output is written
// out and closed in every case; a failure there is reported and fails the run.
int run_program(const char* program, const Convention& conv, int (*body)(int, char**),
                int argc, char** argv);

}  // namespace records

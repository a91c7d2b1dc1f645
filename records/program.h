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

// Sets the memory of a run up for a program that allocates large buffers and
// tables and ends soon after: blocks freed are kept for the next ones instead
// of going back to the system, large blocks and the blocks of every thread
// come from the same heap (so the inputs read whole do too), and the
// heap is taken at once as a large reserve that the system may back with 2 MB
// pages. A fresh page brought in costs a fault, and giving pages back costs a
// flush of the address translations: a run takes far fewer of both. Only the
// memory's layout changes, never a value. Called first thing (run_program
// does).
void prepare_memory();
// Whether prepare_memory() has set the heap up so: large blocks are then best
// taken from it, where freed ones are reused.
bool memory_prepared();

}  // namespace records

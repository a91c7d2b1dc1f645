// The run of flumerv3: one year's surface-water diversions turned into monthly
// return-flow recharge arrays and an annual acreage array.
#pragma once

namespace surfacewater {

// The whole run, phase by phase; the body that main hands to records::run_program.
// Returns 1 after a wrong command line, 0 at a normal end.
int flumer(int argc, char** argv);

}  // namespace surfacewater

// The run of flumerv3: one year's surface-water diversions turned into monthly
// return-flow recharge arrays and an annual acreage array.
#pragma once
#include <functional>
#include <string>

#include "grid/inputs.h"
#include "grid/ledger.h"
#include "records/files.h"
#include "records/folders.h"
#include "surfacewater/tables.h"

namespace surfacewater {

// The whole run, phase by phase; the body that main hands to records::run_program.
// Returns 1 after a wrong command line, 0 at a normal end.
int flumer(int argc, char** argv);

// The run of a year again, from the inputs of the model tree of `folders`,
// with its console lines going to `console`, its outputs into the output
// folder of `folders` and each record accounted for in `ledger` (see
// surfacewater/account.h).
struct Replay {
  std::string year;
  records::Folders folders;
  records::OutputFile* console = nullptr;
  grid::Ledger* ledger = nullptr;
  // What the run prints of its sums (filled by the replay).
  DiversionSums sums;
  float sumtr = 0, suma = 0;
  // Handed the run's return-flow and acreage cells, county flags and monthly
  // factors at its end, when given.
  std::function<void(const grid::RealArray&, const grid::RealArray&, const grid::IntArray&,
                     const grid::MonthlyFactors&)>
      keep;
};
void replay(Replay& how);

}  // namespace surfacewater

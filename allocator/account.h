// The allocator's ledger: the lines in which a run's pumping, return flow,
// irrigated acres and m&i pumping are accounted for, and what the passes
// report to it when a run is replayed for its budget.
#pragma once
#include <span>
#include <vector>

#include "grid/ledger.h"

namespace allocator {

// The quantities, in the order the budget shows them.
enum Quantity { PumpedVolume, ReturnFlow, IrrigatedAcres, MiPumping, nquantities };

// The lines of the ledger; allocator_lines() describes each.
enum Line {
  PumpIn, PumpAtWells, PumpWellOffGrid, PumpWellInactive, PumpNotPositive,
  RetIn, RetOverTracts, RetBackAtWells, RetWellOffGrid, RetWellInactive, RetGroupBeyond,
  RetTractOffGrid, RetTractInactive, RetNoTract, RetFullCell,
  AcIn, AcInBeforeFactor, AcOverTracts, AcBackAtWells, AcWellOffGrid, AcWellInactive,
  AcGroupBeyond, AcTractOffGrid, AcTractInactive, AcNoTract, AcCap,
  MiIn, MiAtWells, MiWellOffGrid, MiWellInactive, MiNotPositive,
  nlines
};

std::span<const grid::LineInfo> allocator_lines();
const char* quantity_name(int quantity);
const char* quantity_unit(int quantity);

// What a replayed run keeps besides the ledger: the tract records met per group.
struct Account {
  grid::Ledger ledger{nlines};
  std::vector<int> tracts_met = std::vector<int>(5001, 0);
};

}  // namespace allocator

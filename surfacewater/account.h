// The surface-water builder's ledger: the lines in which a run's diversions,
// return flow and irrigated acres are accounted for when it is replayed for
// its budget.
#pragma once
#include <span>

#include "grid/ledger.h"

namespace surfacewater {

enum Quantity { Diversions, ReturnFlow, IrrigatedAcres, nquantities };

enum Line {
  DivIn, DivTurned, DivGroupOutside,
  RetIn, RetOverTracts, RetNoAuthorizedAcres, RetTractOffGrid, RetTractInactive,
  AcIn, AcOverTracts, AcGroupOutside, AcNoAuthorizedAcres, AcTractOffGrid, AcTractInactive,
  nlines
};

std::span<const grid::LineInfo> surfacewater_lines();
const char* quantity_name(int quantity);
const char* quantity_unit(int quantity);

}  // namespace surfacewater

// The parameter file "../data/ks/sw/flumer.par": the factor count, then one
// return-flow factor per record.
#pragma once
#include <string>

#include "records/convention.h"
#include "surfacewater/tables.h"

namespace surfacewater {

// Reads the factor count and the factors, each with its own free-form read. A
// count above the table's room stops the run; a count of 0 or less reads no factor.
ReturnFlowFactors read_parameters(const std::string& path, const records::Convention& conv);

}  // namespace surfacewater

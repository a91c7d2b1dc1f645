// Spreading each area's monthly return over its cells in proportion to its
// acres, and the year loop that writes the recharge and area arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "messages.h"
#include "model.h"
#include "output.h"

namespace rgen {

// An area's acreage as the output phase uses it.
struct spread {
  double total = 0.0;                 // sum over all cells, active or not, row by row
  std::vector<std::uint32_t> cell;    // its non-zero cells that are active, in cell order
  std::vector<double> acres;          // their acres
  std::vector<double> share;          // their acres / total
  bool finite = true;                 // every share is finite
};

// Area totals and the active part of each area.
std::vector<spread> prepare(const settings& run);

// The recharge of one month: for each active cell, the sum over the areas in
// AREA order of (acres / total) * return; areas with total 0 add nothing.
void recharge(const settings& run, const std::vector<spread>& areas, int year, int month,
              std::vector<double>& rech);

// The acreage of the areas with any return in the year, on active cells.
void yeararea(const settings& run, const std::vector<spread>& areas, int year, std::vector<double>& grid);

// Builds and writes every month and the area array of each year of the run.
status buildyears(const settings& run, arraywriter& out);

}  // namespace rgen

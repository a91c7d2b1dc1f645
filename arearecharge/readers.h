// The data files named by the IBOUND, AREA and RETURN commands.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "messages.h"
#include "model.h"

namespace rgen {

// Active-cell file: 165 lines of 326 two-character integer fields; "*" makes
// every cell active. Replaces the whole array.
status readflags(std::string_view file, std::vector<std::int32_t>& ibound);

// Where a point lands on the grid.
struct placement {
  bool inside = false;
  int col = 0;  // 1 to 326
  int row = 0;  // 1 to 165, counted down from the north
};
// Points on the west and south edges are inside; points on the east and north
// edges are not, since no cell lies beyond them.
placement place(double x, double y);

// Acreage file: one header line, then 165 free-form rows of 326 values.
status readreal(std::string_view file, area& a);

// The header of a return-flow file: a time label, then one data label per
// area, in the order of the areas, matched without regard to case.
status checkhdr(std::string_view file, std::string_view header, const std::vector<area>& areas);

// Return-flow file: the header, then lines of yyyymm and one value per area.
// Clears and refills the whole table.
status readmonths(std::string_view file, settings& run);

}  // namespace rgen

// Writing one recharge or area array: its file name and its two layouts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "messages.h"

namespace rgen {

// The text of one value: a blank, a minus sign or a blank, the magnitude as
// "%.9G" writes it, made to hold a point ("0." for zero). Returns its length;
// out must have room for 32 characters.
std::size_t valuetext(double v, char* out);

// The file name of an array: directory "/steady." extension for year 0 or
// below; directory "/" yyyy "." extension for an area array (month 0 or
// below); directory "/" yyyy.mm "." extension for a recharge array.
std::string arrayname(std::string_view dir, int year, int month, std::string_view ext);

// Each row of 326 values from the north, spread over lines of under 80 columns.
void textlayout(const double* grid, std::string& out);
// One unformatted record: the length 430320, the 53790 doubles, the length
// again, all little-endian.
void binlayout(const double* grid, std::string& out);

// Writes grids, keeping one buffer for all of them.
class arraywriter {
 public:
  // Writes the grid unless all its cells are zero; the month is 1 to 12 for a
  // recharge array and -1 for an area array.
  status storemonth(const double* grid, int year, int month, std::string_view dir, std::string_view ext,
                    bool bin);

 private:
  std::string buf_;
};

}  // namespace rgen

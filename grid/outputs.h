// Writers of the cell-array files that the allocators and the surface-water
// builder share: plot files and model array files.
#pragma once
#include <string>

#include "grid/grid.h"
#include "grid/inputs.h"
#include "records/files.h"

namespace grid {

// Plot file lines: for each active cell with a value greater than 0, row by row
// from row 1 and column 1, one list-style line of the cell-centre x and y, the
// value, iloc, jloc and node.
void write_plot_lines(records::OutputFile& out, const RealArray& values, const IntArray& ibound);

// Model array layouts.
enum class ArrayLayout {
  OneValuePerLine,  // each row written with a one-real format ("(f6.1)", "(f7.1)"): 53790 lines
  OneRowPerLine,    // each row written with "(326f6.1)": 165 lines of 1956 characters
};

// Writes every cell of the grid, row 1 first. `fmt` is the one-real format of
// the one-value-per-line layout. When `total` is given, the values are added to
// it one by one in writing order.
void write_model_array(records::OutputFile& out, const RealArray& values, ArrayLayout layout,
                       const records::Format& one_value_fmt, float* total = nullptr);

// A monthly array formed from an annual one and written as it is formed, one
// row at a time (so a run that stops on a cell keeps the rows before it).
// Returns the month's total of the values formed from positive annual values.
float write_monthly_array(records::OutputFile& out, const RealArray& annual, const IntArray& icty,
                          const MonthlyFactors& fac, int month, RealArray& work, ArrayLayout layout,
                          const records::Format& one_value_fmt);

}  // namespace grid

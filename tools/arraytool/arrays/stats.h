// The figures of one array: its sum, the cells not zero, the smallest and
// largest value with the cell of the largest, the asterisk fields and the
// fields that hold NaN or an infinity (left out of the sum); and the
// numbers written as the table shows them.
#pragma once
#include <string>

#include "grid/arrayfile.h"

namespace arraytool {

struct Cell {
  int jloc = 0, iloc = 0;  // 0 when there is no such cell
  int node() const { return grid::node(jloc, iloc); }
  bool some() const { return jloc > 0; }
};

struct ArrayStats {
  double sum = 0;
  long nonzero = 0;
  double smallest = 0, largest = 0;
  Cell largest_at;  // the first cell, in node order, that holds the largest value
  long asterisks = 0;
  long not_finite = 0;  // cells holding NaN or an infinity: left out like the asterisks
  bool any_value = false;  // some cell holds a value (the others are asterisks or unlisted)
  bool overflows() const;  // the sum is beyond the largest double
};

ArrayStats stats_of(const grid::ArrayFile& a);

// A sum of many values, kept with the rounding error of each addition so that
// the result is the correctly rounded sum for all practical arrays. A sum
// beyond the largest double (two cells of 1.7E+308) is an infinity of its
// sign, never NaN; the values are also added scaled down, so that a sum that
// passes the largest double on the way and comes back within it is still
// found.
class Sum {
 public:
  void add(double v);
  double value() const;

 private:
  double s_ = 0, c_ = 0;
  double scaled_ = 0;  // the sum of the values times 2^-600
  bool over_ = false;  // s_ went beyond the largest double
};

// A sum, or a difference of sums, as the tables show it: show_number's
// digits, and "overflow" for a sum beyond the largest double (an infinity
// here: the cells that hold one are left out of the sums).
std::string show_sum(double v, int decimals, bool full = false);

// A number as the tables show it: with `decimals` decimals where the values
// carry a fixed number of them (decimals >= 0), else with up to 9 significant
// digits; `full` gives every digit needed to read the double back (for --csv).
std::string show_number(double v, int decimals, bool full = false);

// A difference of two numbers, with a sign, rounded to the digits the numbers
// carry: `decimals`, or 9 significant digits of the larger operand magnitude
// `operand`. An infinite difference (of finite values) is "overflow".
std::string show_difference(double d, double operand, int decimals);

// "column 12, row 40 (node 12726)"
std::string show_cell(const Cell& c);

}  // namespace arraytool

// Differences between two arrays cell by cell, and between two text files
// line by line.
#pragma once
#include <string>
#include <string_view>

#include "grid/arrayfile.h"
#include "stats.h"

namespace arraytool {

struct ArrayDiff {
  long cells = 0;           // cells that differ (in value, or asterisks on one side only)
  long asterisk_cells = 0;  // of them, cells with asterisks on one side only
  long not_finite_cells = 0;  // of them, cells with NaN or an infinity on one side only, or different ones
  double largest = 0;       // the difference b - a of largest magnitude among cells with values on both sides
  Cell at;                  // its cell (none when only asterisks differ)
  double a_at = 0, b_at = 0;
  double sum_a = 0, sum_b = 0;
};

// A cell that a plot file does not list counts as 0.
ArrayDiff diff_arrays(const grid::ArrayFile& a, const grid::ArrayFile& b);

// b - a for every cell (0 where either side holds asterisks, NaN or an
// infinity), and the marks of the difference map: Asterisks where one side only
// holds asterisks, NotFinite where the sides hold different non-finite values
// or one side only holds one.
grid::ArrayFile difference_array(const grid::ArrayFile& a, const grid::ArrayFile& b);

struct TextDiff {
  long lines = 0;  // line positions that differ, a line missing on one side included
  long lines_a = 0, lines_b = 0;
  long first = 0;  // first differing line (from 1), 0 when none
  std::string first_a, first_b;  // that line on each side ("" where missing)
  bool missing_a = false, missing_b = false;
};

TextDiff diff_texts(std::string_view a, std::string_view b);

}  // namespace arraytool

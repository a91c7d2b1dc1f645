// Differences between two arrays cell by cell, and between two text files
// line by line.
#pragma once
#include <string>
#include <string_view>

#include "grid/arrayfile.h"
#include "arrays/stats.h"

namespace arraytool {

// How the cells of one node compare. A tolerance of 0 or more lets values
// that differ by at most that much count as equal (Within); the difference
// is taken at the arrays' decimals when both have the same, so that 0.1
// between two one-decimal values is 0.1 exactly. Below 0: no tolerance.
// NotFinite: NaN or an infinity on one side only, or different such words
// (no value to subtract, as with the asterisks).
enum class CellDiff { Same, Within, Differs, Asterisks, NotFinite };
CellDiff compare_cell(const grid::ArrayFile& a, const grid::ArrayFile& b, std::size_t k, double tolerance);

struct ArrayDiff {
  long cells = 0;           // cells that differ (in value beyond the tolerance, or asterisks on one side only)
  long within = 0;          // cells whose values differ by at most the tolerance
  long asterisk_cells = 0;  // of them, cells with asterisks on one side only
  long not_finite_cells = 0;  // of them, cells with NaN or an infinity on one side only, or different ones
  double largest = 0;       // the difference b - a of largest magnitude among cells with values on both sides
  Cell at;                  // its cell (none when only asterisks differ)
  double a_at = 0, b_at = 0;
  double sum_a = 0, sum_b = 0;
};

// A cell that a plot file does not list counts as 0.
ArrayDiff diff_arrays(const grid::ArrayFile& a, const grid::ArrayFile& b, double tolerance = -1);

// b - a for every cell (0 where either side holds asterisks, NaN or an
// infinity, or the values count as equal), and the marks of the difference
// map: Asterisks where one side only holds asterisks, NotFinite where the
// sides hold different non-finite values or one side only holds one, or
// where b - a is beyond the largest double.
grid::ArrayFile difference_array(const grid::ArrayFile& a, const grid::ArrayFile& b, double tolerance = -1);

struct TextDiff {
  long lines = 0;  // line positions that differ, a line missing on one side included
  long lines_a = 0, lines_b = 0;
  long first = 0;  // first differing line (from 1), 0 when none
  std::string first_a, first_b;  // that line on each side ("" where missing)
  bool missing_a = false, missing_b = false;
};

TextDiff diff_texts(std::string_view a, std::string_view b);

}  // namespace arraytool

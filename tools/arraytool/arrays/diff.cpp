/*
 * Compares two arrays cell by cell and two texts line by line. One classifier decides how a pair
 * of cells compares, and both the summary counts and the difference map go through it, so they
 * agree on which cells differ. Cells are paired by index up to the size of the first array, so the
 * second must hold at least as many. The text comparison stands apart and shares nothing with the
 * arrays.
 */
#include "arrays/diff.h"

#include <cmath>
#include <limits>

namespace arraytool {

namespace {

using grid::CellMark;

bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

// A field with no value to add: asterisks, NaN or an infinity.
bool special(CellMark m) { return m == CellMark::Asterisks || m == CellMark::NotFinite; }

// |b - a| at `decimals` decimals (any number of them when below 0).
double gap(double x, double y, int decimals) {
  const double g = std::fabs(y - x);
  // Without a shared number of decimals the raw difference is used. With one, rounding removes
  // binary noise: 0.4 - 0.3 gives 0.10000000000000003, which would miss a tolerance of 0.1, but at
  // one decimal it becomes 0.1.
  if (decimals < 0 || decimals > 9) return g;
  const double scale = std::pow(10.0, decimals);
  return std::round(g * scale) / scale;
}

}  // namespace

CellDiff compare_cell(const grid::ArrayFile& a, const grid::ArrayFile& b, std::size_t k, double tolerance) {
  const bool sta = a.mark[k] == CellMark::Asterisks, stb = b.mark[k] == CellMark::Asterisks;
  // Marks are settled before values, so the number stored under asterisks is never compared.
  if (sta || stb) return sta == stb ? CellDiff::Same : CellDiff::Asterisks;
  const bool nfa = a.mark[k] == CellMark::NotFinite, nfb = b.mark[k] == CellMark::NotFinite;
  if (nfa || nfb) return nfa == nfb && same(a.value[k], b.value[k]) ? CellDiff::Same : CellDiff::NotFinite;
  if (same(a.value[k], b.value[k])) return CellDiff::Same;
  if (tolerance >= 0 && gap(a.value[k], b.value[k], a.decimals == b.decimals ? a.decimals : -1) <= tolerance)
    return CellDiff::Within;
  return CellDiff::Differs;
}

ArrayDiff diff_arrays(const grid::ArrayFile& a, const grid::ArrayFile& b, double tolerance) {
  ArrayDiff d;
  Sum sa, sb;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    // Each side is summed on its own marks, so a cell without a number in one array still counts
    // in the other's sum.
    if (!special(a.mark[k])) sa.add(a.value[k]);
    if (!special(b.mark[k])) sb.add(b.value[k]);
    const CellDiff c = compare_cell(a, b, k, tolerance);
    if (c == CellDiff::Same) continue;
    if (c == CellDiff::Within) {
      ++d.within;
      continue;
    }
    ++d.cells;
    if (c == CellDiff::Asterisks) {
      ++d.asterisk_cells;
      continue;
    }
    if (c == CellDiff::NotFinite) {
      ++d.not_finite_cells;
      continue;
    }
    const double diff = b.value[k] - a.value[k];
    // The first differing cell is taken whatever its size; after that only a strictly larger
    // magnitude replaces it, so the earliest cell wins a tie.
    if (!d.at.some() || std::fabs(diff) > std::fabs(d.largest)) {
      d.largest = diff;
      // Nodes count from 1, the index from 0.
      grid::node_cell(int(k) + 1, d.at.jloc, d.at.iloc);
      d.a_at = a.value[k];
      d.b_at = b.value[k];
    }
  }
  d.sum_a = sa.value();
  d.sum_b = sb.value();
  return d;
}

grid::ArrayFile difference_array(const grid::ArrayFile& a, const grid::ArrayFile& b, double tolerance) {
  grid::ArrayFile d;
  d.layout = b.layout;
  d.decimals = a.decimals == b.decimals ? a.decimals : -1;
  d.value.assign(a.value.size(), 0.0);
  d.mark.assign(a.value.size(), CellMark::Value);
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const CellDiff c = compare_cell(a, b, k, tolerance);
    if (c == CellDiff::Asterisks) {
      d.mark[k] = CellMark::Asterisks;
      ++d.asterisks;
    } else if (c == CellDiff::NotFinite) {
      d.mark[k] = CellMark::NotFinite;
      d.value[k] = std::numeric_limits<double>::quiet_NaN();
      ++d.not_finite;
    } else if (c == CellDiff::Differs) {
      d.value[k] = b.value[k] - a.value[k];
      if (std::isinf(d.value[k])) {  // beyond the largest double: drawn and counted as an infinity
        d.mark[k] = CellMark::NotFinite;
        ++d.not_finite;
      }
    }
  }
  return d;
}

TextDiff diff_texts(std::string_view a, std::string_view b) {
  TextDiff d;
  std::size_t pa = 0, pb = 0;
  long line = 0;
  auto take = [](std::string_view t, std::size_t& p, std::string_view& l) {
    if (p >= t.size()) return false;
    std::size_t e = t.find('\n', p);
    if (e == std::string_view::npos) e = t.size();
    l = t.substr(p, e - p);
    // Stepping past the newline means a final one opens no extra line: "x\n" and "x" both give one
    // line.
    p = e + 1;
    return true;
  };
  for (;;) {
    std::string_view la, lb;
    const bool ha = take(a, pa, la), hb = take(b, pb, lb);
    if (!ha && !hb) break;
    ++line;
    if (ha) ++d.lines_a;
    if (hb) ++d.lines_b;
    // Both flags are needed, since an empty line and a missing one both leave an empty view.
    if (ha && hb && la == lb) continue;
    ++d.lines;
    if (d.first == 0) {
      d.first = line;
      d.first_a = la;
      d.first_b = lb;
      d.missing_a = !ha;
      d.missing_b = !hb;
    }
  }
  return d;
}

}  // namespace arraytool

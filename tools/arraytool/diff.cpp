/*
 * Finds what differs between two arrays or two texts, and builds the array behind a difference
 * map. diff_arrays and difference_array walk both value lists by one index up to a's size, so b
 * must hold at least as many cells. Both first set aside asterisks and non-finite fields through
 * special and same_special, and subtract only what is left, b minus a. diff_texts stands apart: it
 * pairs lines by position alone, without realigning after an insertion.
 */
#include "diff.h"

#include <cmath>
#include <limits>

namespace arraytool {

namespace {

using grid::CellMark;

bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

// A field with no value to subtract: asterisks, NaN or an infinity.
bool special(CellMark m) { return m == CellMark::Asterisks || m == CellMark::NotFinite; }

// Two special fields that are the same: both asterisks, or the same word.
bool same_special(const grid::ArrayFile& a, const grid::ArrayFile& b, std::size_t k) {
  // same() lets NaN match NaN, while plus and minus infinity stay different.
  return a.mark[k] == b.mark[k] && (a.mark[k] == CellMark::Asterisks || same(a.value[k], b.value[k]));
}

}  // namespace

ArrayDiff diff_arrays(const grid::ArrayFile& a, const grid::ArrayFile& b) {
  ArrayDiff d;
  Sum sa, sb;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const bool xa = special(a.mark[k]), xb = special(b.mark[k]);
    if (!xa) sa.add(a.value[k]);
    if (!xb) sb.add(b.value[k]);
    if (xa || xb) {
      if (!same_special(a, b, k)) {
        ++d.cells;
        // Asterisks take precedence: asterisks against NaN count here, not as non-finite.
        if (a.mark[k] == CellMark::Asterisks || b.mark[k] == CellMark::Asterisks)
          ++d.asterisk_cells;
        else
          ++d.not_finite_cells;
      }
      continue;
    }
    if (same(a.value[k], b.value[k])) continue;
    ++d.cells;
    const double diff = b.value[k] - a.value[k];
    // The strict > keeps the first of equally large differences: with -3 and then 3, largest stays
    // -3.
    if (!d.at.some() || std::fabs(diff) > std::fabs(d.largest)) {
      d.largest = diff;
      grid::node_cell(int(k) + 1, d.at.jloc, d.at.iloc);
      d.a_at = a.value[k];
      d.b_at = b.value[k];
    }
  }
  d.sum_a = sa.value();
  d.sum_b = sb.value();
  return d;
}

grid::ArrayFile difference_array(const grid::ArrayFile& a, const grid::ArrayFile& b) {
  grid::ArrayFile d;
  d.layout = b.layout;
  d.decimals = a.decimals == b.decimals ? a.decimals : -1;
  d.value.assign(a.value.size(), 0.0);
  d.mark.assign(a.value.size(), CellMark::Value);
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const bool xa = special(a.mark[k]), xb = special(b.mark[k]);
    if (xa || xb) {
      if (same_special(a, b, k)) continue;
      if (a.mark[k] == CellMark::Asterisks || b.mark[k] == CellMark::Asterisks) {
        d.mark[k] = CellMark::Asterisks;
        ++d.asterisks;
      } else {
        d.mark[k] = CellMark::NotFinite;
        d.value[k] = std::numeric_limits<double>::quiet_NaN();
        ++d.not_finite;
      }
    } else if (!same(a.value[k], b.value[k])) {
      d.value[k] = b.value[k] - a.value[k];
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
    // p ends up past the newline, so "x\n" and "x" are one line each and an empty text has none.
    if (e == std::string_view::npos) e = t.size();
    l = t.substr(p, e - p);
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
    if (ha && hb && la == lb) continue;
    ++d.lines;
    // For x, y against x, z, y the positions 2 and 3 differ, and 2 is kept as first.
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

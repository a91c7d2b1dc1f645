#include "diff.h"

#include <cmath>

namespace arraytool {

namespace {

using grid::CellMark;

bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

}  // namespace

ArrayDiff diff_arrays(const grid::ArrayFile& a, const grid::ArrayFile& b) {
  ArrayDiff d;
  Sum sa, sb;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const bool sta = a.mark[k] == CellMark::Asterisks, stb = b.mark[k] == CellMark::Asterisks;
    if (!sta) sa.add(a.value[k]);
    if (!stb) sb.add(b.value[k]);
    if (sta || stb) {
      if (sta != stb) {
        ++d.cells;
        ++d.asterisk_cells;
      }
      continue;
    }
    if (same(a.value[k], b.value[k])) continue;
    ++d.cells;
    const double diff = b.value[k] - a.value[k];
    if (!d.at.some() || std::fabs(diff) > std::fabs(d.largest) || (std::isnan(diff) && !std::isnan(d.largest))) {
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
    const bool sta = a.mark[k] == CellMark::Asterisks, stb = b.mark[k] == CellMark::Asterisks;
    if (sta != stb) {
      d.mark[k] = CellMark::Asterisks;
      ++d.asterisks;
    } else if (!sta && !same(a.value[k], b.value[k])) {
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

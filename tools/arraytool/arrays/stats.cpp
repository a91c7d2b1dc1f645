/*
 * Sums and summarizes array values and turns numbers into text for display. The running sum keeps
 * a precise total and, beside it, a scaled-down one that takes over once the precise total leaves
 * the range of a double. The statistics feed it only cells marked as plain values. An infinite
 * result is what the overflow test and the wording of sums look for.
 */
#include "arrays/stats.h"

#include <cmath>
#include <string_view>
#include <cstdio>
#include <limits>

namespace arraytool {

void Sum::add(double v) {
  // Kept up from the first value, because after an overflow it is the only complete total.
  scaled_ += v * 0x1p-600;
  if (over_) return;
  double t = s_ + v;
  if (std::isinf(t)) {
    over_ = true;
    return;
  }
  // The rounding error of each addition is collected in c_, computed from the larger operand.
  // Adding 1e16, 1 and -1e16 leaves 0 in s_ and 1 in c_, so value() gives 1.
  if (std::fabs(s_) >= std::fabs(v))
    c_ += (s_ - t) + v;
  else
    c_ += (v - t) + s_;
  s_ = t;
}

double Sum::value() const {
  if (!over_) return s_ + c_;
  // May be finite again: 1e308 + 1e308 - 1e308 overflows midway but comes back as about 1e308.
  const double v = scaled_ * 0x1p600;
  // Infinities of both signs (cells of a year's total beyond the largest
  // double) have no sum to tell: beyond it either way.
  return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
}

bool ArrayStats::overflows() const { return !std::isfinite(sum); }

ArrayStats stats_of(const grid::ArrayFile& a) {
  ArrayStats s;
  Sum sum;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    if (a.mark[k] == grid::CellMark::Asterisks) {
      ++s.asterisks;
      continue;
    }
    if (a.mark[k] == grid::CellMark::NotFinite) {
      ++s.not_finite;
      continue;
    }
    if (a.mark[k] != grid::CellMark::Value) continue;
    const double v = a.value[k];
    sum.add(v);
    if (v != 0) ++s.nonzero;
    if (!s.any_value || v < s.smallest) s.smallest = v;
    if (!s.any_value || v > s.largest) {
      s.largest = v;
      grid::node_cell(int(k) + 1, s.largest_at.jloc, s.largest_at.iloc);
    }
    // Set last, so that the first value becomes both smallest and largest.
    s.any_value = true;
  }
  s.sum = sum.value();
  return s;
}

std::string show_number(double v, int decimals, bool full) {
  char buf[64];
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  if (v == 0) v = 0;  // no minus sign on a zero
  if (decimals >= 0)
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  else
    std::snprintf(buf, sizeof buf, full ? "%.17g" : "%.9g", v);
  // A value that rounds to 0 is written without a minus sign.
  if (buf[0] == '-' && std::string_view(buf + 1).find_first_of("123456789") == std::string_view::npos)
    return buf + 1;
  return buf;
}

std::string show_sum(double v, int decimals, bool full) {
  return std::isfinite(v) ? show_number(v, decimals, full) : "overflow";
}

std::string show_difference(double d, double operand, int decimals) {
  if (!std::isfinite(d)) return "overflow";  // of values that are finite: beyond the largest double
  std::string s;
  if (decimals < 0 && std::isfinite(d) && std::isfinite(operand) && operand != 0) {
    // Decimals that reach the operand's ninth significant digit: for 1234.5 the logarithm floors
    // to 3, giving 5, so a difference of 0.0999999999999 prints as 0.10000 and is trimmed to 0.1.
    const int dec = 8 - int(std::floor(std::log10(std::fabs(operand))));
    if (dec >= 0 && dec <= 20) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", dec, d);
      s = buf;
      // Without a point the zeros belong to the number, as in 100, and must stay.
      if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
      }
      if (s == "-0") s = "0";
    }
  }
  if (s.empty()) s = show_number(d, decimals);
  return d > 0 && s != "0" ? "+" + s : s;
}

std::string show_cell(const Cell& c) {
  if (!c.some()) return "-";
  return "column " + std::to_string(c.jloc) + ", row " + std::to_string(c.iloc) + " (node " +
         std::to_string(c.node()) + ")";
}

}  // namespace arraytool

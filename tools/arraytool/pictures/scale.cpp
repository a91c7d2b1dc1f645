/*
 * Picks a value scale for an array and turns numbers into places on the bar, colours and legend
 * text. A scan of the finite, active cells gives the extremes from which value_scale and
 * difference_scale fix a kind with lo and hi, and the Scale methods work from those three alone. A
 * value becomes a position from 0 to 1, and the position a colour mixed from a table; value_at
 * goes back from position to value. The formulas divide by hi, and by lo on the log scale, so both
 * builders keep these from being 0 there.
 */
#include "pictures/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace arraytool {

namespace {

// Sequential: from dark violet through blue and green to yellow, lightness
// rising evenly, readable with every common form of colour blindness.
constexpr Rgb sequential[] = {
    {68, 1, 84},    {72, 40, 120},  {62, 73, 137},  {49, 104, 142}, {38, 130, 142},
    {31, 158, 137}, {53, 183, 121}, {109, 205, 89}, {180, 222, 44}, {253, 231, 37},
};
// Diverging halves, each from a light tint at 0 to a dark end: blue below 0,
// red above.
constexpr Rgb below_zero[] = {{209, 229, 240}, {146, 197, 222}, {67, 147, 195}, {33, 102, 172}, {5, 48, 97}};
constexpr Rgb above_zero[] = {{253, 219, 199}, {244, 165, 130}, {214, 96, 77}, {178, 24, 43}, {103, 0, 31}};

template <std::size_t N>
Rgb interpolate(const Rgb (&table)[N], double t) {
  t = std::clamp(t, 0.0, 1.0);
  const double x = t * double(N - 1);
  // At t = 1, x is N - 1; holding i to N - 2 keeps i + 1 inside the table, and f = 1 then gives
  // the last colour. For the ten sequential colours t = 0.5 gives x = 4.5, i = 4, f = 0.5: {35,
  // 144, 140}.
  std::size_t i = std::min(std::size_t(x), N - 2);
  const double f = x - double(i);
  auto mix = [f](std::uint8_t a, std::uint8_t b) {
    return std::uint8_t(std::lround(double(a) + (double(b) - double(a)) * f));
  };
  return {mix(table[i].r, table[i + 1].r), mix(table[i].g, table[i + 1].g), mix(table[i].b, table[i + 1].b)};
}

// A step of 1, 2 or 5 times a power of ten giving about `count` steps over span.
double nice_step(double span, int count) {
  // A span of 730 in 5 steps: raw 146, mag 100; 100 is too small, so the step is 200. The factor
  // 0.999 lets a step pass that rounding left just under raw. The span must be above 0 for the
  // logarithm.
  const double raw = span / count;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * mag >= raw * 0.999) return m * mag;
  return 10 * mag;
}

struct Range {
  // A smallest_positive of 0 means that no positive value was met.
  double smallest_positive = 0, largest = 0, largest_magnitude = 0;
  bool negative = false;
};

Range range_of(const grid::ArrayFile& a, const std::vector<bool>& active) {
  Range r;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    if (a.mark[k] != grid::CellMark::Value || (!active.empty() && !active[k])) continue;
    const double v = a.value[k];
    if (!std::isfinite(v)) continue;
    if (v < 0) r.negative = true;
    if (v > 0 && (r.smallest_positive == 0 || v < r.smallest_positive)) r.smallest_positive = v;
    r.largest = std::max(r.largest, v);
    r.largest_magnitude = std::max(r.largest_magnitude, std::fabs(v));
  }
  return r;
}

}  // namespace

double Scale::position(double v) const {
  switch (kind) {
    case ScaleKind::Linear:
      return std::clamp(v / hi, 0.0, 1.0);
    case ScaleKind::Log:
      // Zero and negative values stop here, before a logarithm that has no value for them. With lo
      // 0.01 and hi 100, a value of 1 lands at 0.5.
      if (v <= lo) return 0.0;
      return std::clamp(std::log(v / lo) / std::log(hi / lo), 0.0, 1.0);
    case ScaleKind::Diverging:
      return std::clamp(0.5 + 0.5 * v / hi, 0.0, 1.0);
  }
  return 0;
}

double Scale::value_at(double pos) const {
  switch (kind) {
    case ScaleKind::Linear:
      return pos * hi;
    case ScaleKind::Log:
      return lo * std::pow(hi / lo, pos);
    case ScaleKind::Diverging:
      return (pos - 0.5) * 2 * hi;
  }
  return 0;
}

Rgb Scale::colour_at(double pos) const {
  if (kind != ScaleKind::Diverging) return interpolate(sequential, pos);
  // Each half is stretched to the whole of its own table: 0.75 is the middle of the reds, 0.25 the
  // middle of the blues.
  if (pos > 0.5) return interpolate(above_zero, (pos - 0.5) * 2);
  if (pos < 0.5) return interpolate(below_zero, (0.5 - pos) * 2);
  return zero_colour;
}

std::vector<double> Scale::ticks() const {
  std::vector<double> t;
  if (kind == ScaleKind::Log) {
    // From lo 0.02 to hi 300 the marks are 0.1, 1, 10 and 100. The 1e-9 terms keep an end that is
    // itself a power of ten.
    for (double p = std::pow(10.0, std::ceil(std::log10(lo) - 1e-9)); p <= hi * (1 + 1e-9); p *= 10) t.push_back(p);
    return t;
  }
  const double from = kind == ScaleKind::Diverging ? -hi : 0.0;
  const double step = nice_step(hi - from, kind == ScaleKind::Diverging ? 6 : 5);
  // With hi 10 on the diverging scale the step is 5: -10, -5, 0, 5, 10. Repeated adding can leave
  // a tiny remainder at the middle, so a value that near 0 is stored as 0 and labelled "0".
  for (double v = std::ceil(from / step - 1e-9) * step; v <= hi * (1 + 1e-9); v += step)
    t.push_back(std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return t;
}

std::string Scale::name() const {
  switch (kind) {
    case ScaleKind::Linear: return "linear scale";
    case ScaleKind::Log: return "log scale";
    case ScaleKind::Diverging: return "diverging, centred on 0";
  }
  return "";
}

Scale value_scale(const grid::ArrayFile& a, const std::vector<bool>& active) {
  const Range r = range_of(a, active);
  Scale s;
  if (r.negative) {
    s.kind = ScaleKind::Diverging;
    s.hi = r.largest_magnitude;
    s.lo = -s.hi;
  } else if (r.smallest_positive > 0 && r.largest / r.smallest_positive >= 1000) {
    s.kind = ScaleKind::Log;
    s.lo = r.smallest_positive;
    s.hi = r.largest;
  } else {
    s.kind = ScaleKind::Linear;
    s.lo = 0;
    // An array of zeros gets hi 1, so that position does not divide by 0.
    s.hi = r.largest > 0 ? r.largest : 1;
  }
  return s;
}

Scale difference_scale(const grid::ArrayFile& d, const std::vector<bool>& active) {
  const Range r = range_of(d, active);
  Scale s;
  s.kind = ScaleKind::Diverging;
  s.hi = r.largest_magnitude > 0 ? r.largest_magnitude : 1;
  s.lo = -s.hi;
  return s;
}

Rgb cell_colour(const Scale& s, double v, grid::CellMark mark, bool active) {
  if (mark == grid::CellMark::Asterisks || mark == grid::CellMark::NotFinite || !std::isfinite(v))
    return asterisk_colour;  // a warning, even outside
  if (!active) return inactive_colour;
  // Tested before the scale, which would give 0 the colour of its lowest place when linear or
  // logarithmic.
  if (v == 0) return zero_colour;
  return s.colour(v);
}

std::string tick_label(double v) {
  char buf[32];
  if (v == 0) return "0";
  const double m = std::fabs(v);
  if (m >= 1e6 || m < 1e-3)
    std::snprintf(buf, sizeof buf, "%.3g", v);
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace arraytool

// Colour scales of the pictures: a perceptually uniform sequential scale for
// values that are not negative (linear, or logarithmic where the values span
// decades), a diverging scale centred on 0 for differences and for arrays with
// negative values, and the colours of their own for zero cells, cells outside
// the model and fields written as asterisks. No drawing here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "grid/arrayfile.h"

namespace arraytool {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb zero_colour{214, 214, 214};       // a neutral grey
inline constexpr Rgb inactive_colour{255, 255, 255};   // the page: outside the model
inline constexpr Rgb asterisk_colour{255, 0, 255};     // a warning magenta no scale holds
inline constexpr Rgb boundary_colour{40, 40, 40};      // edge of the active cells
inline constexpr Rgb county_colour{120, 120, 120};     // county outlines

enum class ScaleKind { Linear, Log, Diverging };

struct Scale {
  ScaleKind kind = ScaleKind::Linear;
  double lo = 0, hi = 1;  // Linear: 0..hi; Log: lo..hi (lo > 0); Diverging: -hi..hi

  // Place of a value along the bar, 0 (bottom) to 1 (top).
  double position(double v) const;
  // The value at a place along the bar.
  double value_at(double pos) const;
  // The colour of a place along the bar; of a value that is not zero.
  Rgb colour_at(double pos) const;
  Rgb colour(double v) const { return colour_at(position(v)); }
  // The colour of the largest value (top of the bar).
  Rgb top() const { return colour_at(1.0); }
  // Values to mark on the bar, bottom to top.
  std::vector<double> ticks() const;
  // "linear scale", "log scale", "diverging scale centred on 0".
  std::string name() const;
};

// The scale for the values of an array's active cells (active may be empty:
// every cell active): diverging when any value is negative; else logarithmic
// when the positive values span three decades or more; else linear from 0.
Scale value_scale(const grid::ArrayFile& a, const std::vector<bool>& active);
// The diverging scale for a difference map.
Scale difference_scale(const grid::ArrayFile& d, const std::vector<bool>& active);

// The colour of one cell.
Rgb cell_colour(const Scale& s, double v, grid::CellMark mark, bool active);

// A tick value as the legend writes it: 0.5, 20, 1000, 1e+06.
std::string tick_label(double v);

}  // namespace arraytool

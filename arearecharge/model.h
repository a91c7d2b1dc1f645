// The model grid as rgen sees it, and the settings and data of one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid.h"

namespace rgen {

// The model grid, 326 columns by 165 rows of one-mile cells, column 1 west and
// row 1 north, in the 8-byte reals rgen computes in.
inline constexpr int ncol = grid::ncol;
inline constexpr int nrow = grid::nrow;
inline constexpr int ncell = grid::nnode;  // 53790
inline constexpr double cellsize = grid::cell_side;
inline constexpr double xwest = grid::x_west;
inline constexpr double xeast = xwest + ncol * cellsize;
inline constexpr double ysouth = grid::y_south;
inline constexpr double ynorth = grid::y_north;
static_assert(xeast == 1987303.0 && ynorth - ysouth == nrow * cellsize);

inline constexpr int maxarea = 256;
// Years of the return-flow table.
inline constexpr int firstyear = 1940;
inline constexpr int lastyear = 2050;
inline constexpr int nyear = lastyear - firstyear + 1;

// Widths of the fixed-length texts.
inline constexpr std::size_t dirwidth = 16;   // output directory and both extensions
inline constexpr std::size_t namewidth = 32;  // area names and data labels
inline constexpr std::size_t tokenwidth = 256;

// One area: its name and its acreage, kept as the cells that hold a non-zero
// value (NaN included), in cell order. A cell that is not listed holds 0.
struct area {
  std::string name;                 // uppercased, at most 32 characters
  std::vector<std::uint32_t> cell;  // index (row - 1) * 326 + (column - 1)
  std::vector<double> acres;
  bool outside = false;  // a point outside the domain, of which the run warns
};

// Monthly return-flow volume per area, for the years 1940 to 2050.
class returntable {
 public:
  void clear(std::size_t nareas) { v_.assign(static_cast<std::size_t>(nyear) * 12 * nareas, 0.0), n_ = nareas; }
  double& at(int year, int month, std::size_t k) { return v_[index(year, month, k)]; }
  double at(int year, int month, std::size_t k) const { return v_[index(year, month, k)]; }

 private:
  std::size_t index(int year, int month, std::size_t k) const {
    return (static_cast<std::size_t>(year - firstyear) * 12 + static_cast<std::size_t>(month - 1)) * n_ + k;
  }
  std::vector<double> v_;
  std::size_t n_ = 0;
};

// Everything the parameter file sets, with the initial values of a run.
struct settings {
  std::string dir;     // output directory, at most 16 characters
  std::string rchext;  // recharge extension
  std::string areext;  // area extension
  bool bin = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::vector<std::int32_t> ibound = std::vector<std::int32_t>(ncell, 1);
  std::vector<area> areas;
  returntable retaf;
  bool returns = false;
};

}  // namespace rgen

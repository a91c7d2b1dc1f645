// The model grid: 326 columns by 165 rows of cells one mile square, column 1 the
// westernmost and row 1 the northernmost; cell arrays addressed (column, row);
// node numbers; placing a point on a cell; cell centres.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace grid {

inline constexpr int ncol = 326;
inline constexpr int nrow = 165;
inline constexpr int nnode = ncol * nrow;  // 53790
inline constexpr float cell_side = 5280.0f;
inline constexpr float x_west = 266023.0f;
inline constexpr float y_north = 14964006.0f;
inline constexpr float y_south = 14092806.0f;

// All-zero storage of its own from the system, whose pages are brought in as
// they are first used, never cleared here; zero_pages gives them back, so that
// they read as zero again. For storage of some size only (whole pages).
void* zeroed_pages(std::size_t bytes);
void free_zeroed_pages(void* p, std::size_t bytes);
void zero_pages(void* p, std::size_t bytes);

// A cell array of 400 x 400 values addressed (jloc, iloc) from 1, the column
// index varying fastest; the grid uses columns 1..326 and rows 1..165.
template <class T>
class CellArray {
 public:
  static constexpr int dim = 400;
  CellArray() : v_(static_cast<T*>(zeroed_pages(bytes))) {}
  T& operator()(int jloc, int iloc) { return v_[(iloc - 1) * dim + (jloc - 1)]; }
  const T& operator()(int jloc, int iloc) const { return v_[(iloc - 1) * dim + (jloc - 1)]; }
  // The 326 grid values of row iloc, column 1 first.
  std::span<T> row(int iloc) { return {&v_[(iloc - 1) * dim], std::size_t(ncol)}; }
  std::span<const T> row(int iloc) const { return {&v_[(iloc - 1) * dim], std::size_t(ncol)}; }
  // Back to all zero. The pages are handed back to the system, which gives
  // zeroed ones again where they are next used: a page of the array that the
  // run never uses (most rows past the grid's 165) is never brought in.
  void clear() { zero_pages(v_.get(), bytes); }

 private:
  static_assert(std::is_trivial_v<T>);
  static constexpr std::size_t bytes = sizeof(T) * dim * dim;
  struct Free {
    void operator()(T* p) const { free_zeroed_pages(p, bytes); }
  };
  std::unique_ptr<T[], Free> v_;
};

using IntArray = CellArray<std::int32_t>;
using RealArray = CellArray<float>;

// node = (iloc - 1) * 326 + jloc, 1..53790, row by row from the north-west corner.
inline int node(int jloc, int iloc) { return (iloc - 1) * ncol + jloc; }
inline void node_cell(int node, int& jloc, int& iloc) {
  iloc = (node - 1) / ncol + 1;
  jloc = node - (iloc - 1) * ncol;
}

// How a coordinate becomes a column and a row.
enum class Placement {
  Truncate,     // jloc = trunc(a) + 1: a point just west or north of the grid lands in column or row 1
  AddOneFirst,  // jloc = trunc(a + 1): such a point gets column or row 0 and is outside
};

enum class Where { Inside, OffColumn, OffRow };

struct Located {
  int jloc;
  int iloc;
  Where where;  // the column test comes first, then the row test
};

// a = (x - 266023) / 5280 and b = (14964006 - y) / 5280 in 4-byte arithmetic.
Located locate(float x, float y, Placement rule);

// Miles between two points dx and dy feet apart, each step rounded to 4 bytes:
// dx², dy², their sum, its square root, over the cell side.
float distance_mi(float dx, float dy);

// Cell centre: x = (jloc - 0.5) * 5280 + 266023, y = (166 - iloc - 0.5) * 5280 + 14092806.
float centre_x(int jloc);
float centre_y(int iloc);

// The georeference of the grid in the plane coordinates (feet), as raster
// formats keep it: x = g[0] + column edge * g[1], y = g[3] + row edge * g[5],
// edges counted from 0 at the north-west corner.
inline constexpr double geotransform[6] = {x_west, cell_side, 0.0, y_north, 0.0, -cell_side};

inline bool active(const IntArray& ibound, int jloc, int iloc) { return ibound(jloc, iloc) != 0; }

}  // namespace grid

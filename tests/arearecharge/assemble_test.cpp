/*
 * Checks how returns are spread over the cells of an area in proportion to acres, and how acreage
 * is mapped for areas with returns in a year. Small cases with two cells fix the arithmetic; a
 * randomized case then compares recharge() bit for bit with dense(), a plain calculation over full
 * grids. In each case prepare() turns the settings into the form that recharge() and yeararea()
 * take, so it is called after the areas and active cells are set.
 */
#include "assemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model.h"

namespace rgen {
namespace {

// Rows and columns count from 1, cell indices from 0 along the rows.
std::uint32_t cellof(int row, int col) { return static_cast<std::uint32_t>((row - 1) * ncol + (col - 1)); }

settings tworun() {
  settings run;
  run.areas.resize(1);
  run.areas[0].name.assign(1, 'A');
  run.areas[0].cell = {cellof(10, 10), cellof(10, 11)};
  run.areas[0].acres = {30.0, 10.0};
  run.retaf.clear(1);
  run.returns = true;
  run.retaf.at(1990, 5, 0) = 8.0;
  return run;
}

TEST(Recharge, SpreadsByAcresOverActiveCells) {
  settings run = tworun();
  std::vector<double> rech(ncell);
  recharge(run, prepare(run), 1990, 5, rech);
  // The area has 30 + 10 = 40 acres, so a return of 8 splits into 8 x 30 / 40 = 6 and 8 x 10 / 40
  // = 2.
  EXPECT_EQ(rech[cellof(10, 10)], 6.0);
  EXPECT_EQ(rech[cellof(10, 11)], 2.0);

  // The share of an inactive cell is lost, not spread over the active one.
  run.ibound[cellof(10, 11)] = 0;
  // The vector still holds 6 and 2 from the call before, so this also shows that an inactive cell
  // is set back to 0.
  recharge(run, prepare(run), 1990, 5, rech);
  EXPECT_EQ(rech[cellof(10, 10)], 6.0);
  EXPECT_EQ(rech[cellof(10, 11)], 0.0);
}

TEST(Yeararea, CountsAreasWithAnyReturnInTheYear) {
  settings run = tworun();
  std::vector<double> grid(ncell);
  yeararea(run, prepare(run), 1990, grid);
  EXPECT_EQ(grid[cellof(10, 10)], 30.0);
  yeararea(run, prepare(run), 1991, grid);
  EXPECT_EQ(grid[cellof(10, 10)], 0.0);
  // Returns that cancel over the year leave the area out.
  run.retaf.at(1990, 7, 0) = -8.0;
  yeararea(run, prepare(run), 1990, grid);
  EXPECT_EQ(grid[cellof(10, 10)], 0.0);
}

// The cell-by-cell rule, with every area's full grid.
std::vector<double> dense(const settings& run, int year, int month) {
  std::size_t n = run.areas.size();
  std::vector<std::vector<double>> acres(n, std::vector<double>(ncell, 0.0));
  std::vector<double> total(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < run.areas[k].cell.size(); ++j) acres[k][run.areas[k].cell[j]] = run.areas[k].acres[j];
    // The total includes inactive cells, which is why their share is lost. Adding in cell order
    // matters, as another order can round differently and change the last bits.
    for (int c = 0; c < ncell; ++c) total[k] += acres[k][c];
  }
  std::vector<double> rech(ncell, 0.0);
  for (int c = 0; c < ncell; ++c) {
    if (run.ibound[c] == 0) continue;
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k)
      if (total[k] != 0.0) s += (acres[k][c] / total[k]) * run.retaf.at(year, month, k);
    rech[c] = s;
  }
  return rech;
}

bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Comparing bytes tells 0.0 from -0.0, which == would not; NaNs were matched above whatever
  // their bits.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Recharge, VisitingCoveredCellsGivesTheSameBitsAsEveryCell) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> cell(0, ncell - 1), kind(0, 19);
  std::uniform_real_distribution<double> val(-50.0, 400.0);
  for (int trial = 0; trial < 12; ++trial) {
    settings run;
    int n = 6;
    run.areas.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      std::vector<double> g(ncell, 0.0);
      for (int i = 0; i < 300; ++i) g[static_cast<std::size_t>(cell(rng))] = val(rng);
      // Overlapping areas, negative acres, and now and then a special value.
      if (trial >= 4 && k == trial % n) {
        int kd = kind(rng) % 4;
        g[static_cast<std::size_t>(cell(rng))] = kd == 0 ? nan : kd == 1 ? inf : kd == 2 ? -inf : 1e308;
      }
      // Walking the grid in order lists a cell once and ascending, even if it was drawn several
      // times.
      for (int c = 0; c < ncell; ++c)
        if (g[static_cast<std::size_t>(c)] != 0.0 || std::isnan(g[static_cast<std::size_t>(c)])) {
          run.areas[static_cast<std::size_t>(k)].cell.push_back(static_cast<std::uint32_t>(c));
          run.areas[static_cast<std::size_t>(k)].acres.push_back(g[static_cast<std::size_t>(c)]);
        }
    }
    // An area whose acres cancel to a total of 0, and an empty one.
    run.areas.push_back({"Z", {cellof(1, 1), cellof(1, 2)}, {5.0, -5.0}});
    // Both of these areas have a total of 0, where dividing would give NaN; dense() leaves them
    // out.
    run.areas.push_back({"E", {}, {}});
    for (int c = 0; c < ncell; c += 7) run.ibound[static_cast<std::size_t>(c)] = 0;
    // The table is sized by the number of areas, so this must follow the last push_back.
    run.retaf.clear(run.areas.size());
    for (std::size_t k = 0; k < run.areas.size(); ++k) {
      run.retaf.at(2000, 1, k) = val(rng);
      // A zero return does not make an area harmless: with infinite acres its share is inf / inf =
      // NaN, and NaN times 0 stays NaN.
      run.retaf.at(2000, 2, k) = k % 2 ? 0.0 : -0.0;
      // An infinite return reaches cells that area 1 does not cover, since a share of 0 times inf
      // is NaN, so recharge() cannot look at covered cells alone here.
      run.retaf.at(2000, 3, k) = k == 1 ? inf : val(rng);
    }
    std::vector<spread> areas = prepare(run);
    std::vector<double> rech(ncell);
    for (int m = 1; m <= 3; ++m) {
      recharge(run, areas, 2000, m, rech);
      std::vector<double> want = dense(run, 2000, m);
      int bad = 0;
      for (int c = 0; c < ncell; ++c) bad += !same(rech[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)]);
      EXPECT_EQ(bad, 0) << "trial " << trial << " month " << m;
    }
  }
}

}  // namespace
}  // namespace rgen

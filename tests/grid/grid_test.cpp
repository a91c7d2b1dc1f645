#include <gtest/gtest.h>

#include <utility>

#include "grid/grid.h"

using grid::Placement;
using grid::Where;

namespace {

struct LocateCase {
  float x, y;
  Placement rule;
  int jloc, iloc;
  Where where;
};

// Truncate drops the fraction before adding one, so a point less than a cell west or north of the
// grid still gets column or row 1: x 266022 gives -0.0002, then 0, then 1. AddOneFirst adds before
// dropping: x 265923 gives 0.98, then 0.
TEST(Locate, EdgesUnderBothRules) {
  const LocateCase cases[] = {
      {266023.0f, 14500000.0f, Placement::Truncate, 1, 88, Where::Inside},
      {266023.0f + 5280.0f, 14500000.0f, Placement::Truncate, 2, 88, Where::Inside},
      {266022.0f, 14500000.0f, Placement::Truncate, 1, 88, Where::Inside},  // just west: column 1
      {266023.0f - 5280.0f, 14500000.0f, Placement::Truncate, 0, 88, Where::OffColumn},
      {0.0f, 0.0f, Placement::Truncate, -49, 2785, Where::OffColumn},
      {500000.0f, 14964006.0f, Placement::Truncate, 45, 1, Where::Inside},
      {500000.0f, 14092807.0f, Placement::Truncate, 45, 165, Where::Inside},
      {500000.0f, 14092806.0f, Placement::Truncate, 45, 166, Where::OffRow},
      {500000.0f, 14964106.0f, Placement::Truncate, 45, 1, Where::Inside},  // just north: row 1
      {265923.0f, 14500000.0f, Placement::AddOneFirst, 0, 88, Where::OffColumn},
      {500000.0f, 14964106.0f, Placement::AddOneFirst, 45, 0, Where::OffRow},
      {266023.0f - 5280.0f, 14500000.0f, Placement::AddOneFirst, 0, 88, Where::OffColumn},
      {0.0f, 0.0f, Placement::AddOneFirst, -49, 2835, Where::OffColumn},
      {266023.0f, 14964006.0f, Placement::AddOneFirst, 1, 1, Where::Inside},
      {1987302.0f, 14092807.0f, Placement::Truncate, 326, 165, Where::Inside},
      {1987303.0f, 14500000.0f, Placement::Truncate, 327, 88, Where::OffColumn},
  };
  for (const auto& c : cases) {
    auto p = grid::locate(c.x, c.y, c.rule);
    EXPECT_EQ(p.jloc, c.jloc) << c.x << "," << c.y;
    // The row listed in an OffColumn case is not compared.
    if (c.where != Where::OffColumn) {
      EXPECT_EQ(p.iloc, c.iloc) << c.x << "," << c.y;
    }
    EXPECT_EQ(p.where, c.where) << c.x << "," << c.y;
  }
}

TEST(Locate, NotANumberIsOffTheGrid) {
  auto p = grid::locate(__builtin_nanf(""), 14500000.0f, Placement::Truncate);
  EXPECT_EQ(p.where, Where::OffColumn);
}

// Numbers run along a row first, so (1, 2) is 326 + 1 = 327 and the last node is 326 * 165 =
// 53790.
TEST(Node, BothWays) {
  EXPECT_EQ(grid::node(326, 1), 326);
  EXPECT_EQ(grid::node(1, 2), 327);
  EXPECT_EQ(grid::node(326, 165), 53790);
  int j, i;
  grid::node_cell(327, j, i);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(i, 2);
  grid::node_cell(53790, j, i);
  EXPECT_EQ(j, 326);
  EXPECT_EQ(i, 165);
}

// A cleared array reads zero everywhere, in the grid and past it, and takes
// values again afterwards; a second array is zero from the start.
TEST(CellArray, ZeroFreshAndAfterClear) {
  grid::RealArray a;
  grid::IntArray b;
  const int cells[][2] = {{1, 1}, {326, 165}, {200, 80}, {400, 400}, {327, 166}};
  for (const auto& c : cells) {
    EXPECT_EQ(a(c[0], c[1]), 0.0f);
    EXPECT_EQ(b(c[0], c[1]), 0);
    a(c[0], c[1]) = 1.5f;
    b(c[0], c[1]) = -7;
  }
  a.clear();
  for (const auto& c : cells) {
    EXPECT_EQ(a(c[0], c[1]), 0.0f);
    EXPECT_EQ(b(c[0], c[1]), -7);  // the other array keeps its values
  }
  a(326, 165) = 2.5f;
  EXPECT_EQ(a(326, 165), 2.5f);
  EXPECT_EQ(a.row(165)[325], 2.5f);
  grid::RealArray moved = std::move(a);
  EXPECT_EQ(moved(326, 165), 2.5f);
}

// A centre lies half a cell, 2640, in from the edge: 266023 + 2640 = 268663.
TEST(CellCentre, FirstAndLastCells) {
  EXPECT_EQ(grid::centre_x(1), 268663.0f);
  EXPECT_EQ(grid::centre_y(1), 14961366.0f);
  EXPECT_EQ(grid::centre_y(165), 14095446.0f);
}

}  // namespace

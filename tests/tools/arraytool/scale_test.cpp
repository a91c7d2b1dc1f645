// The colour scales, the pixel layout and the names of the array files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runs/kinds.h"
#include "pictures/layout.h"
#include "pictures/scale.h"
#include "arrays/stats.h"

namespace arraytool {
namespace {

// Every cell starts as an ordinary zero, and the k-th value, counted from 0, goes to index k * 97.
// So {5, 900} puts 5 at index 0 and 900 at index 97. A test that addresses a cell by index relies
// on this stride.
grid::ArrayFile array_of(std::initializer_list<double> values) {
  grid::ArrayFile a;
  a.value.assign(std::size_t(grid::nnode), 0.0);
  a.mark.assign(std::size_t(grid::nnode), grid::CellMark::Value);
  std::size_t k = 0;
  for (double v : values) a.value[k++ * 97] = v;
  return a;
}

// The zeros that fill the rest of the array don't set the low end of a log scale. 49.9 / 0.5 is
// 99.8, just under two decades, so that scale stays linear and starts at 0; 500 / 0.5 is 1000, so
// that one is logarithmic from the smallest nonzero value. One negative value makes the scale
// diverging, with both ends at the larger magnitude: -7 and 3 give -7 to 7. All zeros still get a
// range of some width, 0 to 1.
TEST(Scale, ChosenFromTheValues) {
  struct Case {
    const char* what;
    grid::ArrayFile a;
    ScaleKind kind;
    double lo, hi;
  } cases[] = {
      {"all zero", array_of({}), ScaleKind::Linear, 0, 1},
      {"within two decades", array_of({0.5, 20, 49.9}), ScaleKind::Linear, 0, 49.9},
      {"three decades", array_of({0.5, 20, 500}), ScaleKind::Log, 0.5, 500},
      {"a negative value", array_of({-7, 3}), ScaleKind::Diverging, -7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty mask leaves no cell out.
    const Scale s = value_scale(c.a, {});
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_DOUBLE_EQ(s.lo, c.lo);
    EXPECT_DOUBLE_EQ(s.hi, c.hi);
  }
}

TEST(Scale, InactiveCellsDoNotStretchTheScale) {
  grid::ArrayFile a = array_of({5, 900});
  std::vector<bool> active(std::size_t(grid::nnode), true);
  // Index 97 is where array_of puts its second value.
  active[97] = false;  // the 900
  EXPECT_DOUBLE_EQ(value_scale(a, active).hi, 5);
}

TEST(Scale, EndsColoursAndTicks) {
  Scale lin{ScaleKind::Linear, 0, 50};
  EXPECT_EQ(lin.colour(50), (Rgb{253, 231, 37}));  // top of the sequential scale
  EXPECT_EQ(lin.colour(1e-9), (Rgb{68, 1, 84}));
  EXPECT_EQ(lin.ticks(), (std::vector<double>{0, 10, 20, 30, 40, 50}));

  Scale log{ScaleKind::Log, 0.5, 2000};
  EXPECT_EQ(log.colour(2000), log.top());
  // The middle of a log scale is the geometric mean of its ends: sqrt(0.5 * 2000) is about 31.6,
  // not 1000.25.
  EXPECT_DOUBLE_EQ(log.position(std::sqrt(0.5 * 2000)), 0.5);
  // Only the powers of ten within the range are ticks; the ends 0.5 and 2000 are not.
  EXPECT_EQ(log.ticks(), (std::vector<double>{1, 10, 100, 1000}));

  Scale div{ScaleKind::Diverging, -4, 4};
  EXPECT_EQ(div.colour(4), (Rgb{103, 0, 31}));
  EXPECT_EQ(div.colour(-4), (Rgb{5, 48, 97}));
  // Position 0.5 of -4 to 4 is the value 0. The 1e-6 below lies at 0.500000125, so rounding
  // positions to a coarse table would lose it.
  EXPECT_EQ(div.colour_at(0.5), zero_colour);
  EXPECT_NE(div.colour(1e-6), zero_colour);  // the least difference still shows

  // The mark is decided before the mask, so asterisks show even in an inactive cell. Zero has its
  // own colour on all three scales, including the log one, where it has no position.
  for (const Scale& s : {lin, log, div}) {
    EXPECT_EQ(cell_colour(s, 0, grid::CellMark::Value, true), zero_colour);
    EXPECT_EQ(cell_colour(s, 3, grid::CellMark::Value, false), inactive_colour);
    EXPECT_EQ(cell_colour(s, 0, grid::CellMark::Asterisks, true), asterisk_colour);
    EXPECT_EQ(cell_colour(s, 0, grid::CellMark::Asterisks, false), asterisk_colour);
  }
}

TEST(Layout, RowOneAtTheTopColumnOneAtTheLeft) {
  for (int cell : {1, 4, 7}) {
    const Layout l = picture_layout(cell);
    EXPECT_EQ(l.map_w, 326 * cell);
    EXPECT_EQ(l.map_h, 165 * cell);
    // cell_pixel takes the column before the row and gives the cell's top left pixel, so at 4
    // pixels a cell column 326 starts 1300 right of the map's edge.
    const Pixel nw = cell_pixel(l, 1, 1), ne = cell_pixel(l, 326, 1), sw = cell_pixel(l, 1, 165);
    EXPECT_EQ(nw.x, l.map_x);
    EXPECT_EQ(nw.y, l.map_y);
    EXPECT_EQ(ne.x, l.map_x + 325 * cell);
    EXPECT_EQ(ne.y, l.map_y);
    EXPECT_EQ(sw.y, l.map_y + 164 * cell);
    // Everything inside the picture, the legend right of the map.
    EXPECT_LE(l.map_x + l.map_w, l.bar_x);
    EXPECT_LE(l.label_x + 100, l.width);
    EXPECT_LE(l.key_y + 4 * l.key_row, l.height);  // up to four keys: 0, outside, asterisks, rings
    EXPECT_LE(l.map_y + l.map_h, l.height);
  }
}

TEST(Kinds, NamesOfTheArrayFiles) {
  struct Case {
    const char* name;
    const char* title;
    const char* unit;
    // 0 for a file of the whole year.
    int month;
    bool plot;
  } cases[] = {
      {"2010.05.pmp", "May 2010 groundwater pumping", "acre-feet", 5, false},
      {"2010.10.rcg", "October 2010 groundwater return-flow recharge", "acre-feet", 10, false},
      {"2010.07.rcs", "July 2010 surface-water return-flow recharge", "acre-feet", 7, false},
      {"2010.agw", "2010 irrigated acres (groundwater)", "acres", 0, false},
      {"2010.asw", "2010 irrigated acres (surface water)", "acres", 0, false},
      {"2010.mi", "2010 municipal and industrial pumping", "acre-feet", 0, false},
      {"2006.12.rch", "December 2006 area-return recharge (.rch)", "acre-feet", 12, false},
      {"2006.are", "2006 area acreage (.are)", "acres", 0, false},
      {"pumpgrid2010.dat", "2010 groundwater pumping, plot file", "acre-feet", 0, true},
      {"2010migrid.dat", "2010 municipal and industrial pumping, plot file", "acre-feet", 0, true},
      {"swacresgrid2010.dat", "2010 irrigated acres (surface water), plot file", "acres", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto k = kind_of(c.name);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->title(), c.title);
    EXPECT_EQ(k->unit, c.unit);
    EXPECT_EQ(k->month, c.month);
    EXPECT_EQ(k->plot, c.plot);
  }
  // A valid name with more after it, or a month past 12, is refused too.
  for (const char* other : {"output2010.dat", "check2010.out", "authacres2010.out", "2010.13.pmp", "2010.05.pmp.png"})
    EXPECT_FALSE(kind_of(other).has_value()) << other;
}

TEST(Numbers, DifferencesToTheDigitsTheValuesCarry) {
  EXPECT_EQ(show_difference(12.5, 12.5, 1), "+12.5");
  EXPECT_EQ(show_difference(-0.1, 1897.3, 1), "-0.1");
  // With -1 the decimals follow the value given second: five here, which hides the rounding noise
  // of the subtraction.
  EXPECT_EQ(show_difference(1168.5699 - 1168.56995, 1168.56995, -1), "-0.00005");
  EXPECT_EQ(show_number(-0.0, 1), "0.0");
}

// A sum beyond the largest double is an infinity of its sign and shown as
// overflow (the sum of a picture's title, of totals and of compare); one that
// passes it and comes back is the sum.
TEST(Numbers, SumsBeyondTheLargestDouble) {
  struct Case {
    std::vector<double> values;
    double sum;
  };
  const double big = 1.7e308, inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{big, big}, inf},
      {{-big, -big, 1}, -inf},
      {{big, big, -big}, big},
      {{inf, -inf}, inf},  // cells of a year's total beyond it either way
      {{0.1, 0.2, 0.3}, 0.6},
  };
  for (const Case& c : cases) {
    Sum s;
    for (double v : c.values) s.add(v);
    // Compared exactly: adding plain doubles would give 0.6000000000000001 for the last case, NaN
    // for the two infinities, and an infinity that never comes back for {big, big, -big}.
    EXPECT_EQ(s.value(), c.sum) << c.values.size();
  }
  EXPECT_EQ(show_sum(inf, 1), "overflow");
  EXPECT_EQ(show_sum(-inf, -1, true), "overflow");
  EXPECT_EQ(show_difference(inf, big, -1), "overflow");
}

}  // namespace
}  // namespace arraytool

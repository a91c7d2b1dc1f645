#include "output.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model.h"
#include "workdir.h"

namespace rgen {
namespace {

std::string text(double v) {
  char b[32];
  return std::string(b, valuetext(v, b));
}

TEST(Valuetext, PointAndExponentFixUps) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {12.5, "  12.5"},
      {100.0, "  100."},
      {1.0e10, "  1.E+10"},
      {0.00001, "  1.E-05"},
      {0.0, "  0."},
      {-0.0, "  0."},
      {-3.25, " -3.25"},
      {0.0001, "  0.0001"},
      {123456789.0, "  123456789."},
      {1234567890.0, "  1.23456789E+09"},
      {-1.01237018, " -1.01237018"},
      {0.1 + 0.2, "  0.3"},
      {1.0 / 3.0, "  0.333333333"},
      {2.5e-300, "  2.5E-300"},
      {std::numeric_limits<double>::infinity(), "  INF."},
      {-std::numeric_limits<double>::infinity(), " -INF."},
      {std::numeric_limits<double>::quiet_NaN(), "  NAN."},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.v), c.want) << c.v;
}

// The print conversion of the magnitude, with the point put in.
std::string printed(double m) {
  char want[40];
  std::snprintf(want, sizeof want, "%.9G", m);
  std::string w = want;
  if (w.find('.') == std::string::npos) {
    std::size_t e = w.find('E');
    w = e == std::string::npos ? w.append(".") : w.substr(0, e).append(".").append(w.substr(e));
  }
  return w;
}

TEST(Valuetext, MagnitudeIsTheNineDigitPrintConversion) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> exp(-12, 14);
  // Boundaries of the fixed and exponent forms, carries to the next power of
  // ten, exact halfway cases (ties go to the even digit), the extremes.
  std::vector<double> values = {9.9999999949999, 9.999999995,  0.000099999999951, 0.0000999999999,
                                999999999.5,     999999999.49, 99999999.95,       1e-5,
                                1e9,             1234567.125,  1234567.375,       12345678.25,
                                12345678.75,     0.0001220703125, 5e-324,         1.7976931348623157e308,
                                0.5,             2.0};
  for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(static_cast<double>(rng() % 2000000000), -static_cast<int>(rng() % 40)));
  for (int i = 0; i < 20000; ++i) values.push_back(mant(rng) * std::pow(10.0, exp(rng)));
  for (int i = 0; i < 100000; ++i) {
    double v = std::bit_cast<double>(rng() & 0x7fefffffffffffffULL);  // finite, positive
    values.push_back(v);
  }
  for (double v : values) {
    if (v == 0.0) continue;
    ASSERT_EQ(text(v).substr(2), printed(v)) << v;
    ASSERT_EQ(text(-v).substr(2), printed(v)) << v;
  }
}

TEST(Arrayname, YearMonthAndSteadyNames) {
  EXPECT_EQ(arrayname("out", 1996, 9, "rch"), "out/1996.09.rch");
  EXPECT_EQ(arrayname("out   ", 2050, 12, "rch     "), "out/2050.12.rch");
  EXPECT_EQ(arrayname("out", 1940, -1, "are"), "out/1940.are");
  EXPECT_EQ(arrayname("a dir  ", 1940, 1, "x y  "), "a dir/1940.01.x y");
  EXPECT_EQ(arrayname("out", 0, 5, "rch"), "out/steady.rch");
  EXPECT_EQ(arrayname("out", 5, 1, "rch"), "out/   5.01.rch");
  EXPECT_EQ(arrayname("out", 12345, -1, "are"), "out/****.are");
  EXPECT_EQ(arrayname("out", 1996, 3, ""), "out/1996.03.");
}

TEST(Textlayout, RowsOfUnder80Columns) {
  std::vector<double> g(ncell, 0.0);
  std::string out(textcapacity, '\0');
  out.resize(textlayout(g.data(), out.data()));
  // A row of zeros: 17 lines of 19 values and one of 3.
  std::string zeros19;
  for (int i = 0; i < 19; ++i) zeros19 += "  0.";
  std::string row;
  for (int i = 0; i < 17; ++i) row += zeros19 + "\n";
  row += "  0.  0.  0.\n";
  ASSERT_EQ(out.size(), row.size() * 165);
  EXPECT_EQ(out.substr(0, row.size()), row);

  // 76 + 6 would reach 82, so " -12.5" starts the second line, which then
  // takes 18 zeros (78 columns).
  g[19] = -12.5;
  out.resize(textcapacity);
  out.resize(textlayout(g.data(), out.data()));
  std::string line2 = " -12.5";
  for (int i = 0; i < 18; ++i) line2 += "  0.";
  EXPECT_EQ(out.substr(0, zeros19.size() + 1 + line2.size() + 1), zeros19 + "\n" + line2 + "\n");
}

// The text layout as its rule reads, one cell at a time: each value's text
// goes on the line unless the line holds something and would reach 80
// columns, and every row ends its line.
std::string layout_cell_by_cell(const std::vector<double>& g) {
  std::string out;
  for (int r = 0; r < nrow; ++r) {
    std::size_t len = 0;
    for (int c = 0; c < ncol; ++c) {
      const std::string t = text(g[static_cast<std::size_t>(r) * ncol + c]);
      if (len > 0 && len + t.size() >= 80) {
        out += '\n';
        len = 0;
      }
      out += t;
      len += t.size();
    }
    out += '\n';
  }
  return out;
}

// A grid where a share of the cells holds values of every width (fixed and
// exponent forms, signs, -0.0 as a zero) and the rest are zeros, in runs of
// every length, rows of all zeros among them.
std::vector<double> sparse_grid(double share, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double kinds[] = {640.0, -12.5, 1.0 / 3.0, 123456789.0, 2.5e-300, 0.00001234, 1e15, -0.0, 7.0};
  std::vector<double> g(ncell, 0.0);
  for (int r = 0; r < nrow; ++r) {
    if (r % 7 == 3) continue;  // a row of zeros
    for (int c = 0; c < ncol; ++c)
      if (u(rng) < share) g[static_cast<std::size_t>(r) * ncol + c] = kinds[rng() % std::size(kinds)] * (1.0 + u(rng));
  }
  return g;
}

TEST(Textlayout, AgreesWithTheCellByCellRuleOnSparseAndDenseGrids) {
  for (const double share : {0.0, 0.002, 0.05, 0.3, 0.9, 1.0}) {
    const std::vector<double> g = sparse_grid(share, 35);
    std::string out(textcapacity, '\0');
    out.resize(textlayout(g.data(), out.data()));
    ASSERT_EQ(out, layout_cell_by_cell(g)) << "share " << share;
  }
}

// Arrays written one after another through the helper thread, heavy in the
// north, then in the south, then in the north again, so that the row where
// the two threads' parts meet moves far both ways: every file is the whole
// grid's text layout.
TEST(Arraywriter, TextFilesAreTheWholeLayoutWhereverThePartsMeet) {
  rgentest::workdir dir;
  std::vector<std::vector<double>> grids;
  for (int k = 0; k < 60; ++k) {
    std::vector<double> g = sparse_grid(0.6, 100 + k);
    const bool north_heavy = k < 20 || k >= 40;
    for (int r = 0; r < nrow; ++r)
      if ((r < nrow / 4) != north_heavy)
        std::fill_n(g.begin() + static_cast<std::ptrdiff_t>(r) * ncol, ncol, r == nrow - 1 ? 1.0 : 0.0);
    grids.push_back(std::move(g));
  }
  arraywriter w;
  for (int k = 0; k < 60; ++k)
    ASSERT_FALSE(w.storemonth(grids[k].data(), 1950 + k, 1, dir.path(), "rch", false).has_value());
  ASSERT_FALSE(w.finish().has_value());
  for (int k = 0; k < 60; ++k) {
    std::string want(textcapacity, '\0');
    want.resize(textlayout(grids[k].data(), want.data()));
    EXPECT_EQ(dir.read(arrayname(dir.path(), 1950 + k, 1, "rch").substr(dir.path().size() + 1)), want) << k;
  }
}

TEST(Binlayout, OneRecordOf430336Bytes) {
  std::vector<double> g(ncell, 0.0);
  g[0] = 1.5;
  g[ncell - 1] = -2.0;
  std::string out(binsize, '\0');
  out.resize(binlayout(g.data(), out.data()));
  ASSERT_EQ(out.size(), 430336u);
  const unsigned char head[8] = {0xf0, 0x90, 0x06, 0, 0, 0, 0, 0};  // 430320
  EXPECT_EQ(std::memcmp(out.data(), head, 8), 0);
  EXPECT_EQ(std::memcmp(out.data() + 430328, head, 8), 0);
  double first = 0, last = 0;
  std::memcpy(&first, out.data() + 8, 8);
  std::memcpy(&last, out.data() + 8 + 8 * (ncell - 1), 8);
  EXPECT_EQ(first, 1.5);
  EXPECT_EQ(last, -2.0);
}

}  // namespace
}  // namespace rgen

#include "number_reference.h"

namespace rgen {
namespace {

// Every power of ten and every carry and half-way point at 9 significant
// digits over the whole exponent range, with 64 neighbouring 8-byte values on
// either side: the text of each value as the C library writes it.
TEST(Valuetext, AgreesWithTheLibraryConversionAtEveryNineDigitBoundary) {
  const std::vector<double> values = numref::boundary_doubles();
  ASSERT_GT(values.size(), 400000u);
  for (const double v : values) {
    char want[48];
    numref::rgen_value_text(v, want);
    ASSERT_EQ(text(v), want) << v;
  }
}

}  // namespace
}  // namespace rgen

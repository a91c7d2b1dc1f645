#include "output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model.h"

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

TEST(Valuetext, MagnitudeIsTheNineDigitPrintConversion) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> exp(-12, 14);
  for (int i = 0; i < 5000; ++i) {
    double v = mant(rng) * std::pow(10.0, exp(rng));
    char want[40];
    std::snprintf(want, sizeof want, "%.9G", v);
    std::string t = text(v).substr(2);
    std::string w = want;
    if (w.find('.') == std::string::npos) {
      std::size_t e = w.find('E');
      if (e == std::string::npos)
        w += '.';
      else
        w = w.substr(0, e).append(".").append(w.substr(e));
    }
    EXPECT_EQ(t, w);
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
  std::string out;
  textlayout(g.data(), out);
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
  textlayout(g.data(), out);
  std::string line2 = " -12.5";
  for (int i = 0; i < 18; ++i) line2 += "  0.";
  EXPECT_EQ(out.substr(0, zeros19.size() + 1 + line2.size() + 1), zeros19 + "\n" + line2 + "\n");
}

TEST(Binlayout, OneRecordOf430336Bytes) {
  std::vector<double> g(ncell, 0.0);
  g[0] = 1.5;
  g[ncell - 1] = -2.0;
  std::string out;
  binlayout(g.data(), out);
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

#include "listread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rgen {
namespace {

struct Case {
  const char* text;
  std::size_t n;
  int status;
  std::vector<double> want;  // the items after the read, starting from 7, 8, 9, ...
};

TEST(Listread, FreeFormRules) {
  const Case cases[] = {
      {"1,,3\n", 3, 0, {1, 8, 3}},
      {"3*2.5\n", 3, 0, {2.5, 2.5, 2.5}},
      {"2*\n", 2, 0, {7, 8}},
      {"1 2 / 9 9\n", 4, 0, {1, 2, 9, 10}},
      {",5\n", 2, 0, {7, 5}},                 // a comma first: the first item is null
      {"  ,5\n", 2, 0, {7, 5}},
      {"1 , , 2\n", 3, 0, {1, 8, 2}},
      {"1;2\n", 2, 0, {1, 2}},
      {"1\t2\r\n", 2, 0, {1, 2}},
      {"\n   \n1 2\n", 2, 0, {1, 2}},        // blank lines before the data
      {"1 2\n3 4\n", 3, 0, {1, 2, 3}},       // spans lines
      {"1 2", 2, 0, {1, 2}},                 // no line feed at the end
      {"1.5+3 2D1 1q1\n", 3, 0, {1500, 20, 10}},
      {"5*1\n", 2, 0, {1, 1}},               // a repeat larger than the rest
      {"2*,3\n", 3, 0, {7, 8, 3}},
      {"1/\n", 3, 0, {1, 8, 9}},
      {"1 2\n", 3, -1, {1, 2, 9}},           // ends before the last item
      {"", 1, -1, {7}},
      {"1 12a 3\n", 3, 2, {1, 8, 9}},
      {"1 1.5.5\n", 2, 2, {1, 8}},
      {"0*5\n", 1, 1, {7}},
      {"x*5\n", 1, 1, {7}},
      {"200000001*5\n", 1, 1, {7}},
      {"'5'\n", 1, 1, {7}},
  };
  for (const Case& c : cases) {
    std::vector<double> items(c.n);
    for (std::size_t i = 0; i < c.n; ++i) items[i] = 7.0 + static_cast<double>(i);
    listread in(c.text);
    EXPECT_EQ(in.read(items.data(), c.n), c.status) << c.text;
    EXPECT_EQ(items, c.want) << c.text;
  }
}

TEST(Listread, NextStatementStartsOnTheNextLine) {
  listread in("1 2 3\n4 5 / 6\n7\n");
  double a[2] = {0, 0};
  ASSERT_EQ(in.read(a, 2), 0);  // the 3 is passed over
  ASSERT_EQ(in.read(a, 2), 0);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(in.read(a, 2), -1);  // the 6 after the slash is passed over; 7, then the end
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 5);
}

TEST(Listread, SkiplineTakesAnyFirstLine) {
  listread in("1 2 3\n4\n");
  ASSERT_TRUE(in.skipline());
  double a = 0;
  ASSERT_EQ(in.read(&a, 1), 0);
  EXPECT_EQ(a, 4);
  EXPECT_FALSE(listread("").skipline());
}

TEST(Listread, WordsForNonFiniteValues) {
  listread in("NaN -Infinity inf\n");
  double a[3];
  ASSERT_EQ(in.read(a, 3), 0);
  EXPECT_TRUE(std::isnan(a[0]));
  EXPECT_TRUE(std::isinf(a[1]) && a[1] < 0);
  EXPECT_TRUE(std::isinf(a[2]) && a[2] > 0);
}

}  // namespace
}  // namespace rgen

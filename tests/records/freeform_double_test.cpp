// Free-form reading into 8-byte reals, as the area-return builder reads its
// acreage rows: the same separators, null items, repeat counts and slash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "records/files.h"

namespace {

records::InputFile text(const std::string& content) {
  return records::InputFile(records::InputFile::Text{}, "rows", content);
}

struct Case {
  const char* text;
  std::size_t n;
  int status;  // 0, -1 at the end of the text, or the position of the unreadable item
  std::vector<double> want;  // the items after the read, starting from 7, 8, 9, ...
};

TEST(FreeFormDouble, Rules) {
  const Case cases[] = {
      {"1,,3\n", 3, 0, {1, 8, 3}},
      {"3*2.5\n", 3, 0, {2.5, 2.5, 2.5}},
      {"2*\n", 2, 0, {7, 8}},
      {"1 2 / 9 9\n", 4, 0, {1, 2, 9, 10}},
      {",5\n", 2, 0, {7, 5}},  // a comma first: the first item is null
      {"  ,5\n", 2, 0, {7, 5}},
      {"1 , , 2\n", 3, 0, {1, 8, 2}},
      {"1;2\n", 2, 0, {1, 2}},
      {"1\t2\r\n", 2, 0, {1, 2}},
      {"\n   \n1 2\n", 2, 0, {1, 2}},  // blank lines before the data
      {"1 2\n3 4\n", 3, 0, {1, 2, 3}},  // spans lines
      {"1 2", 2, 0, {1, 2}},            // no line feed at the end
      {"1.5+3 2D1 1q1\n", 3, 0, {1500, 20, 10}},
      {"5*1\n", 2, 0, {1, 1}},  // a repeat larger than the rest
      {"2*,3\n", 3, 0, {7, 8, 3}},
      {"1/\n", 3, 0, {1, 8, 9}},
      {"1 2\n", 3, -1, {1, 2, 9}},  // ends before the last item
      {"", 1, -1, {7}},
      {"1 12a 3\n", 3, 2, {1, 8, 9}},
      {"1 1.5.5\n", 2, 2, {1, 8}},
      {"0*5\n", 1, 1, {7}},
      {"x*5\n", 1, 1, {7}},
      {"200000001*5\n", 1, 1, {7}},
      {"'5'\n", 1, 1, {7}},
      {"0.1 14717729.32\n", 2, 0, {0.1, 14717729.32}},
  };
  for (const Case& c : cases) {
    std::vector<double> items(c.n);
    for (std::size_t i = 0; i < c.n; ++i) items[i] = 7.0 + static_cast<double>(i);
    auto in = text(c.text);
    auto st = in.read({std::span<double>(items)});
    if (c.status > 0) {
      EXPECT_GT(st.code, 0) << c.text;
      EXPECT_NE(st.reason.find("item " + std::to_string(c.status)), std::string::npos) << st.reason;
    } else {
      EXPECT_EQ(st.code, c.status) << c.text;
    }
    EXPECT_EQ(items, c.want) << c.text;
  }
}

TEST(FreeFormDouble, NextStatementStartsOnTheNextLine) {
  auto in = text("1 2 3\n4 5 / 6\n7\n");
  double a[2] = {0, 0};
  ASSERT_TRUE(in.read({std::span<double>(a)}).ok());  // the 3 is passed over
  ASSERT_TRUE(in.read({std::span<double>(a)}).ok());
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(a[1], 5);
  EXPECT_TRUE(in.read({std::span<double>(a)}).end());  // 6 after the slash is passed over; 7, then the end
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 5);
}

TEST(FreeFormDouble, WordsForNonFiniteValues) {
  auto in = text("NaN -Infinity inf\n");
  double a[3];
  ASSERT_TRUE(in.read({std::span<double>(a)}).ok());
  EXPECT_TRUE(std::isnan(a[0]));
  EXPECT_TRUE(std::isinf(a[1]) && a[1] < 0);
  EXPECT_TRUE(std::isinf(a[2]) && a[2] > 0);
}

TEST(FreeFormDouble, DecimalsReadAsTheNearestDouble) {
  std::uint64_t state = 99;
  std::vector<std::string> tokens;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::string digits = std::to_string(state >> 20);
    std::size_t point = digits.size() - (state >> 60) % digits.size();
    tokens.push_back(digits.substr(0, point) + "." + digits.substr(point));
  }
  std::string all;
  for (const auto& t : tokens) all += t + "\n";
  auto in = text(all);
  for (const auto& t : tokens) {
    double x = 0;
    ASSERT_TRUE(in.read({x}).ok()) << t;
    double want = std::strtod(t.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&x, &want, sizeof x), 0) << t;
  }
}

}  // namespace

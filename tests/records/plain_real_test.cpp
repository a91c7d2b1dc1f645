// The conversion of plainly written reals: the product by a power of ten
// against the exact division it stands for and against the C library's
// conversion of the text, on the decimals that are midpoints between two
// 4-byte reals, those nearest the midpoints, and a sample of all others.
// bench/plain_real_check runs the same over every mantissa below 2^24 and
// far more of the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "plain_cases.h"
#include "records/plain.h"

namespace {

// The decimal text of mant with frac digits after the point.
std::string text_of(std::uint64_t mant, int frac, bool neg) {
  std::string d = std::to_string(mant);
  const std::size_t f = std::size_t(frac);
  if (f > 0) {
    if (d.size() <= f) d = std::string(f + 1 - d.size(), '0') + d;
    d = d.substr(0, d.size() - f) + "." + d.substr(d.size() - f);
  }
  return (neg ? "-" : "") + d;
}

std::uint32_t bits_of(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Both ways give the same answer, and where they give a value it is the C
// library's for the text.
void expect_same(std::uint64_t mant, int frac, bool neg) {
  float a = 1.0f, b = 2.0f;
  const bool ka = records::plain_real(mant, frac, neg, a);
  const bool kb = records::plain_real_divided(mant, frac, neg, b);
  ASSERT_EQ(ka, kb) << text_of(mant, frac, neg);
  if (!ka) return;
  ASSERT_EQ(bits_of(a), bits_of(b)) << text_of(mant, frac, neg);
  const std::string t = text_of(mant, frac, neg);
  ASSERT_EQ(bits_of(a), bits_of(std::strtof(t.c_str(), nullptr))) << t;
}

TEST(PlainReal, MidpointsAndEdges) {
  const std::uint64_t two24 = std::uint64_t(1) << 24, two53 = std::uint64_t(1) << 53;
  struct Case {
    std::uint64_t mant;
    int frac;
  } cases[] = {
      {0, 0}, {0, 5}, {1, 0}, {1, 22}, {7, 10},
      {two24 + 1, 0},              // a midpoint written as an integer: to the even neighbour
      {two24 + 3, 0},              // and to the odd one's even neighbour above
      {(two24 + 1) * 5, 1},        // a midpoint with a decimal
      {(two24 + 3) * 25, 2},
      {1471772950, 2},             // a coordinate on a midpoint (ulp 1 from 2^23)
      {1471772951, 2}, {1471772949, 2},
      {two53 - 1, 0}, {two53 - 1, 22}, {two53 - 1, 9},
      {99999999999999999ull, 1},   // past 2^53: the text is converted instead
      {two53, 0}, {123, 23},
  };
  for (const Case& c : cases)
    for (bool neg : {false, true}) expect_same(c.mant, c.frac, neg);
}

TEST(PlainReal, NearestMidpointsOfSampledReals) {
  for (int frac = 0; frac <= 22; ++frac)
    plaincases::every_float(0x00800000u, 0x7f800000u, 1u << 18, [&](float f) {
      plaincases::around_midpoint(f, frac, 2, [&](std::uint64_t m) { expect_same(m, frac, false); });
    });
}

TEST(PlainReal, SampledMantissas) {
  for (int frac = 0; frac <= 22; ++frac) {
    for (std::uint64_t m = 0; m < (std::uint64_t(1) << 24); m += 997) expect_same(m, frac, false);
    for (std::uint64_t m = std::uint64_t(1) << 24; m < (std::uint64_t(1) << 53); m = m * 9 / 8 + 12345)
      for (std::uint64_t k = m; k < m + 20; ++k) expect_same(k, frac, true);
  }
}

}  // namespace

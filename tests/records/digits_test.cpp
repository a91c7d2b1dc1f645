// The digit layer on its own: rounding to n significant digits from any guess
// of the decimal exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "number_reference.h"
#include "records/digits.h"

namespace {

using records::Ties;
namespace digits = records::digits;

// The n digits and the exponent of a rounding to n significant digits, as the
// C library's exact, round-half-even conversion gives them.
std::string library_digits(double v, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", n - 1, v);
  std::string s(buf);
  const std::size_t e = s.find('e');
  std::string d = s.substr(0, 1) + (n > 1 ? s.substr(2, e - 2) : "");
  return d + "E" + std::to_string(std::atoi(s.c_str() + e + 1));
}

template <class Real>
std::string at_significant_from(Real v, int n, Ties ties, int guess) {
  const digits::Binary x = digits::decompose(v);
  int E = guess;
  const std::uint64_t q = digits::at_significant(x, n, ties, E);
  char d[32];
  std::snprintf(d, sizeof d, "%0*llu", n, static_cast<unsigned long long>(q));
  return std::string(d) + "E" + std::to_string(E);
}

// The 64 neighbours on each side of every power of ten, at every number of
// digits, from guesses up to three decades off either way: each gives the
// rounding of the exact value (9.9999999|7E-07 at 9 digits stays below 10^-6
// whatever the guess, though at 8 digits it carries).
TEST(AtSignificant, AnyGuessGivesTheRoundingOfTheExactValue) {
  for (int k = -44; k <= 38; ++k) {
    float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    for (int step = 0; step < 64; ++step) p = std::nextafter(p, 0.0f);
    for (int step = 0; step <= 128; ++step, p = std::nextafter(p, INFINITY)) {
      if (p == 0.0f || std::isinf(p)) continue;
      const int exact = int(std::floor(std::log10(double(p))));
      for (int n = 1; n <= 19; ++n) {
        const std::string want = library_digits(p, n);
        const std::string away = at_significant_from(p, n, Ties::AwayFromZero, exact);
        for (int guess = exact - 3; guess <= exact + 3; ++guess) {
          ASSERT_EQ(at_significant_from(p, n, Ties::ToEven, guess), want)
              << p << " n=" << n << " guess=" << guess;
          ASSERT_EQ(at_significant_from(p, n, Ties::AwayFromZero, guess), away)
              << p << " n=" << n << " guess=" << guess;
        }
      }
    }
  }
}

// One multiplication by the 63-bit power of ten against the exact digits, at
// every power of ten that brings a value between 2^23 and 2^34: the values
// where a writer goes wrong (exact ties among them), both tie rules.
TEST(AtDecimalsOfFloat, OneMultiplicationGivesTheRoundingOfTheExactValue) {
  int checked = 0;
  for (const float v : numref::boundary_floats()) {
    if (!std::isfinite(v) || v == 0.0f) continue;
    const digits::Binary x = digits::decompose(v);
    const int E = int(std::floor(std::log10(std::fabs(double(v)))));
    for (int p = 5 - E; p <= 11 - E; ++p) {
      if (p < records::pow10_normal_first || p > records::pow10_normal_last) continue;
      for (const Ties ties : {Ties::ToEven, Ties::AwayFromZero}) {
        const digits::u128 exact = digits::at_decimals(x, p, ties);
        if (exact <= (digits::u128(1) << 23) || exact >= (digits::u128(1) << 34) - 1) continue;
        ASSERT_EQ(digits::at_decimals_of_float(x, p, ties), std::uint64_t(exact)) << v << " p=" << p;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500000);
}

// The same for 8-byte reals over the range whose digits rgen works out itself.
TEST(AtSignificant, AnyGuessGivesTheRoundingOfTheExactValueOfAnEightByteReal) {
  for (int k = -5; k <= 9; ++k) {
    double p = std::stod("1e" + std::to_string(k));
    for (int step = 0; step < 64; ++step) p = std::nextafter(p, 0.0);
    for (int step = 0; step <= 128; ++step, p = std::nextafter(p, INFINITY)) {
      const int exact = int(std::floor(std::log10(p)));
      for (int n : {9, 15, 16, 17}) {
        for (int guess = exact - 2; guess <= exact + 2; ++guess)
          ASSERT_EQ(at_significant_from(p, n, Ties::ToEven, guess), library_digits(p, n))
              << p << " n=" << n << " guess=" << guess;
      }
    }
  }
}

}  // namespace

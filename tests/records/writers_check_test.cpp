// Every number writer of the programs against the same fields worked out from
// the C library's exact decimal conversion, on the values where writers go
// wrong: powers of ten, the half-way points at the written digits, the carries
// into the next decade, the largest value a field holds and the first it does
// not, each with its 64 neighbouring 4-byte values on either side.
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "number_reference.h"
#include "writers.h"
#include "records/edit.h"

namespace {

using numref::conventions;
using numref::f_fields;
using numref::i_widths;
using numref::Pair;

std::string on_blanks_f(float v, int w, int d, const records::Convention& c) {
  char buf[64];
  std::memset(buf, ' ', sizeof buf);
  records::edit_f_on_blanks(buf, v, w, d, c);
  return std::string(buf, std::size_t(w));
}

// The list-style real written twice over blanks: formed, then taken from the
// fields met before. The character after a 15-character field stays blank.
std::string on_blanks_list_real(float v, const records::Convention& c) {
  std::string first, again;
  for (std::string* s : {&first, &again}) {
    char buf[64];
    std::memset(buf, ' ', sizeof buf);
    records::list_real_on_blanks(buf, v, c);
    *s = std::string(buf, std::size_t(c.list_real_width) + 1);
  }
  EXPECT_EQ(first, again) << v;
  EXPECT_EQ(first.back(), ' ') << v;
  first.pop_back();
  return first;
}

// The writers against the fields from the C library's conversion, and (the
// fast way of the long run over every pattern) from the C++ library's.
TEST(NumberWriters, FieldsOfFourByteRealsAgreeWithTheExactConversionAtEveryBoundary) {
  const std::vector<float> values = numref::boundary_floats();
  ASSERT_GT(values.size(), 100000u);
  for (const auto conversion : {numref::Conversion::CLibrary, numref::Conversion::CxxLibrary}) {
  numref::use_conversion(conversion);
  for (const Pair& p : conventions) {
    for (const float v : values) {
      for (const auto& fd : f_fields) {
        const std::string want = numref::f_field(v, fd.w, fd.d, p.style);
        std::string got;
        records::edit_f(got, v, fd.w, fd.d, p.conv);
        ASSERT_EQ(got, want) << p.name << " F" << fd.w << "." << fd.d << " of " << v;
        ASSERT_EQ(on_blanks_f(v, fd.w, fd.d, p.conv), want) << p.name << " F" << fd.w << "." << fd.d;
      }
      const std::string want = numref::list_real_field(v, p.style);
      std::string got;
      records::list_real(got, v, p.conv);
      ASSERT_EQ(got, want) << p.name << " list-style real of " << v;
      ASSERT_EQ(on_blanks_list_real(v, p.conv), want) << p.name << " list-style real of " << v;
    }
  }
  }
  numref::use_conversion(numref::Conversion::CLibrary);
}

// F fields of every width from 1 to 18 and every count of decimals below it,
// beyond the programs' own: each width is written by a different layout (the
// short fields in one 64-bit word, up to 16 characters in a 128-bit one, the
// rest character by character), and each must give the exact field and leave
// every character outside the field as it was.
TEST(NumberWriters, FFieldsOfAnyWidthAndDecimalsAgreeWithTheExactConversion) {
  const std::vector<float> all = numref::boundary_floats();
  std::vector<float> values;
  for (std::size_t k = 0; k < all.size(); k += 13) values.push_back(all[k]);
  values.insert(values.end(), all.end() - 5, all.end());  // the infinities, NaN and both zeros
  for (const Pair& p : conventions) {
    for (const float v : values) {
      const bool finite = std::isfinite(v);
      const std::optional<numref::Decimal> x = finite ? std::optional<numref::Decimal>(v) : std::nullopt;
      for (int w = 1; w <= 18; ++w) {
        for (int d = 0; d < w && d <= 9; ++d) {
          char want[48];
          numref::f_field(v, x ? &*x : nullptr, w, d, p.style, want);
          char buf[64];
          std::memset(buf, ' ', sizeof buf);
          ASSERT_EQ(records::edit_f_on_blanks(buf + 24, v, w, d, p.conv), buf + 24 + w);
          ASSERT_EQ(std::string(buf + 24, std::size_t(w)), want) << p.name << " F" << w << "." << d << " of " << v;
          ASSERT_EQ(std::string(buf, 24) + std::string(buf + 24 + w, sizeof buf - 24 - std::size_t(w)),
                    std::string(sizeof buf - std::size_t(w), ' '))
              << p.name << " F" << w << "." << d << " of " << v << " wrote outside its field";
        }
      }
    }
  }
}

// The fields' own examples, so that the second way is known to read the rules
// as they are written.
TEST(NumberWriters, TheSecondWayWritesTheKnownFields) {
  const struct {
    float v;
    int w, d;
    const char* current;
    const char* earlier;
  } cases[] = {
      {0.25f, 6, 1, "   0.2", "   0.3"},      {0.35f, 6, 1, "   0.3", "   0.3"},
      {-0.04f, 6, 1, "  -0.0", "  -0.0"},     {12.25f, 6, 1, "  12.2", "  12.3"},
      {12345.6f, 6, 1, "******", "******"},   {1234.56f, 6, 1, "1234.6", "1234.6"},
      {0.4f, 12, 0, "          0.", "          0."},
      {1234566.5f, 12, 0, "    1234566.", "    1234567."},
      {std::numeric_limits<float>::infinity(), 6, 1, "   Inf", "  +Inf"},
      {-std::numeric_limits<float>::infinity(), 10, 2, " -Infinity", " -Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numref::f_field(c.v, c.w, c.d, numref::current_style), c.current) << c.v;
    EXPECT_EQ(numref::f_field(c.v, c.w, c.d, numref::earlier_style), c.earlier) << c.v;
  }
  const struct {
    float v;
    const char* current;
    const char* earlier;
  } lists[] = {
      {0.0f, "  0.00000000    ", "  0.0000000    "},  {-0.5f, "-0.500000000    ", "-0.50000000    "},
      {14092806.0f, "  14092806.0    ", "  14092806.    "}, {1.0e8f, "  100000000.    ", " 100000000.    "},
      {1.0e10f, "  1.00000000E+10", " 1.00000000E+10"}, {0.05f, "  5.00000007E-02", " 5.00000007E-02"},
      {1.0e-6f, "  9.99999997E-07", " 9.99999997E-07"}, {0.7187758f, " 0.718775809    ", " 0.71877581    "},
  };
  for (const auto& c : lists) {
    EXPECT_EQ(numref::list_real_field(c.v, numref::current_style), c.current) << c.v;
    EXPECT_EQ(numref::list_real_field(c.v, numref::earlier_style), c.earlier) << c.v;
  }
}

TEST(NumberWriters, IntegerFieldsAgreeWithTheLibraryConversionAtEveryBoundary) {
  std::vector<std::int64_t> centres = {0, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
  for (std::int64_t p = 1; p <= 1000000000; p *= 10) {
    centres.push_back(p);
    centres.push_back(-p);
  }
  for (const std::int64_t c : centres) {
    for (std::int64_t v = c - 64; v <= c + 64; ++v) {
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) continue;
      const auto i = std::int32_t(v);
      char want[48];
      for (const int w : i_widths) {
        numref::i_field(i, w, want);
        std::string got;
        records::edit_i(got, i, w);
        ASSERT_EQ(got, want) << "I" << w << " of " << i;
        char buf[32];
        std::memset(buf, ' ', sizeof buf);
        records::edit_i_on_blanks(buf, i, w);
        ASSERT_EQ(std::string(buf, std::size_t(w)), want) << "I" << w << " of " << i;
      }
      numref::list_int_field(i, want);
      std::string got;
      records::list_int(got, i);
      ASSERT_EQ(got, want) << i;
    }
  }
}

}  // namespace

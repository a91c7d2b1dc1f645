/*
 * Checks, character by character, the fields that the records library writes for reals and
 * integers under its two conventions, current and earlier. Tables of fixed cases pin the widths,
 * signs, ties and asterisks of both. Pseudo-random values and a sweep over the binary exponents
 * are then compared with snprintf, under the current convention only, because the C library's
 * half-to-even rounding is the rounding of that one. The quick ways used for whole rows and lines
 * are in turn compared with the single-field editing, under both conventions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "records/edit.h"

using records::Convention;

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nan_ = std::numeric_limits<float>::quiet_NaN();

// A small repeatable stream of pseudo-random 32-bit patterns (xorshift).
void next(std::uint32_t& state) {
  // The state must not start at 0, since shifts and exclusive-ors of 0 give 0 for ever. It is
  // unsigned so that bits shifted out at the top are simply dropped.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
}

// The next pattern of the stream, taken as the bits of a 4-byte real.
float next_bits_as_float(std::uint32_t& state) {
  // Any pattern can come up, infinities and NaNs included, so callers that need a number test for
  // that themselves.
  next(state);
  float v;
  std::memcpy(&v, &state, sizeof v);
  return v;
}

std::string lr(float v, const Convention& c) {
  std::string s;
  records::list_real(s, v, c);
  return s;
}
// Without a convention given, this edits under current, which sends ties to the even digit; the
// comparisons with snprintf below depend on that.
std::string f(float v, int w, int d, const Convention& c = records::current) {
  std::string s;
  records::edit_f(s, v, w, d, c);
  return s;
}
std::string i(int v, int w) {
  std::string s;
  records::edit_i(s, v, w);
  return s;
}

struct RealCase {
  float v;
  const char* field;
};

// Nine significant digits in 16 characters. Zero and magnitudes from 0.1 up to, but not including,
// 1.0e9 are written without an exponent and end in four blanks: 266023 gives 266023.000, while
// 1.0e9 already gives 1.00000000E+09. A leading 0 before the point is not one of the nine digits.
TEST(ListReal, CurrentSixteenCharacterFields) {
  const RealCase cases[] = {
      {0.0f, "  0.00000000    "},     {0.5f, " 0.500000000    "},
      {-0.5f, "-0.500000000    "},    {40.0f, "  40.0000000    "},
      {5280.0f, "  5280.00000    "},  {266023.0f, "  266023.000    "},
      {14092806.0f, "  14092806.0    "}, {12.3456f, "  12.3456001    "},
      {1.0e10f, "  1.00000000E+10"},  {0.05f, "  5.00000007E-02"},
      {0.7187758f, " 0.718775809    "}, {-1.0e10f, " -1.00000000E+10"},
      {123456789.0f, "  123456792.    "}, {1.0e9f, "  1.00000000E+09"},
      {0.1f, " 0.100000001    "},     {1.0e-45f, "  1.40129846E-45"},
      {3.4028235e38f, "  3.40282347E+38"}, {-0.0f, " -0.00000000    "},
  };
  for (const auto& c : cases) EXPECT_EQ(lr(c.v, records::current), c.field) << c.v;
}

// Fields here are 15 characters, with eight significant digits where there is no exponent but nine
// where there is one: 40 gives 40.000000 and 0.05 gives 5.00000007E-02. The value 100000000 keeps
// all nine of its digits before the point.
TEST(ListReal, EarlierFifteenCharacterFields) {
  const RealCase cases[] = {
      {0.0f, "  0.0000000    "},      {0.5f, " 0.50000000    "},
      {-0.5f, "-0.50000000    "},     {40.0f, "  40.000000    "},
      {5280.0f, "  5280.0000    "},   {266023.0f, "  266023.00    "},
      {14092806.0f, "  14092806.    "}, {12.3456f, "  12.345600    "},
      {0.7187758f, " 0.71877581    "}, {100000000.0f, " 100000000.    "},
      {1.0e10f, " 1.00000000E+10"},   {0.05f, " 5.00000007E-02"},
      {268663.0f, "  268663.00    "}, {14961366.0f, "  14961366.    "},
      {0.65f, " 0.64999998    "},     {1.0f, "  1.0000000    "},
  };
  for (const auto& c : cases) EXPECT_EQ(lr(c.v, records::earlier), c.field) << c.v;
}

// These words are set against the right edge of the whole field, without the four trailing blanks
// of ordinary values. Only the earlier convention writes a plus sign.
TEST(ListReal, NonFiniteFollowsTheFieldRules) {
  EXPECT_EQ(lr(nan_, records::current), "             NaN");
  EXPECT_EQ(lr(inf, records::current), "        Infinity");
  EXPECT_EQ(lr(-inf, records::current), "       -Infinity");
  EXPECT_EQ(lr(inf, records::earlier), "      +Infinity");
  EXPECT_EQ(lr(-inf, records::earlier), "      -Infinity");
  EXPECT_EQ(lr(nan_, records::earlier), "            NaN");
}

TEST(ListReal, RoundingCarriesIntoTheNextDecade) {
  // 999999999.5 is not a 4-byte real; 9.9999999e8 rounds up to 1.0E+09 under 9 digits.
  EXPECT_EQ(lr(999999999.0f, records::current), "  1.00000000E+09");
  EXPECT_EQ(lr(0.099999999f, records::current), " 0.100000001    ");
  EXPECT_EQ(lr(99999999.5f, records::earlier), " 100000000.    ");
}

// One value edited as Fw.d, with the field wanted under each convention; the two differ only where
// the value is an exact tie.
struct FCase {
  float v;
  int w, d;
  const char* current;
  const char* earlier;
};

TEST(EditF, RoundingTiesSignsAndAsterisks) {
  const FCase cases[] = {
      {0.25f, 6, 1, "   0.2", "   0.3"},
      {0.75f, 6, 1, "   0.8", "   0.8"},
      {0.35f, 6, 1, "   0.3", "   0.3"},       // the 4-byte real lies below 0.35
      {12.25f, 6, 1, "  12.2", "  12.3"},
      {-0.25f, 6, 1, "  -0.2", "  -0.3"},
      {-0.04f, 6, 1, "  -0.0", "  -0.0"},
      {-0.0f, 6, 1, "  -0.0", "  -0.0"},
      {12345.6f, 6, 1, "******", "******"},
      {9999.95f, 6, 1, "******", "******"},
      {1234.56f, 6, 1, "1234.6", "1234.6"},
      {-999.9f, 6, 1, "-999.9", "-999.9"},
      {-1000.0f, 6, 1, "******", "******"},
      {0.4f, 12, 0, "          0.", "          0."},
      {1234.4f, 12, 0, "       1234.", "       1234."},
      {1234566.5f, 12, 0, "    1234566.", "    1234567."},
      {0.5f, 3, 2, ".50", ".50"},              // no room for the leading 0
      {-0.5f, 4, 2, "-.50", "-.50"},
      {640.0f, 6, 1, " 640.0", " 640.0"},
      {36772.45f, 9, 2, " 36772.45", " 36772.45"},
      {1.0e20f, 10, 2, "**********", "**********"},
      {3.4e38f, 16, 2, "****************", "****************"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f(c.v, c.w, c.d, records::current), c.current) << c.v;
    EXPECT_EQ(f(c.v, c.w, c.d, records::earlier), c.earlier) << c.v;
  }
}

// The full word is used only if it fits with its sign. Current writes no plus, so Infinity fits in
// 8, but -Infinity needs 9 and shrinks to -Inf there. Earlier counts the plus and gives +Inf at 8,
// yet drops the sign at width 3 rather than fail. A minus is never dropped, so -Inf in 3 gives
// asterisks.
TEST(EditF, NonFiniteInNarrowAndWideFields) {
  const struct {
    float v;
    int w;
    const char* current;
    const char* earlier;
  } cases[] = {
      {inf, 6, "   Inf", "  +Inf"},      {-inf, 6, "  -Inf", "  -Inf"},
      {inf, 10, "  Infinity", " +Infinity"}, {-inf, 10, " -Infinity", " -Infinity"},
      {inf, 8, "Infinity", "    +Inf"},  {-inf, 8, "    -Inf", "    -Inf"},
      {inf, 3, "Inf", "Inf"},            {-inf, 3, "***", "***"},
      {inf, 2, "**", "**"},              {nan_, 6, "   NaN", "   NaN"},
      {nan_, 2, "**", "**"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f(c.v, c.w, 1, records::current), c.current) << c.v << " w=" << c.w;
    EXPECT_EQ(f(c.v, c.w, 1, records::earlier), c.earlier) << c.v << " w=" << c.w;
  }
}

// A negative value keeps its sign even when every digit written is 0. The value 0.125 is an exact
// tie at two decimals, so it separates the two conventions.
TEST(EditF, TinyValuesAndDenormals) {
  EXPECT_EQ(f(1.0e-45f, 6, 1), "   0.0");
  EXPECT_EQ(f(-1.0e-45f, 6, 1), "  -0.0");
  EXPECT_EQ(f(0.05f, 6, 1), "   0.1");  // 0.05 as a 4-byte real lies above 0.05
  EXPECT_EQ(f(0.125f, 7, 2, records::current), "   0.12");
  EXPECT_EQ(f(0.125f, 7, 2, records::earlier), "   0.13");
}

TEST(EditI, WidthAndAsterisks) {
  EXPECT_EQ(i(1234567, 6), "******");
  EXPECT_EQ(i(0, 6), "     0");
  EXPECT_EQ(i(-42, 6), "   -42");
  // Written as a subtraction because 2147483648 does not fit an int. The result takes 11
  // characters, exactly the width given.
  EXPECT_EQ(i(-2147483647 - 1, 11), "-2147483648");
}

}  // namespace

namespace {

// An independent rendering of the current convention from the C library's
// exact, round-half-even decimal conversion of the same value.
std::string oracle_list_real(float v) {
  char e[64];
  std::snprintf(e, sizeof e, "%.8e", double(v));  // d.dddddddde+XX, 9 significant digits
  std::string s(e);
  bool neg = s[0] == '-';
  // Ten characters hold the first digit, the point and eight decimals; dropping the point leaves
  // the nine digits. For 40.0 the text 4.00000000e+01 gives E = 1 and digits 400000000, which
  // become 40.0000000 below.
  std::string mant = s.substr(neg ? 1 : 0, 10);
  int E = std::atoi(s.c_str() + s.find('e') + 1);
  std::string digits = mant.substr(0, 1) + mant.substr(2);
  // E is the exponent after rounding, so a value that carries into the next decade is already
  // judged by its new size.
  if (v == 0.0f || (E >= -1 && E <= 8)) {
    std::string fx;
    if (v == 0.0f) {
      fx = "0.00000000";
    } else if (E < 0) {
      fx = "0." + digits;
    } else {
      fx = digits.substr(0, std::size_t(E + 1)) + "." + digits.substr(std::size_t(E + 1));
    }
    if (neg) fx = "-" + fx;
    // The longest text here is a minus sign, 0. and nine digits, 12 characters, so the unsigned
    // subtraction cannot wrap.
    return std::string(12 - fx.size(), ' ') + fx + "    ";
  }
  // Finite 4-byte reals have decimal exponents from -45 to 38, so two exponent digits are enough.
  // The longest text is 15 characters, which leaves at least one blank in the field of 16.
  std::string ex = (neg ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "E" + (E < 0 ? "-" : "+") +
                   (std::abs(E) < 10 ? "0" : "") + std::to_string(std::abs(E));
  return std::string(16 - ex.size(), ' ') + ex;
}

TEST(ListReal, AgreesWithAnExactDecimalConversionOnRandomValues) {
  std::uint32_t state = 2463534242u;
  for (int k = 0; k < 200000; ++k) {
    const float v = next_bits_as_float(state);
    // The oracle takes its text apart at the letter e and the digits, which infinity and NaN do
    // not have.
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(lr(v, records::current), oracle_list_real(v)) << v;
  }
}

TEST(EditF, AgreesWithAnExactDecimalConversionOnRandomValues) {
  std::uint32_t state = 88172645u;
  for (int k = 0; k < 200000; ++k) {
    next(state);
    // A whole number of at most 1000000 in size divided by a power of two up to 4096 is exact as a
    // 4-byte real, so many of these values are true ties. The longest result, -1000000.000, just
    // fills the width of 12.
    float v = float(int(state % 2000001) - 1000000) / float(1 << (state % 13));
    int d = int(state >> 28) % 4;
    char buf[64];
    // The # flag keeps the decimal point when d is 0, as edit_f does.
    std::snprintf(buf, sizeof buf, "%#12.*f", d, double(v));
    ASSERT_EQ(f(v, 12, d), buf) << v << " d=" << d;
  }
}

}  // namespace

#include "records/format.h"
#include "records/values.h"

namespace {

// The fields written in place over blanks (the arrays' rows and the list-style
// lines) take short ways for common values; they must give the characters of
// the general editing for every value, width and convention.
TEST(EditInPlace, ShortWaysAgreeWithTheGeneralEditing) {
  std::vector<float> values = {0.0f,     -0.0f,    0.04f,     -0.04f,   0.05f,    0.25f,   -0.25f,
                               0.35f,    2.5f,     3.5f,      -2.5f,    1.0e-45f, 1.0e-10f, 0.1f,
                               0.0999999999f, 99.95f, 999.95f, 9999.95f, 123456.7f, 1.0e8f,
                               99999995.0f,   999999936.0f, 1.0e9f, 1.0e10f, 3.4e38f, -7.5e-3f,
                               std::numeric_limits<float>::infinity(), std::nanf("")};
  std::uint32_t state = 12345u;
  for (int k = 0; k < 20000; ++k) {
    next(state);
    // The scale runs from -8 to 15, so the values range from those that round to zero to those
    // that overflow the narrow fields.
    const int scale = int(state % 24) - 8;
    values.push_back(float(int(state >> 8) % 2000001 - 1000000) * std::pow(10.0f, float(scale)) / 1024.0f);
  }
  // The narrow fields force asterisks or a dropped leading 0, and the last two ask for nine
  // decimals; a short way must turn such cases over or get them right itself.
  const struct {
    int w, d;
  } fields[] = {{6, 1}, {7, 1}, {8, 2}, {10, 2}, {12, 4}, {3, 1}, {4, 1}, {2, 0}, {5, 0}, {12, 9}, {16, 9}};
  for (const Convention* conv : {&records::current, &records::earlier}) {
    for (const auto& fd : fields) {
      const records::Format fmt("(f" + std::to_string(fd.w) + "." + std::to_string(fd.d) + ")");
      std::string got;
      fmt.write_reals(got, values, *conv);
      std::string want;
      // The format holds a single field, so each value ends up on a line of its own.
      for (float v : values) want.append(f(v, fd.w, fd.d, *conv)).append("\n");
      ASSERT_EQ(got, want) << "f" << fd.w << "." << fd.d;
    }
    std::string got, want;
    for (float v : values) {
      // The integer between the reals checks that a line of mixed items keeps its places: each
      // item is preceded by one blank, and an integer takes 11 characters.
      records::list_line(got, std::vector<records::Val>{v, v, 1, v}, *conv);
      const std::string field = lr(v, *conv);
      want.append(" ").append(field).append(" ").append(field);
      want.append(" ").append(i(1, 11)).append(" ").append(field).append("\n");
    }
    ASSERT_EQ(got, want);
  }
}

}  // namespace

namespace {

// Fields of any width and any number of decimals: every digit exact.
TEST(EditF, WideFieldsAreWrittenInFull) {
  const struct {
    float v;
    int w, d;
    const char* current;
    const char* earlier;
  } cases[] = {
      {1.5f, 45, 2, "1.50", "1.50"},
      {-1234.5f, 50, 20, "-1234.50000000000000000000", "-1234.50000000000000000000"},
      {0.125f, 41, 2, "0.12", "0.13"},
      {3.4028235e38f, 48, 2, "340282346638528859811704183484516925440.00",
       "340282346638528859811704183484516925440.00"},
      {0.1f, 60, 30, "0.100000001490116119384765625000", "0.100000001490116119384765625000"},
      {-1.0e-45f, 50, 20, "-0.00000000000000000000", "-0.00000000000000000000"},
      {1.0e20f, 41, 0, "100000002004087734272.", "100000002004087734272."},
  };
  for (const auto& c : cases) {
    // Both conventions give texts of the same length in every case of this table, so one padding
    // serves for both.
    const std::string pad(std::size_t(c.w) - std::strlen(c.current), ' ');
    EXPECT_EQ(f(c.v, c.w, c.d, records::current), pad + c.current) << c.v;
    EXPECT_EQ(f(c.v, c.w, c.d, records::earlier), pad + c.earlier) << c.v;
  }
  std::string line;
  // Both values go on one line, each in its own 45 characters: 2.500 leaves 40 blanks and -7.000
  // leaves 39.
  records::Format("(2f45.3)").write_reals(line, std::vector<float>{2.5f, -7.0f}, records::current);
  EXPECT_EQ(line, std::string(40, ' ') + "2.500" + std::string(39, ' ') + "-7.000\n");
}

// Every binary exponent, mantissas at the ends and in the middle, at 0 to 40
// decimals: the ways the digits are found (64-bit, 128-bit, big integer) meet
// at these edges.
TEST(EditF, EveryExponentAtEveryDecimalsAgreesWithAnExactDecimalConversion) {
  // Exponent field 255 is left out because it holds the infinities and NaNs; 0 brings in zero and
  // the denormals.
  for (std::uint32_t ex = 0; ex < 255; ++ex) {
    for (const std::uint32_t frac : {0u, 1u, 0x0cbd1fu, 0x400000u, 0x7fffffu}) {
      const std::uint32_t bits = ex << 23 | frac;
      float v;
      std::memcpy(&v, &bits, sizeof v);
      for (int d = 0; d <= 40; ++d) {
        // The largest 4-byte real has 39 digits before the point; with the point and d decimals
        // that is d + 40 characters, so nothing here turns into asterisks.
        const int w = d + 42;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%#*.*f", w, d, double(v));
        ASSERT_EQ(f(v, w, d), buf) << v << " d=" << d;
      }
    }
  }
}

TEST(EditF, WideFieldsAgreeWithAnExactDecimalConversion) {
  std::uint32_t state = 977u;
  for (int k = 0; k < 20000; ++k) {
    const float v = next_bits_as_float(state);
    if (!std::isfinite(v)) continue;
    const int d = int(state % 61), w = 41 + d + 40;  // room for every value below 10^39
    char buf[256];
    std::snprintf(buf, sizeof buf, "%#*.*f", w, d, double(v));
    ASSERT_EQ(f(v, w, d), buf) << v << " d=" << d;
  }
}

}  // namespace

/*
 * Exercises the functions that turn an input line into tokens and numbers. linefix blanks out
 * unwanted characters and classes the line; charin, intin and realin then read a field from a
 * given position, and charin leaves that position behind the token so that calls can follow one
 * another. Their status is 0 for a field read, 1 for a text that is not a valid number and -1 when
 * no field could be read. readnumber converts one whole text, with a flag that admits further
 * forms.
 */
#include "tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace rgen {
namespace {

// The result is 0 for a data line, 1 for a comment and -1 for a line with nothing but blanks after
// cleaning. Characters are replaced one for one, so the length of the line does not change.
TEST(Linefix, CleansControlAndHighCharactersAndClassifies) {
  std::string l = "FILE\tout\r";
  EXPECT_EQ(linefix(l), 0);
  EXPECT_EQ(l, "FILE out ");

  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter a is one. The last two bytes form one UTF-8 character but become two blanks.
  std::string high = "AREA\x7f" "a\xc3\xa9";
  EXPECT_EQ(linefix(high), 0);
  EXPECT_EQ(high, "AREA a  ");

  std::string comment = "# AREA x";
  EXPECT_EQ(linefix(comment), 1);
  std::string tabs = "\t\t \r";
  EXPECT_EQ(linefix(tabs), -1);
  std::string empty;
  EXPECT_EQ(linefix(empty), -1);
  // A '#' after leading blanks starts an ordinary token.
  std::string late = "  # word";
  EXPECT_EQ(linefix(late), 0);
}

TEST(Charin, ReadsBareAndQuotedTokens) {
  std::string_view line = R"(  out  "a b" ""x  "open)";
  // All calls below share this position, so their order matters: each one starts where the last
  // one stopped.
  std::size_t pos = 0;
  std::string t;
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, "out");
  EXPECT_EQ(pos, 5u);  // the blank after the token
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, "a b");
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, "");  // two adjacent quotes: a blank token
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, "x");  // read on right after the closing quote
  EXPECT_EQ(charin(line, pos, t), -1);  // no closing quote
  EXPECT_EQ(t, "");
  std::size_t end = line.size();
  EXPECT_EQ(charin(line, end, t), -1);
}

// The rest of an overlong token is skipped, not returned as a token of its own: the second call
// already gives "next".
TEST(Charin, CutsTokensTo256Characters) {
  std::string line = std::string(300, 'a') + " next";
  std::size_t pos = 0;
  std::string t;
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, std::string(256, 'a'));
  EXPECT_EQ(charin(line, pos, t), 0);
  EXPECT_EQ(t, "next");
}

// Leading zeros do not count towards the range, and -2147483648 is accepted while 2147483648 is
// not. A quoted number is refused.
TEST(Intin, ConvertsIntegerFields) {
  struct Case {
    const char* line;
    int status;
    std::int32_t value;
  } cases[] = {
      {"1996", 0, 1996},         {"  -12 x", 0, -12},       {"+7", 0, 7},
      {"2147483647", 0, 2147483647}, {"-2147483648", 0, INT32_MIN}, {"2147483648", 1, 0},
      {"1996.", 1, 0},           {"19a6", 1, 0},            {"-", 1, 0},
      {"\"1996\"", 1, 0},        {"   ", -1, 0},             {"", -1, 0},
      {"00000000000000000000012", 0, 12}, {"-0000000000000000000002147483648", 0, INT32_MIN},
      {"-000", 0, 0},            {"+-5", 1, 0},             {"99999999999999999999", 1, 0},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    // Starts at 99 so that the 0 expected on a failure must have been stored by the call.
    std::int32_t v = 99;
    EXPECT_EQ(intin(c.line, pos, v), c.status) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
  }
}

// An exponent may follow with E, with D or with only its sign: "1.5+3" is 1.5 * 10^3 = 1500. The
// values are compared exactly, not within a tolerance.
TEST(Realin, ConvertsRealFieldsInDoublePrecision) {
  struct Case {
    const char* line;
    int status;
    double value;
  } cases[] = {
      {"15", 0, 15.0},         {"1.5+3", 0, 1500.0},      {"2.5E-1", 0, 0.25},
      {"194.88D0", 0, 194.88}, {"-.5", 0, -0.5},          {"5.", 0, 5.0},
      {"1e2", 0, 100.0},       {"0.1", 0, 0.1},           {"651911.2", 0, 651911.2},
      {".", 1, 0.0},           {"1.5Q2", 1, 0.0},         {"NaN", 1, 0.0},
      {"1E", 1, 0.0},          {"1.2.3", 1, 0.0},         {"12a", 1, 0.0},
      {"", -1, 0.0},           {"000000000000000000000.5", 0, 0.5},
      {"-0.0000000000000000000000000125", 0, -1.25e-26},  {"123456789012345678901", 0, 123456789012345678901.0},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    double v = 99.0;
    EXPECT_EQ(realin(c.line, pos, v), c.status) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
  }
  // Not rounded to a 4-byte real.
  std::size_t pos = 0;
  double v = 0.0;
  ASSERT_EQ(realin("0.1", pos, v), 0);
  EXPECT_NE(v, static_cast<double>(0.1f));
}

// With the last argument true, infinity and NaN words and the letter q are accepted, while realin
// above refuses "NaN" and "1.5Q2".
TEST(Readnumber, FreeFormWordsAndExponentLetters) {
  double v = 0.0;
  ASSERT_TRUE(readnumber("Infinity", v, true));
  EXPECT_TRUE(std::isinf(v) && v > 0);
  ASSERT_TRUE(readnumber("-inf", v, true));
  EXPECT_TRUE(std::isinf(v) && v < 0);
  ASSERT_TRUE(readnumber("nan", v, true));
  EXPECT_TRUE(std::isnan(v));
  ASSERT_TRUE(readnumber("1.5q2", v, true));
  EXPECT_EQ(v, 150.0);
  ASSERT_TRUE(readnumber("-0", v, true));
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
  EXPECT_FALSE(readnumber("infinit", v, true));
  EXPECT_FALSE(readnumber("'5'", v, true));
}

// strtod serves as the reference. It does not know the D form or the bare sign, so each number is
// built twice: "12.5+3" for readnumber and "12.5e3" for strtod. Exponents up to 330 either way go
// past the range of a double, so overflow and underflow are compared too.
TEST(Readnumber, AgreesWithCorrectRoundingOnRandomTexts) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> ndig(1, 20), dig(0, 9), exp(-330, 330), pick(0, 3);
  for (int i = 0; i < 20000; ++i) {
    std::string m;
    int n = ndig(rng);
    // A position equal to n is not reached by the loop, which gives a text without a point; 0 puts
    // the point in front.
    int point = std::uniform_int_distribution<int>(0, n)(rng);
    for (int d = 0; d < n; ++d) {
      if (d == point) m += '.';
      m += static_cast<char>('0' + dig(rng));
    }
    std::string text = m, plain = m;
    std::string e = std::to_string(exp(rng));
    int form = pick(rng);
    if (form > 0) {
      text.append(form == 1 ? "D" : form == 2 ? (e[0] == '-' ? "" : "+") : "E").append(e);
      plain.append("e").append(e);
    }
    double v = 0.0;
    ASSERT_TRUE(readnumber(text, v, false)) << text;
    double want = std::strtod(plain.c_str(), nullptr);
    // Compares the bits, so a difference in the last place is enough to fail.
    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << text;
  }
}

// Leading and inner blanks count. For an all-blank text length gives 1 and length0 gives 0.
TEST(Length, CountsToTheLastNonBlank) {
  EXPECT_EQ(length("out   "), 3u);
  EXPECT_EQ(length("    "), 1u);
  EXPECT_EQ(length0("    "), 0u);
  EXPECT_EQ(length0(" a b "), 4u);
  std::string t = "valley_Bend-08";
  uppercase(t);
  EXPECT_EQ(t, "VALLEY_BEND-08");
}

}  // namespace
}  // namespace rgen

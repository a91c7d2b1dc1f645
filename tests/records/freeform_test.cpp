/*
 * Checks how records are read back from text: free-form lists, fixed two-character integer fields,
 * and single numbers held in a string. Most tests write a small file, read it with typed items and
 * check both the status and what the items hold afterwards. Items often start with telltale
 * values, so that one left alone can be told from one that was read. Reads on one file share its
 * position, so the statements within a test depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/files.h"
#include "records/stop.h"
#include "test_files.h"

using records::InputFile;
using records::Item;

namespace {

// A repeated name replaces the file's content, so a test finishes with one reader before it opens
// another under the same name. Tests that look at the file name in a message pass their own.
InputFile open(const std::string& content, const char* name = "ff.txt") {
  return InputFile(write_file(name, content), records::current);
}

TEST(FreeForm, NullValuesLeaveItemsUnchanged) {
  auto f = open("1,,3\n,5\n2*\n");
  std::int32_t a = 7, b = 8, c = 9;
  EXPECT_TRUE(f.read({a, b, c}).ok());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 3);
  a = 7;
  EXPECT_TRUE(f.read({a, b}).ok());  // a leading comma: the first item is null
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 5);
  a = 1, b = 2;
  EXPECT_TRUE(f.read({a, b}).ok());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(FreeForm, RepeatCountsAndSlash) {
  auto f = open("3*2.5\n1 2 / 9 9\n4 5\n");
  float x[3] = {};
  EXPECT_TRUE(f.read({std::span<float>(x)}).ok());
  EXPECT_EQ(x[0], 2.5f);
  EXPECT_EQ(x[2], 2.5f);
  // The sixes show that the slash ends the statement: the last two items keep them and never see
  // the nines behind it.
  std::int32_t v[4] = {0, 0, 6, 6};
  EXPECT_TRUE(f.read({std::span<std::int32_t>(v)}).ok());
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 6);
  EXPECT_EQ(v[3], 6);
  std::int32_t a = 0;
  EXPECT_TRUE(f.read({a}).ok());  // the next read starts on the following line
  EXPECT_EQ(a, 4);
}

TEST(FreeForm, ExtraFieldsIgnoredAndStatementsSpanLines) {
  auto f = open("\n   \n1 2 3\n1 2\n30 40 50\n7\n");
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_TRUE(f.read({a, b}).ok());
  EXPECT_EQ(f.line(), 3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_TRUE(f.read({a, b, c}).ok());
  EXPECT_EQ(c, 30);
  EXPECT_TRUE(f.read({a}).ok());
  EXPECT_EQ(a, 7);
  EXPECT_TRUE(f.read({a}).end());
}

TEST(FreeForm, LastLineWithoutLineFeed) {
  auto f = open("5 6.5");
  std::int32_t a = 0;
  float x = 0;
  EXPECT_TRUE(f.read({a, x}).ok());
  EXPECT_EQ(x, 6.5f);
  // The end of the file closes 6.5 as a line feed would; only a read that finds nothing more
  // reports the end.
  EXPECT_TRUE(f.read({a}).end());
}

TEST(FreeForm, NumbersOfEveryForm) {
  // An exponent may be marked by e, d or q, or by its sign alone, so 1.5+3 is 1500. 1e39 is beyond
  // the largest 4-byte real and reads as infinity, not as an error.
  const struct {
    const char* text;
    float value;
  } reals[] = {{"1.5", 1.5f},   {"2", 2.0f},        {"-3.25e1", -32.5f}, {"1.5+3", 1500.0f},
               {"1.5d2", 150.f}, {"2.5Q-1", 0.25f},  {"+.5", 0.5f},       {"5.", 5.0f},
               {"0.1", 0.1f},   {"1e39", INFINITY}, {"-inf", -INFINITY}, {"Infinity", INFINITY}};
  for (const auto& c : reals) {
    auto f = open(std::string(c.text) + "\n");
    float x = 0;
    ASSERT_TRUE(f.read({x}).ok()) << c.text;
    EXPECT_EQ(x, c.value) << c.text;
  }
  // NaN is unequal even to itself, so it cannot stand in the table compared with EXPECT_EQ.
  auto f = open("NaN\n");
  float x = 0;
  EXPECT_TRUE(f.read({x}).ok());
  EXPECT_TRUE(std::isnan(x));
}

TEST(FreeForm, UnreadableItemsGiveTheirReasonAndPosition) {
  // Items 1 and 2 are integers and item 3 is a real, and the wording follows the type: 12a is a
  // bad integer in item 2, 3x a bad real number in item 3. 2147483648 is one more than a 32-bit
  // integer holds. A fault in the count before a star is reported as such, whatever the item's
  // type.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"1 12a 3", "Bad integer for item 2 in list input"},
      {"1 1.5 3", "Bad integer for item 2 in list input"},
      {"1 2 3x", "Bad real number in item 3 of list input"},
      {"1 2147483648 3", "Integer overflow while reading item 2"},
      {"1 0*5 3", "Zero repeat count in item 2 of list input"},
      {"1 300000000*5 3", "Repeat count overflow in item 2 of list input"},
      {"1 x*5 3", "Bad repeat count in item 2 of list input"},
      {"1 1.5*2 3", "Bad repeat count in item 2 of list input"},
      {"1 *5 3", "Bad repeat count in item 2 of list input"},
      {"1 -2*5 3", "Bad repeat count in item 2 of list input"},
      {"1 2 g*1", "Bad repeat count in item 3 of list input"},
      {"1 2 x*", "Bad repeat count in item 3 of list input"},
      {"1 5*x 3", "Bad integer for item 2 in list input"},  // a count, then a bad value
      {"1 2 2*x", "Bad real number in item 3 of list input"},
      {"1 'ab'c 3", "Invalid string input in item 2"},
  };
  for (const auto& c : cases) {
    auto f = open(std::string(c.text) + "\n");
    std::int32_t a = 0, b = 0;
    float x = 0;
    std::string t;
    // A quote anywhere in the row makes item 2 a text of four characters, which is needed to reach
    // the message about a letter straight after the closing quote.
    bool text_second = std::string(c.text).find('\'') != std::string::npos;
    auto st = text_second ? f.read({a, Item::text(t, 4), x}) : f.read({a, b, x});
    EXPECT_GT(st.code, 0) << c.text;
    EXPECT_EQ(st.reason, c.reason);
    EXPECT_EQ(st.line, 1);
  }
}

TEST(FreeForm, BadItemKeepsEarlierValuesAndDiscardsTheLine) {
  auto f = open("1 2 3\n4 x 6\n7 8 9\n");
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_TRUE(f.read({a, b, c}).ok());
  auto st = f.read({a, b, c});
  EXPECT_TRUE(st.bad());
  EXPECT_EQ(a, 4);  // read from the malformed line
  EXPECT_EQ(b, 2);  // still the previous line's
  EXPECT_EQ(c, 3);
  // The 6 behind the bad item is gone with its line, so this read starts at 7.
  EXPECT_TRUE(f.read({a, b, c}).ok());
  EXPECT_EQ(a, 7);
}

TEST(FreeForm, IntegerOverflowConsumesOnlyTheNumber) {
  auto f = open("99999999999 5\n");
  std::int32_t a = 0, b = 0;
  EXPECT_TRUE(f.read({a, b}).bad());
  // Unlike a malformed item, an overflowing one leaves the rest of its line to be read. The file
  // has no second line, so 5 can only come from the first.
  EXPECT_TRUE(f.read({b}).ok());
  EXPECT_EQ(b, 5);
}

TEST(FreeForm, Texts) {
  auto f = open("'ab''c' abcdef \"x y\"\n");
  std::string a, b, c;
  // Each text is fitted to four characters: ab'c is exact once the doubled quote counts as one,
  // abcdef is cut, and x y gets a blank at the end.
  EXPECT_TRUE(f.read({Item::text(a, 4), Item::text(b, 4), Item::text(c, 4)}).ok());
  EXPECT_EQ(a, "ab'c");
  EXPECT_EQ(b, "abcd");
  EXPECT_EQ(c, "x y ");
  auto g = open("x*5 2*ab\n");  // a star in a word is part of the text; a count before it repeats it
  EXPECT_TRUE(g.read({Item::text(a, 4), Item::text(b, 4), Item::text(c, 4)}).ok());
  EXPECT_EQ(a, "x*5 ");
  EXPECT_EQ(b, "ab  ");
  EXPECT_EQ(c, "ab  ");
}

TEST(FreeForm, EndOfFileInsideAStatement) {
  auto f = open("1 2\n");
  std::int32_t a = 0, b = 0, c = 5;
  auto st = f.read({a, b, c});
  // Running out part way is an end, not a bad item, and the items read before it keep their new
  // values.
  EXPECT_TRUE(st.end());
  EXPECT_EQ(st.reason, "End of file");
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 5);
}

// The end of the file has two meanings here: before a record starts it gives false, but after part
// of one it throws, so a truncated file is not taken for a complete one.
TEST(FreeForm, NextRecordStopsOnARecordCutShortByTheEnd) {
  auto f = open("1 2 3\n4 5\n", "cut.txt");
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_TRUE(f.next_record({a, b, c}));
  try {
    f.next_record({a, b, c});
    FAIL();
  } catch (const records::RunStop& s) {
    EXPECT_EQ(std::string(s.what()), f.name() + ", line 2: End of file inside a record");
  }
  auto g = open("1 2 3\n\n  \n", "clean.txt");
  EXPECT_TRUE(g.next_record({a, b, c}));
  EXPECT_FALSE(g.next_record({a, b, c}));  // only blank lines after the last record: a clean end
}

TEST(FreeForm, ReadWithoutStatusStops) {
  auto f = open("1 x\n", "stops.txt");
  std::int32_t a = 0, b = 0;
  try {
    f.read_or_stop({a, b});
    FAIL();
  } catch (const records::RunStop& s) {
    // Only this part of the message is looked for, because the temporary folder's name before it
    // changes from run to run.
    EXPECT_NE(std::string(s.what()).find("stops.txt, line 1: Bad integer for item 2 in list input"),
              std::string::npos);
  }
}

TEST(FreeForm, RewindStartsAgainAfterTheEnd) {
  auto f = open("3\n");
  std::int32_t a = 0;
  EXPECT_TRUE(f.read({a}).ok());
  EXPECT_TRUE(f.read({a}).end());
  f.rewind();
  // Cleared so that the 3 must come from the file again and not from the first read.
  a = 0;
  EXPECT_TRUE(f.read({a}).ok());
  EXPECT_EQ(a, 3);
}

TEST(FixedFormat, TwoCharacterIntegerFields) {
  // The records differ in shape: a short one, one ended by a carriage return and line feed, one of
  // 700 blanks where 326 fields use only 652, and one with a letter in a field.
  auto f = open("-1 1\n 1 1\r\n" + std::string(700, ' ') + "\n1a\n");
  // The array has no initial values, so the zeros checked past the end of the short record must be
  // written by the read itself.
  std::int32_t row[326];
  f.read_i2(row);
  EXPECT_EQ(row[0], -1);
  EXPECT_EQ(row[1], 1);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[325], 0);
  f.read_i2(row);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 1);
  f.read_i2(row);
  EXPECT_EQ(row[0], 0);
  EXPECT_THROW(f.read_i2(row), records::RunStop);  // "Bad value during integer read"
  EXPECT_THROW(f.read_i2(row), records::RunStop);  // "End of file"
}

TEST(FixedFormat, TwoCharacterFieldWithASignAndNoDigitStops) {
  // A sign needs a digit after it within its own two characters. The record " 1 -" fails only in
  // its second field, and "1-" has its sign on the wrong side.
  for (const char* line : {"- ", " +", "-", " 1 -", "+-", "1-"}) {
    auto f = open(std::string(line) + "\n", "sign.txt");
    std::int32_t row[326];
    try {
      f.read_i2(row);
      FAIL() << line;
    } catch (const records::RunStop& s) {
      EXPECT_EQ(std::string(s.what()), f.name() + ", line 1: Bad value during integer read") << line;
    }
  }
  auto f = open("+1-2 3  \n");  // a sign with its digit, and an all-blank field
  std::int32_t row[326];
  f.read_i2(row);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], -2);
  EXPECT_EQ(row[2], 3);
  EXPECT_EQ(row[3], 0);
}

TEST(FixedFormat, G32ReadsANumberFromText) {
  EXPECT_EQ(records::read_g32("0.7187758 ", "factor"), 0.7187758f);
  EXPECT_EQ(records::read_g32("1", "factor"), 1.0f);
  // A field of blanks counts as zero, but below, a sign, a point or an exponent letter without its
  // digits is refused.
  EXPECT_EQ(records::read_g32("          ", "factor"), 0.0f);
  EXPECT_EQ(records::read_g32("-2.5E1", "factor"), -25.0f);
  EXPECT_EQ(records::read_g32("1.5+2", "factor"), 150.0f);
  for (const char* text : {"abc       ", "+", " - ", "+  ", "-.", ".", "1.5e"}) {
    try {
      records::read_g32(text, "factor");
      FAIL() << text;
    } catch (const records::RunStop& s) {
      EXPECT_EQ(std::string(s.what()), "factor: Bad value during floating point read") << text;
    }
  }
}

}  // namespace

namespace {

// Every plain decimal reads as the nearest 4-byte real, as the C library's
// correctly rounded conversion gives it; also the long and the tie-prone ones.
TEST(FreeForm, DecimalsReadAsTheNearestReal) {
  // The fixed seed gives the same tokens on every run, so a failure can be repeated. The shift
  // drops the low bits, which are the least random in a generator of this kind.
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  std::string text;
  std::vector<std::string> tokens;
  for (int k = 0; k < 20000; ++k) {
    int digits = 1 + int(next() % 18);
    std::string t;
    if (next() % 4 == 0) t += '-';
    // Counts the digits after the point: with 5 digits and 2 here, the point goes in before the
    // fourth. With 0 the loop never places it, so it is added at the end.
    int point = int(next() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == digits - point) t += '.';
      t += char('0' + next() % 10);
    }
    if (point == 0) t += '.';
    tokens.push_back(t);
  }
  // Decimals exactly on a midpoint of 4-byte reals, and next to one.
  for (int k = 0; k < 2000; ++k) {
    // From 2^23 up to 2^24 neighbouring 4-byte reals are 1 apart, so n with .5 lies exactly
    // between two: 8388608.5 goes to the even one, 8388608.
    const std::uint64_t n = (std::uint64_t(1) << 23) + next() % (std::uint64_t(1) << 24);
    std::string t = std::to_string(n) + (n < (1u << 24) ? ".5" : "") + std::string(next() % 4, '0');
    // A last 1 lifts such a tie just above the midpoint, so 8388608.51 must give 8388609; a reader
    // that ignores late digits would miss it.
    if (k % 3 == 0) t += "1";
    tokens.push_back(t);
  }
  tokens.push_back("14713758.50");
  tokens.push_back("16777217");        // a midpoint of 4-byte reals
  // Halfway between 16777218 and 16777220, and the tie goes up to the second, while the one before
  // it goes down to 16777216.
  tokens.push_back("16777219.0");
  tokens.push_back("0.000000000000000000000000000000000000011754944");
  tokens.push_back("33554435.000000001");
  for (const auto& t : tokens) text += t + "\n";
  auto f = open(text, "decimals.txt");
  for (const auto& t : tokens) {
    float x = 0;
    ASSERT_TRUE(f.read({x}).ok()) << t;
    float want = std::strtof(t.c_str(), nullptr);
    // Comparing the bytes also tells minus zero from zero, which == would not.
    EXPECT_EQ(std::memcmp(&x, &want, sizeof x), 0) << t;
  }
}

}  // namespace

/*
 * Holds the record writers to exact output, blank for blank, line feed included. Two helpers turn
 * a list of values into one string, through a parsed format or through the list-style writer, and
 * the tests compare that string with the expected record. The convention is the current one unless
 * a test passes the earlier one. Faulty formats are expected to throw instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/format.h"

using records::Format;
using records::Val;

namespace {

std::string fmt(const char* text, std::vector<Val> items, const records::Convention& c = records::current) {
  std::string out;
  Format(text).write(out, items, c);
  return out;
}

std::string list(std::vector<Val> items, const records::Convention& c = records::current) {
  std::string out;
  records::list_line(out, items, c);
  return out;
}

// Ten items meet a format that takes two at a time, so the whole format is used five times and
// each new pass starts a new line.
TEST(Format, RevertsToTheBeginningWithoutGroups) {
  std::vector<Val> items;
  for (int k = 0; k < 5; ++k) {
    items.emplace_back(float(k) + 0.5f);
    items.emplace_back("lbl");
  }
  EXPECT_EQ(fmt("(f9.2,1x,a)", items),
            "     0.50 lbl\n     1.50 lbl\n     2.50 lbl\n     3.50 lbl\n     4.50 lbl\n");
}

TEST(Format, RevertsToTheLastOuterGroupWithItsRepeatCount) {
  // The first pass takes 1, ab and cd. What is left goes through 2(1x,a3) alone, two texts a line
  // and without i6, and output ends once ij is written.
  EXPECT_EQ(fmt("(i6,2(1x,a3))", {1, "ab", "cd", "ef", "gh", "ij"}),
            "     1  ab  cd\n  ef  gh\n  ij\n");
}

TEST(Format, OneRealFormatWritesOneLinePerValue) {
  std::vector<float> row = {1.0f, 20.25f, -3.0f};
  std::string out;
  Format("(f6.1)").write_reals(out, row, records::current);
  // 20.25 is exact in binary and so a true tie at one decimal; the current convention gives the
  // even digit, 20.2.
  EXPECT_EQ(out, "   1.0\n  20.2\n  -3.0\n");
}

TEST(Format, ARowOf326WritesOneLineOf1956Characters) {
  std::vector<float> row(326, 640.0f);
  row[1] = 12345.6f;
  std::string out;
  Format("(326f6.1)").write_reals(out, row, records::current);
  // 326 fields of 6 characters make 1956, and the line feed is one more. 12345.6 needs seven
  // characters, so its field becomes six stars and the columns after it keep their places.
  ASSERT_EQ(out.size(), 1957u);
  EXPECT_EQ(out.substr(0, 18), " 640.0****** 640.0");
  EXPECT_EQ(out.back(), '\n');
}

TEST(Format, TabsGroupsAndTextWidths) {
  // The blank and the 14-character text fill columns 1 to 15, so t19 leaves 16 to 18 blank before
  // the number.
  EXPECT_EQ(fmt("(1x,a,t19,f10.2)", {"Annual sum af:", 123.456f}), " Annual sum af:       123.46\n");
  EXPECT_EQ(fmt("(6x,1x,a11,f10.2)", {"2010.asw   ", 5.0f}), "       2010.asw         5.00\n");
  EXPECT_EQ(fmt("(i6,2(1x,a11),2f10.2)", {5, "2010.05.pmp", "2010.05.rcg", 5901.0f, 971.43f}),
            "     5 2010.05.pmp 2010.05.rcg   5901.00    971.43\n");
  EXPECT_EQ(fmt("(2(1x,a11,1x,f10.2))", {"2010.agw   ", 35807.16f, "2010.mi    ", 43265.6f}),
            " 2010.agw      35807.16 2010.mi       43265.60\n");
  // A text too long for its width keeps its left end; a shorter one, next, is set to the right.
  EXPECT_EQ(fmt("(a11)", {"abcdefghijklmn"}), "abcdefghijk\n");
  EXPECT_EQ(fmt("(a11)", {"abcdefgh"}), "   abcdefgh\n");
  EXPECT_EQ(fmt("(a)", {" nalmena  grp "}), " nalmena  grp \n");
  EXPECT_EQ(fmt("(2i6,2f12.0,4f10.2)", {7, 2, 1063674.9f, 14231326.0f, 1.0f, 2.0f, 3.0f, 4.0f}),
            "     7     2    1063675.   14231326.      1.00      2.00      3.00      4.00\n");
  EXPECT_EQ(fmt("(i8,i5,3f9.2)", {24, 14, 32.27f, 60.1f, 0.0f}),
            "      24   14    32.27    60.10     0.00\n");
}

TEST(Format, TrailingPositioningAfterTheLastItemWritesNothing) {
  EXPECT_EQ(fmt("(a,1x)", {"abc"}), "abc\n");
  EXPECT_EQ(fmt("(a)", {}), "\n");
}

TEST(ListLine, SeparatorsAndFields) {
  EXPECT_EQ(list({165, 326}), "         165         326\n");
  // A number takes a separating blank before it, and so does a text after a number. Texts in a row
  // are joined without one, as x_fty_ft below shows.
  EXPECT_EQ(list({"Group", 7, 0.0f, " auth. acres"}),
            " Group           7   0.00000000      auth. acres\n");
  EXPECT_EQ(list({"Group", 7, 0.0f, " auth. acres"}, records::earlier),
            " Group           7   0.0000000      auth. acres\n");
  EXPECT_EQ(list({"..Processing year ", "2010"}), " ..Processing year 2010\n");
  EXPECT_EQ(list({"x_ft", "y_ft", "swret"}), " x_fty_ftswret\n");
  EXPECT_EQ(list({}), "\n");
  EXPECT_EQ(list({" real version: ", 0.7187758f}, records::earlier), "  real version:   0.71877581    \n");
}

TEST(Format, MalformedFormatIsAProgramFault) {
  // The first lacks the decimals that f needs, the second its parentheses.
  EXPECT_THROW(Format("(f6)"), std::invalid_argument);
  EXPECT_THROW(Format("i6"), std::invalid_argument);
  // Found by fuzzing: the group taken again holds no data descriptor, so the
  // items left over could never be written.
  std::string out;
  EXPECT_THROW(Format("(i6,2(1x))").write(out, std::vector<Val>{1, 2}, records::current), std::logic_error);
}

}  // namespace

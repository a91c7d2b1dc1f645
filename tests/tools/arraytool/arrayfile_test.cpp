// Every array layout the programs write, read back from files they wrote and
// checked against a reading of the same bytes done here by hand; and the
// messages for files that are none of the layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <limits>

#include <unistd.h>

#include "grid/arrayfile.h"
#include "runs.h"

namespace toolstest {
namespace {

using grid::ArrayFileLayout;
using grid::CellMark;

// Pairs a written file with what the reader must make of it. The width is the number of characters
// in one fixed field, and 0 stands for layouts without such fields (printed list rows and binary
// records). The by_hand function returns one value per node in node order, with NaN standing for a
// cell of asterisks.
struct LayoutCase {
  std::string file;
  ArrayFileLayout layout;
  int width;
  std::function<std::vector<double>(const std::string&)> by_hand;
};

// Being parameterised, the body below runs as a separate test for each file, so a failure in one
// layout does not hide the result of another.
class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ValuesAndAsterisksAsWritten) {
  const LayoutCase& c = GetParam();
  const Runs& r = runs();
  const grid::ArrayFile a = grid::read_array_file(r.at(c.file));
  EXPECT_EQ(a.layout, c.layout);
  EXPECT_EQ(a.field_width, c.width);
  // The second reading starts from the same bytes on disk but does not go through the grid reader,
  // so an error there cannot cancel itself out in the comparison.
  const std::vector<double> want = c.by_hand(r.tree.read(c.file));
  ASSERT_EQ(want.size(), std::size_t(grid::nnode));
  long nonzero = 0, starred = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    // NaN cannot be compared with ==, so starred cells are sorted out first and leave the loop
    // before the value check.
    if (std::isnan(want[k])) {
      ++starred;
      EXPECT_EQ(a.mark[k], CellMark::Asterisks) << "node " << k + 1;
      continue;
    }
    // ASSERT ends the test at the first wrong cell; a file read out of step would otherwise report
    // up to 53790 failures.
    ASSERT_EQ(a.mark[k], CellMark::Value) << "node " << k + 1;
    // Exact equality is meant: both sides come from the same characters or bytes, so no rounding
    // tolerance is due.
    ASSERT_EQ(a.value[k], want[k]) << "node " << k + 1;
    nonzero += want[k] != 0;
  }
  // An array of zeros would agree cell by cell even if the reader had ignored the content, so the
  // comparison counts for something only with enough nonzero cells.
  EXPECT_GT(nonzero, 10) << "the sample run should put values on this array";
  EXPECT_EQ(a.asterisks, starred);
}

// The two program editions lay out the same kind of array differently: v12 puts one value on a
// line, v11 a whole row of 326 fields. The .agw file has fields of 7 characters where the other
// fixed-width files have 6, so the reader cannot assume a single width.
INSTANTIATE_TEST_SUITE_P(
    WrittenByThePrograms, Layouts,
    ::testing::Values(LayoutCase{"v12/ks/2010.07.pmp", ArrayFileLayout::ValuePerLine, 6, values_per_line},
                      LayoutCase{"v12/ks/2010.agw", ArrayFileLayout::ValuePerLine, 7, values_per_line},
                      LayoutCase{"v12/ks/2010.mi", ArrayFileLayout::ValuePerLine, 6, values_per_line},
                      LayoutCase{"v11/ks/2010.07.rcg", ArrayFileLayout::RowPerLine, 6, rows_per_line},
                      LayoutCase{"v11/ks/2010.mi", ArrayFileLayout::RowPerLine, 6, rows_per_line},
                      LayoutCase{"sw/ks/2010.07.rcs", ArrayFileLayout::ValuePerLine, 6, values_per_line},
                      LayoutCase{"sw/ks/2010.asw", ArrayFileLayout::ValuePerLine, 6, values_per_line},
                      LayoutCase{"rgen/out/2010.07.rch", ArrayFileLayout::ListRows, 0, list_rows},
                      LayoutCase{"rgen/out/2010.are", ArrayFileLayout::ListRows, 0, list_rows},
                      LayoutCase{"rgen/bin/2010.07.rch", ArrayFileLayout::BinaryRecord, 0, binary_record},
                      LayoutCase{"rgen/bin/2010.are", ArrayFileLayout::BinaryRecord, 0, binary_record}));

TEST(Layouts, TheOversizedFieldIsTheStarredCellInBothEditions) {
  const Runs& r = runs();
  for (const char* f : {"v12/ks/2010.mi", "v11/ks/2010.mi"}) {
    const grid::ArrayFile a = grid::read_array_file(r.at(f));
    EXPECT_EQ(a.asterisks, 1) << f;
    // Nodes count from 1 and the mark vector from 0, hence the subtraction. Together with the
    // count of 1 above, this shows that no other cell was taken for asterisks.
    EXPECT_EQ(a.mark[std::size_t(r.starred_node - 1)], CellMark::Asterisks) << f;
  }
}

TEST(Layouts, TextAndBinaryRecordsOfOneRunHoldTheSameCells) {
  const Runs& r = runs();
  for (const char* name : {"2008.06.rch", "2010.are"}) {
    const grid::ArrayFile t = grid::read_array_file(r.at(std::string("rgen/out/") + name));
    const grid::ArrayFile b = grid::read_array_file(r.at(std::string("rgen/bin/") + name));
    // The text form is rounded when printed, so the two agree only within a relative 1e-8 of the
    // binary value. For a binary 0 the tolerance is 0 too, and the text must then read exactly 0.
    for (std::size_t k = 0; k < t.value.size(); ++k)
      ASSERT_NEAR(t.value[k], b.value[k], 1e-8 * std::fabs(b.value[k])) << name << " node " << k + 1;
  }
}

// Plot files: the cells they name hold their values; no other cell is listed.
TEST(Layouts, PlotFilesOfEachConvention) {
  const Runs& r = runs();
  for (const char* f : {"v12/ks/pumpgrid2010.dat", "v11/ks/pumpgrid2010.dat", "v12/ks/2010migrid.dat",
                        "sw/ks/swretgrid2010.dat", "sw/ks/swacresgrid2010.dat"}) {
    SCOPED_TRACE(f);
    const grid::ArrayFile a = grid::read_array_file(r.at(f));
    EXPECT_EQ(a.layout, ArrayFileLayout::PlotFile);
    std::map<long, double> listed;
    std::istringstream in(r.tree.read(f));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::string x, y, v, iloc, jloc, node;
      // A data line has at least six blank-separated words. The header is run together into fewer,
      // so the extraction fails and the line is skipped; a blank line would go the same way.
      if (!(l >> x >> y >> v >> iloc >> jloc >> node)) continue;  // the header of the return-flow file
      // Keyed by the node number as printed, which counts from 1; the lookup below therefore asks
      // for k + 1.
      listed[std::stol(node)] = std::strtod(v.c_str(), nullptr);
    }
    ASSERT_GT(listed.size(), 10u);
    for (std::size_t k = 0; k < a.value.size(); ++k) {
      auto it = listed.find(long(k) + 1);
      if (it == listed.end()) {
        ASSERT_EQ(a.mark[k], CellMark::Unlisted) << "node " << k + 1;
      } else {
        ASSERT_EQ(a.mark[k], CellMark::Value) << "node " << k + 1;
        ASSERT_EQ(a.value[k], it->second) << "node " << k + 1;
      }
    }
  }
}

// Each copy gets its own line end, so the result always closes with a newline and n is the number
// of lines when the text itself has none.
std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

// The content is a std::string and not a C string because some cases contain NUL bytes. The parts
// are searched for separately, so the wording between them may change without breaking the test.
struct BadCase {
  const char* what;
  std::string content;
  std::vector<std::string> message;  // parts the message must hold
};

TEST(Layouts, FilesThatAreNoneOfTheLayoutsAreNamedWithWhatWasExpected) {
  std::string row_of_zeros;
  for (int c = 0; c < 326; ++c) row_of_zeros += "   0.0";
  std::string bad_row = row_of_zeros;
  // Replaces the second field, offsets 6 to 11, which the message counts from 1 as characters 7 to
  // 12. The replacement has the same length, so the line width stays right and the field's text is
  // the sole fault.
  bad_row.replace(6, 6, "  1x.0");
  std::string one_too_many;
  // A row has 326 values, so the 327th belongs to row 2 although the line has not ended.
  for (int c = 0; c < 327; ++c) one_too_many += " 0.";
  std::string short_binary(100, '\0');
  // The record mark is the byte length of the data: 53790 doubles of 8 bytes make 430320. With an
  // 8-byte mark before and after, a full file has 430336 bytes, the size the message must name.
  // The mark at the front lets these 100 bytes be taken for a binary record cut short.
  const std::int64_t mark = 430320;
  std::memcpy(short_binary.data(), &mark, 8);

  // Line counts are kept whole around a planted fault, so that nothing else is wrong: 6 + 1 +
  // 53783 lines make 53790, and 2 + 1 + 162 rows make 165. Nodes run along the rows, node = (row -
  // 1) * 326 + column, so row 1, column 1 is node 1, and 53791 would fall in row 166. Contents
  // with a NUL pass their length explicitly, because a string built from the bare literal would
  // stop at the NUL.
  const BadCase cases[] = {
      {"a listing", "  grp twnshp range\n 1 2 x\n", {"f: not an array file", "expected 53790 lines"}},
      {"one line short", repeat("   0.0", 53789), {"f: holds 53789 lines", "has 53790"}},
      {"a field not a value", repeat("   0.0", 6) + "  ab.c\n" + repeat("   0.0", 53783),
       {"f, line 7", "characters 1 to 6", "'  ab.c'"}},
      {"a line of other length", repeat("   0.0", 100) + "    0.0\n" + repeat("   0.0", 53689),
       {"f, line 101", "7 characters", "every line of this array has 6"}},
      {"a bad field in a row", repeat(row_of_zeros, 2) + bad_row + "\n" + repeat(row_of_zeros, 162),
       {"f, line 3", "characters 7 to 12"}},
      {"a plot line naming another node", " 1. 2. 3.5 1 1 2\n", {"f, line 1", "node 2 is not the node of row 1, column 1"}},
      {"a plot line off the grid", " 1. 2. 3.5 166 1 53791\n", {"f, line 1", "row 166, column 1 is not a cell"}},
      {"a cell listed twice", " 1. 2. 3.5 1 1 1\n 1. 2. 4.5 1 1 1\n", {"f, line 2", "listed a second time"}},
      {"a short binary record", short_binary, {"f: a binary record of 100 bytes", "430336"}},
      {"a row running on", one_too_many + "\n", {"f, line 1", "row 1 ends inside this line"}},
      {"too few list values", " 1. 2. 3.\n", {"f: holds 3 values", "53790"}},
      // nothing in the file
      {"an empty file", "", {"f: an empty file, not an array"}},
      {"blank lines only", "\n  \n", {"f: holds only blanks and line ends"}},
      // non-finite words the programs never write
      {"nan in a field", repeat("   0.0", 2) + "   nan\n" + repeat("   0.0", 53787), {"f, line 3", "characters 1 to 6", "'   nan'"}},
      {"inf in a field", repeat("   0.0", 4) + "   inf\n" + repeat("   0.0", 53785), {"f, line 5", "'   inf'"}},
      {"Infinity in a row", repeat(row_of_zeros, 1) + "   0.0" + " Infin" + row_of_zeros.substr(12) + "\n" +
                                repeat(row_of_zeros, 163),
       {"f, line 2", "characters 7 to 12"}},
      {"nan in a list row", " 0. nan 0.\n", {"f, line 1", "column 5", "'nan'"}},
      {"a plot-file word in a list row", " 0. 0. Infinity\n", {"f, line 1", "column 8", "'Infinity'"}},
      {"inf as a plot value", " 1. 2. inf 1 1 1\n", {"f, line 1", "column 8", "'inf'"}},
      // numbers not in the form the layout writes
      {"two decimals", repeat("   0.0", 6) + "  1.05\n" + repeat("   0.0", 53783), {"f, line 7", "'  1.05'"}},
      {"four decimals", repeat("   0.0", 8) + "0.0001\n" + repeat("   0.0", 53781), {"f, line 9", "'0.0001'"}},
      {"no decimal", repeat("   0.0", 1) + "    12\n" + repeat("   0.0", 53788), {"f, line 2", "'    12'"}},
      {"a plus sign", repeat("   0.0", 3) + "  +1.0\n" + repeat("   0.0", 53786), {"f, line 4", "'  +1.0'"}},
      {"a first line of two decimals", "  1.05\n" + repeat("   0.0", 53789), {"f, line 1", "'  1.05'"}},
      // what the terminal must not take as commands
      {"escape sequences in the text", "\033]0;owned\007\033[2J\r\n", {"'\\033]0;owned\\007\\033[2J\\r'"}},
      // a NUL byte is told at its line
      {"a NUL in a field", repeat("   0.0", 3000) + std::string("  1\0.0\n", 7) + repeat("   0.0", 50789),
       {"f, line 3001", "characters 1 to 6", "'  1\\000.0'"}},
      {"a NUL in a plot line", std::string(" 1. 2. 3.5 1 1 1\n 1. 2. 4\0 1 1 2\n", 34), {"f, line 2", "'4\\000'"}},
      {"a NUL on the first line", std::string("ab\0c\n   0.0\n", 12),
       {"f: not an array file: found binary content of 12 bytes", "a NUL byte on line 1, character 3"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      grid::parse_array_file(c.content, "f");
      ADD_FAILURE() << "read without complaint";
    } catch (const grid::ArrayFileError& e) {
      // EXPECT rather than ASSERT, so one run shows which of the parts are absent.
      for (const std::string& part : c.message) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

// A run with no cell to list writes its plot file empty, or with its header
// alone; an empty file of any other name is no array.
TEST(Layouts, AnEmptyPlotFileListsNoCell) {
  // The third argument says whether the name is that of a plot file. Empty content is accepted on
  // that ground, while the header line identifies itself and passes with false.
  for (const auto& [content, plot_name] : {std::pair{"", true}, std::pair{"\n", true},
                                           std::pair{" x_fty_ftswretrowcolnode\n", false}}) {
    const grid::ArrayFile a = grid::parse_array_file(content, "f", plot_name);
    EXPECT_EQ(a.layout, ArrayFileLayout::PlotFile);
    EXPECT_EQ(std::count(a.mark.begin(), a.mark.end(), CellMark::Unlisted), grid::nnode);
  }
}

// NaN and the infinities as each writer spells them are read as cells of
// their own, kept out of the values; the value keeps what the word says.
TEST(Layouts, NonFiniteWordsAsTheProgramsWriteThem) {
  const double inf = std::numeric_limits<double>::infinity();
  std::string plain_row, row;
  for (int c = 0; c < 326; ++c) plain_row += "   1.0";
  row = plain_row;
  // Three fields of 6 characters take the place of the first 18, so the row keeps its length and
  // its 326 fields.
  row.replace(0, 18, "   NaN  +Inf  -Inf");
  std::string plain_list_row, list_row;
  for (int c = 0; c < 326; ++c) plain_list_row += " 1.";
  for (int c = 0; c < 326; ++c) list_row += c == 0 ? " NAN." : c == 1 ? " INF." : c == 2 ? " -INF." : " 1.";
  // Zero bytes read as 0.0, so cells after the first three are finite. The mark goes at both ends,
  // and the record starts at offset 8, just behind the leading mark.
  std::string binary(430336, '\0');
  const std::int64_t mark = 430320;
  std::memcpy(binary.data(), &mark, 8);
  std::memcpy(binary.data() + binary.size() - 8, &mark, 8);
  const double record[3] = {std::nan(""), inf, -inf};
  std::memcpy(binary.data() + 8, record, sizeof record);
  struct Case {
    const char* what;
    std::string content;
    // These are nodes 1, 2, 3 and so on; the rest of the content is finite or unlisted, so the
    // size of this list is also the expected count of non-finite cells.
    std::vector<double> first;  // the first cells
  };
  const Case cases[] = {
      {"F6.1, both editions", "   NaN\n   Inf\n  +Inf\n  -Inf\n" + repeat("   1.0", 53786), {NAN, inf, inf, -inf}},
      {"F7.1", "    NaN\n    Inf\n   -Inf\n" + repeat("    1.0", 53787), {NAN, inf, -inf}},
      {"a row of F6.1", row + "\n" + repeat(plain_row, 164), {NAN, inf, -inf}},
      {"printed rows", list_row + "\n" + repeat(plain_list_row, 164), {NAN, inf, -inf}},
      {"binary record", binary, {NAN, inf, -inf}},
      {"plot file", " 1. 2. NaN 1 1 1\n 1. 2. Infinity 1 2 2\n 1. 2. -Infinity 1 3 3\n 1. 2. +Infinity 1 4 4\n",
       {NAN, inf, -inf, inf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const grid::ArrayFile a = grid::parse_array_file(c.content, "f");
    EXPECT_EQ(a.not_finite, int(c.first.size()));
    EXPECT_EQ(std::count(a.mark.begin(), a.mark.end(), CellMark::NotFinite), a.not_finite);
    for (std::size_t k = 0; k < c.first.size(); ++k) {
      EXPECT_EQ(a.mark[k], CellMark::NotFinite) << k;
      // NaN is unequal even to itself and needs isnan; infinities compare equal when their signs
      // agree, so a lost minus sign would show.
      if (std::isnan(c.first[k]))
        EXPECT_TRUE(std::isnan(a.value[k])) << k;
      else
        EXPECT_EQ(a.value[k], c.first[k]) << k;
    }
  }
}

// A file larger than its layout allows is refused from its size, without
// reading it: a sparse file of 2 GB costs neither time nor memory.
TEST(Layouts, AFileLargerThanItsLayoutIsRefusedUnread) {
  testsupport::ScratchTree t("arrayfile-large");
  struct Case {
    const char* head;
    const char* says;
  };
  // The first head begins with a value line, from which the layout and its size limit follow. The
  // second yields nothing but line ends, so only the limit common to the layouts can be named.
  for (const Case& c : {Case{"   0.0\n", "more than an array written as one value per line can have"},
                        Case{"", "more than any array file can have"}}) {
    t.write("big.pmp", repeat(c.head, 1000));
    // Extends the file to 2147483648 bytes with a hole instead of written data. The cast comes
    // before the shift because 2 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(t.at("big.pmp").c_str(), off_t(2) << 30), 0);
    try {
      grid::read_array_file(t.at("big.pmp"));
      ADD_FAILURE() << "read without complaint";
    } catch (const grid::ArrayFileError& e) {
      EXPECT_NE(std::string(e.what()).find("2147483648 bytes, " + std::string(c.says)), std::string::npos) << e.what();
    }
  }
}

// Names are shown with their control characters escaped.
TEST(Layouts, NamesAreShownEscaped) {
  try {
    // Empty content under a name not flagged as a plot file is a sure way to an error, and the
    // message opens with the name. The doubled backslashes in the expected text are the printed
    // escapes, not control characters.
    grid::parse_array_file("", "ks/\033[2J\033]0;x\007.pmp");
    ADD_FAILURE() << "read without complaint";
  } catch (const grid::ArrayFileError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("ks/\\033[2J\\033]0;x\\007.pmp: an empty file")) << e.what();
  }
}

}  // namespace
}  // namespace toolstest

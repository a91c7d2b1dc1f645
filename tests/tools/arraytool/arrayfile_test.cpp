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

#include "grid/arrayfile.h"
#include "runs.h"

namespace toolstest {
namespace {

using grid::ArrayFileLayout;
using grid::CellMark;

struct LayoutCase {
  std::string file;
  ArrayFileLayout layout;
  int width;
  std::function<std::vector<double>(const std::string&)> by_hand;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ValuesAndAsterisksAsWritten) {
  const LayoutCase& c = GetParam();
  const Runs& r = runs();
  const grid::ArrayFile a = grid::read_array_file(r.at(c.file));
  EXPECT_EQ(a.layout, c.layout);
  EXPECT_EQ(a.field_width, c.width);
  const std::vector<double> want = c.by_hand(r.tree.read(c.file));
  ASSERT_EQ(want.size(), std::size_t(grid::nnode));
  long nonzero = 0, starred = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    if (std::isnan(want[k])) {
      ++starred;
      EXPECT_EQ(a.mark[k], CellMark::Asterisks) << "node " << k + 1;
      continue;
    }
    ASSERT_EQ(a.mark[k], CellMark::Value) << "node " << k + 1;
    ASSERT_EQ(a.value[k], want[k]) << "node " << k + 1;
    nonzero += want[k] != 0;
  }
  EXPECT_GT(nonzero, 10) << "the sample run should put values on this array";
  EXPECT_EQ(a.asterisks, starred);
}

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
    EXPECT_EQ(a.mark[std::size_t(r.starred_node - 1)], CellMark::Asterisks) << f;
  }
}

TEST(Layouts, TextAndBinaryRecordsOfOneRunHoldTheSameCells) {
  const Runs& r = runs();
  for (const char* name : {"2008.06.rch", "2010.are"}) {
    const grid::ArrayFile t = grid::read_array_file(r.at(std::string("rgen/out/") + name));
    const grid::ArrayFile b = grid::read_array_file(r.at(std::string("rgen/bin/") + name));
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
      if (!(l >> x >> y >> v >> iloc >> jloc >> node)) continue;  // the header of the return-flow file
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

std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

struct BadCase {
  const char* what;
  std::string content;
  std::vector<std::string> message;  // parts the message must hold
};

TEST(Layouts, FilesThatAreNoneOfTheLayoutsAreNamedWithWhatWasExpected) {
  std::string row_of_zeros;
  for (int c = 0; c < 326; ++c) row_of_zeros += "   0.0";
  std::string bad_row = row_of_zeros;
  bad_row.replace(6, 6, "  1x.0");
  std::string one_too_many;
  for (int c = 0; c < 327; ++c) one_too_many += " 0.";
  std::string short_binary(100, '\0');
  const std::int64_t mark = 430320;
  std::memcpy(short_binary.data(), &mark, 8);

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
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      grid::parse_array_file(c.content, "f");
      ADD_FAILURE() << "read without complaint";
    } catch (const grid::ArrayFileError& e) {
      for (const std::string& part : c.message) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

TEST(Layouts, AnEmptyPlotFileListsNoCell) {
  for (const char* content : {"", " x_fty_ftswretrowcolnode\n"}) {
    const grid::ArrayFile a = grid::parse_array_file(content, "f");
    EXPECT_EQ(a.layout, ArrayFileLayout::PlotFile);
    EXPECT_EQ(std::count(a.mark.begin(), a.mark.end(), CellMark::Unlisted), grid::nnode);
  }
}

}  // namespace
}  // namespace toolstest

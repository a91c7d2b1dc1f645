#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/inputs.h"
#include "grid/outputs.h"
#include "records/bulk.h"
#include "records/stop.h"
#include "test_files.h"

namespace {

// Builds n records of which only the first carries values. A full record has 652 characters, two
// for each of the 326 columns, while the first may be much shorter.
std::string rows(int n, const std::string& first = " 1 1") {
  std::string s = first + "\n";
  for (int k = 1; k < n; ++k) s += std::string(652, ' ') + "\n";
  return s;
}

// The fields are two characters wide, so "-1 1" is -1 and 1 with no separator between them, and
// columns past the end of the record read as 0. A negative flag still makes a cell active. One
// record fewer than the 165 rows must stop the run.
TEST(Boundary, ShortRecordsAndNegativeFlags) {
  grid::IntArray ib;
  grid::read_ibound(ib, write_file("ibound", rows(165, "-1 1")), records::current);
  EXPECT_EQ(ib(1, 1), -1);
  EXPECT_EQ(ib(2, 1), 1);
  EXPECT_EQ(ib(3, 1), 0);
  EXPECT_TRUE(grid::active(ib, 1, 1));
  EXPECT_THROW(grid::read_ibound(ib, write_file("ibound_short", rows(164)), records::current), records::RunStop);
}

// The header has numbers in it, so reading it as data would show up in the first row.
TEST(County, HeaderIsSkipped) {
  grid::IntArray cty;
  grid::read_county(cty, write_file("cty", "header 1 2 3\n" + rows(165, " 7 3")), records::current);
  EXPECT_EQ(cty(1, 1), 7);
  EXPECT_EQ(cty(2, 1), 3);
}

// A record gives township, range, section, tract, x and y. When a tract is named twice the later
// record wins, and a tract never named yields 0 for both coordinates instead of a stop.
TEST(TractTable, LookupOverwriteAndMissing) {
  grid::TractTable t;
  t.read(write_file("coords", "3 20 5 16 1000.5 14500000.0\n1 1 1 1 5 6\n1 1 1 1 7 8\n"), records::current);
  float x, y;
  t.lookup(3, 20, 5, 16, x, y);
  EXPECT_EQ(x, 1000.5f);
  EXPECT_EQ(y, 14500000.0f);
  t.lookup(1, 1, 1, 1, x, y);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 8.0f);
  t.lookup(2, 2, 2, 2, x, y);
  EXPECT_EQ(x, 0.0f);
  t.lookup(21, 1, 1, 1, x, y);  // outside the table: like a tract never named
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
}

// The second argument is the position, counted from 0, of the first of four consecutive indices in
// a kept record. The result holds an x, y pair for each record in order, with zeros for a tract
// the table does not have.
TEST(TractTable, LookupAllTakesTheTractOfEveryKeptRecord) {
  grid::TractTable t;
  t.read(write_file("coords_all", "3 20 5 16 1000.5 14500000.0\n"), records::current);
  const struct {
    const char* content;
    int first;
    bool fits;
  } cases[] = {
      {"7 3 20 5 16 2.5\n8 1 1 1 1 3.5\n", 1, true},  // group, tract, acres
      {"7 3 20\n", 1, false},                          // too narrow for four indices
      {"7 3 20 5 16 2.5\n", 3, false},                 // four indices from item 4 pass the end
      {"7 3 20 5 16 2.5\n", -1, false},
  };
  for (const auto& c : cases) {
    records::InputFile f(write_file("kept_tracts", c.content), records::current);
    records::KeptRecords kept;
    std::int32_t v[6] = {};
    float acres = 0.0f;
    // Picks the number of items to read from the length of the content: "7 3 20" and its line feed
    // make 7 characters and are read as three items, the longer contents as six.
    if (std::string_view(c.content).size() > 8) {
      records::RecordReader::read_each(f, {v[0], v[1], v[2], v[3], v[4], acres}, [] {}, &kept);
    } else {
      records::RecordReader::read_each(f, {v[0], v[1], v[2]}, [] {}, &kept);
    }
    if (!c.fits) {
      EXPECT_THROW(t.lookup_all(kept, c.first), std::logic_error) << c.content << " from " << c.first;
      continue;
    }
    EXPECT_EQ(t.lookup_all(kept, c.first), (std::vector<float>{1000.5f, 14500000.0f, 0.0f, 0.0f}));
  }
}

// The message must name the line of the bad record as well as the cause, so the first case puts a
// good record ahead of the bad one.
TEST(TractTable, BadRecordsStopTheRun) {
  const struct {
    const char* content;
    const char* message;
  } cases[] = {
      {"1 1 1 1 5 6\n21 1 1 1 5 6\n", "line 2: tract outside the coordinate table: township 21, range 1, section 1, tract 1"},
      {"1 1 37 1 5 6\n", "line 1: tract outside the coordinate table: township 1, range 1, section 37, tract 1"},
      {"1 1 1 1 5 x\n", "line 1: Bad real number in item 6 of list input"},
  };
  for (const auto& c : cases) {
    grid::TractTable t;
    try {
      t.read(write_file("coords_bad", c.content), records::current);
      ADD_FAILURE() << c.content;
    } catch (const records::RunStop& s) {
      EXPECT_NE(std::string(s.what()).find(c.message), std::string::npos) << s.what();
    }
  }
}

TEST(TractTable, ReadAheadGivesTheSameTableAndTheSameStops) {
  std::string content;
  for (int k = 0; k < 40000; ++k)
    content += std::to_string(1 + k % 20) + " " + std::to_string(1 + k / 20 % 45) + " " +
               std::to_string(1 + k / 900 % 36) + " 1 " + std::to_string(280000 + k) + ".25 " +
               std::to_string(14700000 + k) + ".50\n";
  const std::string good = write_file("coords_ahead", content);
  grid::TractTable plain, ahead;
  plain.read(good, records::current);
  ahead.read_ahead(good, records::current);
  ahead.read(good, records::current);
  // The records after the first 32400 name those tracts again, in other
  // pieces of the file: the later record holds.
  for (int k = 0; k < 40000; k += 7) {
    float x1, y1, x2, y2;
    plain.lookup(1 + k % 20, 1 + k / 20 % 45, 1 + k / 900 % 36, 1, x1, y1);
    ahead.lookup(1 + k % 20, 1 + k / 20 % 45, 1 + k / 900 % 36, 1, x2, y2);
    const int last = k % 32400 + (k % 32400 + 32400 < 40000 ? 32400 : 0);
    ASSERT_EQ(x1, float(280000 + last) + 0.25f) << k;
    ASSERT_EQ(y1, float(14700000 + last) + 0.5f) << k;
    ASSERT_EQ(x1, x2);
    ASSERT_EQ(y1, y2);
  }
  const std::size_t cut = content.find('\n', 500000) + 1;  // well inside the file, between pieces or not
  const auto lines_before = std::count(content.begin(), content.begin() + std::ptrdiff_t(cut), '\n');
  // Records that are not plain well inside the file: a null item, which
  // keeps the value of the record before, and a record over two lines. The
  // records after them still name tracts of earlier ones.
  {
    const std::string odd = write_file("coords_ahead_odd", content.substr(0, cut) + "3 3 3 3,,9.5\n4 4 4\n4 7.25 8.5\n" +
                                                              content.substr(cut));
    grid::TractTable one_by_one, read_ahead;
    one_by_one.read(odd, records::current);
    read_ahead.read_ahead(odd, records::current);
    read_ahead.read(odd, records::current);
    float x1, y1, x2, y2;
    one_by_one.lookup(3, 3, 3, 3, x1, y1);
    read_ahead.lookup(3, 3, 3, 3, x2, y2);
    EXPECT_EQ(x1, float(280000 + lines_before - 1) + 0.25f);  // the x of the record before
    EXPECT_EQ(y1, 9.5f);
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2, y1);
    for (int k = 0; k < 40000; k += 7) {
      one_by_one.lookup(1 + k % 20, 1 + k / 20 % 45, 1 + k / 900 % 36, 1, x1, y1);
      read_ahead.lookup(1 + k % 20, 1 + k / 20 % 45, 1 + k / 900 % 36, 1, x2, y2);
      ASSERT_EQ(x1, x2) << k;
      ASSERT_EQ(y1, y2) << k;
    }
    one_by_one.lookup(4, 4, 4, 4, x1, y1);
    EXPECT_EQ(x1, 7.25f);
    read_ahead.lookup(4, 4, 4, 4, x2, y2);
    EXPECT_EQ(x2, 7.25f);
  }
  // A file missing when read ahead, or bad, is reported by read() in its turn.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {(temp_dir() / "coords_missing").string(), "Cannot open file"},
      {write_file("coords_ahead_bad", content + "1 1 1 99 5 6\n"), "line 40001: tract outside the coordinate table"},
      {write_file("coords_ahead_bad_early", content.substr(0, cut) + "1 1 1 99 5 6\n" + content.substr(cut)),
       "line " + std::to_string(lines_before + 1) + ": tract outside the coordinate table: township 1, range 1, "
                                                    "section 1, tract 99"},
  };
  for (const auto& c : cases) {
    grid::TractTable t;
    t.read_ahead(c.path, records::current);
    try {
      t.read(c.path, records::current);
      ADD_FAILURE() << c.path;
    } catch (const records::RunStop& s) {
      EXPECT_NE(std::string(s.what()).find(c.message), std::string::npos) << s.what();
    }
  }
}

// The leading number runs down from 44 while the lines run up, so a reader that took it for the
// county would be caught. County 3 is the third line, which starts with 42 and alone has the given
// May factor.
std::string factors(float may) {
  std::string s;
  for (int c = 1; c <= 44; ++c)
    s += std::to_string(45 - c) + " " + (c == 3 ? std::to_string(may) : std::string("0.5")) +
         " 0.1 0.1 0.1 0.1 0.1 County name\n";
  return s;
}

// May is the first factor on a line and June the second. County 3 gets 100 * 0.2 = 20, county 0
// gets 100 * 0.5 = 50 by way of county 1, and a negative volume gives 0. The returned total is
// that of the month, 20 + 50 = 70.
TEST(MonthlyFactors, SplitRules) {
  grid::MonthlyFactors fac;
  fac.read(write_file("fac", factors(0.2f)), records::current, nullptr);
  grid::IntArray cty;
  grid::RealArray annual, work;
  cty(1, 1) = 3;
  annual(1, 1) = 100.0f;
  cty(2, 1) = 0;  // county 0 takes county 1
  annual(2, 1) = 100.0f;
  annual(3, 1) = -5.0f;
  float may = grid::split_month(annual, cty, fac, 5, work);
  EXPECT_EQ(work(1, 1), 20.0f);
  EXPECT_EQ(work(2, 1), 50.0f);
  EXPECT_EQ(work(3, 1), 0.0f);
  EXPECT_EQ(may, 70.0f);
  grid::split_month(annual, cty, fac, 6, work);
  EXPECT_FLOAT_EQ(work(2, 1), 10.0f);
}

// The table ends at county 44. The same cell passes with a volume of 0 and stops once it has 1,
// with a message that names the county, column and row.
TEST(MonthlyFactors, CountyOutsideTheTableStopsOnlyWhereAFactorIsNeeded) {
  grid::MonthlyFactors fac;
  fac.read(write_file("fac2", factors(0.2f)), records::current, nullptr);
  grid::IntArray cty;
  grid::RealArray annual, work;
  cty(5, 2) = 45;  // no volume on this cell: no factor needed
  EXPECT_NO_THROW(grid::split_month(annual, cty, fac, 5, work));
  annual(5, 2) = 1.0f;
  try {
    grid::split_month(annual, cty, fac, 5, work);
    FAIL();
  } catch (const records::RunStop& s) {
    EXPECT_NE(std::string(s.what()).find("county 45 of the cell in column 5, row 2"), std::string::npos);
  }
}

// One county line where 44 are needed.
TEST(MonthlyFactors, ShortFileStops) {
  grid::MonthlyFactors fac;
  EXPECT_THROW(fac.read(write_file("fac3", "1 0.1 0.1 0.1 0.1 0.1 0.1 a\n"), records::current, nullptr),
               records::RunStop);
}

TEST(Outputs, PlotLinesAndArrayLayouts) {
  grid::IntArray ib;
  grid::RealArray v;
  ib(1, 1) = 1;
  v(1, 1) = 2.5f;
  v(2, 1) = 3.0f;  // inactive: not listed
  ib(1, 2) = -1;
  v(1, 2) = 0.0f;  // zero: not listed
  auto path = (temp_dir() / "plot.dat").string();
  {
    // The inner block ends the life of the output file before its content is read back.
    records::OutputFile out(path, records::current);
    grid::write_plot_lines(out, v, ib);
  }
  EXPECT_EQ(read_file(path), "   268663.000       14961366.0       2.50000000               1           1           1\n");
  auto arr = (temp_dir() / "rows.dat").string();
  float total = 0;
  {
    records::OutputFile out(arr, records::earlier);
    // A line is 326 fields of 6 characters and a line feed, 1957 in all. The activity flags are
    // not passed here, so the total takes in the inactive cell too: 2.5 + 3.0 = 5.5.
    grid::write_model_array(out, v, grid::ArrayLayout::OneRowPerLine, records::Format("(f6.1)"), &total);
  }
  std::string a = read_file(arr);
  EXPECT_EQ(a.size(), 165u * 1957u);
  EXPECT_EQ(a.substr(0, 12), "   2.5   3.0");
  EXPECT_EQ(total, 5.5f);
  {
    // Opens the same path again; the exact size checked below shows that nothing of the former
    // content remains. Each value takes 7 characters and a line feed, and columns advance before
    // rows.
    records::OutputFile out(arr, records::current);
    grid::write_model_array(out, v, grid::ArrayLayout::OneValuePerLine, records::Format("(f7.1)"));
  }
  a = read_file(arr);
  EXPECT_EQ(a.size(), 53790u * 8u);
  EXPECT_EQ(a.substr(0, 16), "    2.5\n    3.0\n");
}

}  // namespace

namespace {

// The cell in column 5, row 3 has a volume but a county past the table. Rows go out whole, so the
// four cells before it in row 3 must not appear. Each of the 326 lines of a row has 6 characters
// and a line feed.
TEST(MonthlyArray, AStopOnACellKeepsTheRowsWrittenBeforeIt) {
  grid::MonthlyFactors fac;
  fac.read(write_file("fac4", factors(0.2f)), records::current, nullptr);
  grid::IntArray cty;
  grid::RealArray annual, work;
  annual(1, 1) = 100.0f;
  cty(1, 1) = 3;
  annual(5, 3) = 1.0f;
  cty(5, 3) = 45;
  auto path = (temp_dir() / "month.pmp").string();
  try {
    // Declared inside the try block, so that the stop destroys it before the file is read.
    records::OutputFile out(path, records::current);
    grid::write_monthly_array(out, annual, cty, fac, 5, work, grid::ArrayLayout::OneValuePerLine,
                              records::Format("(f6.1)"));
    FAIL();
  } catch (const records::RunStop&) {
  }
  std::string a = read_file(path);
  EXPECT_EQ(a.size(), 2u * 326u * 7u);  // rows 1 and 2
  EXPECT_EQ(a.substr(0, 7), "  20.0\n");
}

}  // namespace

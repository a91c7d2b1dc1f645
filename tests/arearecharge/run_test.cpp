// Whole runs: which arrays are written, their names, values and layouts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "workdir.h"

namespace rgentest {
namespace {

// The value texts of a text array, cell by cell.
std::vector<std::string> cells(const std::string& text) {
  // Line ends count as blanks here, so the way an array is wrapped into lines does not matter; an
  // empty file gives an empty list.
  std::istringstream in(text);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

// Arrays are stored row by row, 326 columns to a row, while rows and columns count from 1: at(10,
// 10) is 9 * 326 + 9 = 2943, and the last cell, at(165, 326), is 53789.
std::size_t at(int row, int col) { return static_cast<std::size_t>((row - 1) * 326 + col - 1); }

// A return is shared out by acreage over the whole area, inactive cells included: 8 over 30 + 10
// acres gives 8 * 30 / 40 = 6 and 8 * 10 / 40 = 2. When column 11 is inactive its share of 2 is
// dropped, not moved, so the first cell must stay at 6 instead of rising to 8.
TEST(Run, ThirtyAndTenAcres) {
  for (bool inactive : {false, true}) {
    workdir w;
    w.mkdir("out");
    w.write("a.acr", acreage({{{10, 10}, "30"}, {{10, 11}, "10"}}));
    w.write("ret.txt", "YRMO A\n199005 8\n");
    std::string ib;
    for (int r = 1; r <= 165; ++r) {
      std::string row = flagrow(" 1");
      // Fields are two characters wide, so column 11 starts at offset (11 - 1) * 2 = 20.
      if (r == 10 && inactive) row.replace(20, 2, " 0");  // column 11
      ib += row + "\n";
    }
    w.write("ib.txt", ib);
    outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\nIBOUND ib.txt\nAREA A a.acr\nRETURN ret.txt\n");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");
    std::vector<std::string> rech = cells(w.read("out/1990.05.rch"));
    // Stops the test on a short array, since the cells are indexed without a bounds check below.
    ASSERT_EQ(rech.size(), 53790u);
    EXPECT_EQ(rech[at(10, 10)], "6.");
    EXPECT_EQ(rech[at(10, 11)], inactive ? "0." : "2.");
    std::vector<std::string> area = cells(w.read("out/1990.are"));
    EXPECT_EQ(area[at(10, 10)], "30.");
    EXPECT_EQ(area[at(10, 11)], inactive ? "0." : "10.");
  }
}

// A month gets no .rch file when its returns add up to 0, even if single cells would not be 0, nor
// when nothing lands on active cells. The yearly .are file follows other rules: it holds the
// acreage of the areas that had a return in that year, so January's 5 and -5 still count for it.
TEST(Run, WhichArraysAreWritten) {
  workdir w;
  w.mkdir("out");
  w.write("a.acr", acreage({{{10, 10}, "30"}}));
  w.write("b.acr", acreage({{{20, 20}, "10"}}));
  std::string ib;
  for (int r = 1; r <= 165; ++r) ib += flagrow(r == 30 ? " 0" : " 1") + "\n";
  w.write("ib.txt", ib);
  w.write("c.acr", acreage({{{30, 5}, "7"}}));  // on an inactive row
  w.write("ret.txt",
          "YRMO A B C OUT\n"
          "199001 5 -5 0 0\n"     // a total of exactly 0: no file
          "199002 0 0 0 9\n"      // only the outside point: nothing to spread
          "199003 0 0 4 0\n"      // only inactive acreage: an all-zero array
          "199004 0 2 0 0\n"
          "199107 1 0 0 0\n"      // 1991: A only
          "199301 0 0 0 0\n");    // 1992 and 1993: no returns
  outcome o = runpar(w,
                     "FILE out rch are\nTRANSIENT 1990 1993\nIBOUND ib.txt\nAREA A a.acr\nAREA B b.acr\n"
                     "AREA C c.acr\nAREA OUT * 100 100\nRETURN ret.txt\n");
  ASSERT_EQ(o.status, 0);
  // A point outside the grid only draws a message; the status above stays 0 and the other areas
  // are still processed.
  EXPECT_EQ(o.out, " AREA outside domain AREA OUT * 100 100\n");
  EXPECT_EQ(w.list("out"), (std::vector<std::string>{"1990.04.rch", "1990.are", "1991.07.rch", "1991.are"}));
  std::vector<std::string> a1990 = cells(w.read("out/1990.are"));
  EXPECT_EQ(a1990[at(10, 10)], "30.");  // A had returns of 5 in January
  EXPECT_EQ(a1990[at(20, 20)], "10.");
  std::vector<std::string> a1991 = cells(w.read("out/1991.are"));
  EXPECT_EQ(a1991[at(10, 10)], "30.");
  // B has no return in 1991, so its acreage is left out of that year's array although the same
  // input file serves all years.
  EXPECT_EQ(a1991[at(20, 20)], "0.");
  std::vector<std::string> r = cells(w.read("out/1990.04.rch"));
  // B has a single cell, so it takes April's 2 undivided.
  EXPECT_EQ(r[at(20, 20)], "2.");
}

// The area is one acre in one cell, so that cell takes the whole return and the third value of
// each file shows how that number is written. A minus sign takes the place of the second leading
// blank: "  12.5" but " -3.25".
TEST(Run, ValueTextsAndLines) {
  workdir w;
  w.mkdir("out");
  w.write("a.acr", acreage({{{1, 3}, "1"}}));
  w.write("ret.txt",
          "YRMO A\n200001 12.5\n200002 100\n200003 1E10\n200004 0.00001\n200005 -3.25\n200006 -0.00001\n");
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 2000 2000\nAREA A a.acr\nRETURN ret.txt\n");
  ASSERT_EQ(o.status, 0);
  struct Case {
    const char* file;
    const char* line;
  } cases[] = {
      {"out/2000.01.rch", "  0.  0.  12.5  0."},
      {"out/2000.02.rch", "  0.  0.  100.  0."},
      {"out/2000.03.rch", "  0.  0.  1.E+10  0."},
      {"out/2000.04.rch", "  0.  0.  1.E-05  0."},
      {"out/2000.05.rch", "  0.  0. -3.25  0."},
      {"out/2000.06.rch", "  0.  0. -1.E-05  0."},
      {"out/2000.are", "  0.  0.  1.  0."},
  };
  for (const Case& c : cases) {
    std::string text = w.read(c.file);
    // Compares only the first four values; the rest of the file is covered by the line length and
    // the count of values.
    EXPECT_EQ(text.substr(0, std::string(c.line).size()), c.line) << c.file;
    // Every line under 80 columns, 165 rows of 326 values.
    std::istringstream in(text);
    std::string line;
    std::size_t longest = 0;
    while (std::getline(in, line)) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 80u);
    EXPECT_EQ(cells(text).size(), 53790u);
  }
}

// The first and last cells hold 1 and 3 of 4 acres, so a return of 8 gives 2 and 6, and -4 gives
// -1 in the first cell. Using both corners also pins down where the array begins and ends.
TEST(Run, BinaryArrays) {
  workdir w;
  w.mkdir("out");
  w.write("a.acr", acreage({{{1, 1}, "1"}, {{165, 326}, "3"}}));
  w.write("ret.txt", "YRMO A\n200001 8\n200012 -4\n");
  outcome o = runpar(w, "FILE out rch are BIN\nTRANSIENT 2000 2000\nAREA A a.acr\nRETURN ret.txt\n");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(w.list("out"), (std::vector<std::string>{"2000.01.rch", "2000.12.rch", "2000.are"}));
  // 53790 values of 8 bytes make 430320, and an 8-byte length before and after them brings the
  // file to 430336.
  for (const std::string& f : w.list("out")) EXPECT_EQ(w.read("out/" + f).size(), 430336u) << f;
  std::vector<double> jan = binvalues(w.read("out/2000.01.rch"));
  // binvalues returns an empty vector when the lengths are wrong, so the size has to hold before
  // any cell is read.
  ASSERT_EQ(jan.size(), 53790u);
  EXPECT_EQ(jan[0], 2.0);
  EXPECT_EQ(jan[53789], 6.0);
  std::vector<double> dec = binvalues(w.read("out/2000.12.rch"));
  EXPECT_EQ(dec[0], -1.0);
  EXPECT_EQ(binvalues(w.read("out/2000.are"))[53789], 3.0);
}

TEST(Run, OutputDirectoryAndNames) {
  workdir w;
  w.write("a.acr", acreage({{{10, 10}, "30"}}));
  w.write("ret.txt", "YRMO A\n199005 8\n199006 8\n");
  // A directory of 20 characters keeps its first 16.
  w.mkdir("abcdefghijklmnop");
  // Only the directory with the cut name exists, so a run that used all 20 characters would fail
  // to open its first file.
  outcome o = runpar(w, "FILE abcdefghijklmnopqrst rch are\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(w.list("abcdefghijklmnop"), (std::vector<std::string>{"1990.05.rch", "1990.06.rch", "1990.are"}));

  // A quoted directory may hold blanks; an existing file is replaced.
  w.mkdir("my out");
  // Much longer than the text of an array: if the old content were not cut off, the x's left at
  // the end would add a value to the count below.
  w.write("my out/1990.05.rch", std::string(2000000, 'x'));
  o = runpar(w, "FILE \"my out\" rch are\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(cells(w.read("my out/1990.05.rch")).size(), 53790u);

  // A directory that does not exist ends the run at the first array.
  o = runpar(w, "FILE nodir rch are\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n");
  // May is the first array due, ahead of June and of the yearly acreage, so its name is the one in
  // the message.
  EXPECT_EQ(o.out, " Cannot open file nodir/1990.05.rch\n");
  EXPECT_EQ(o.status, 1);
}

// /dev/full can be opened but reports a full device on writing, so this reaches the write error
// and not the open error of a missing directory.
TEST(Run, AFailedWriteEndsTheRun) {
  workdir w;
  w.mkdir("out");
  w.write("a.acr", acreage({{{10, 10}, "30"}}));
  w.write("ret.txt", "YRMO A\n199005 8\n199006 8\n");
  // A device that takes no data.
  ASSERT_EQ(::symlink("/dev/full", w.at("out/1990.06.rch").c_str()), 0);
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.out, " Cannot write to file out/1990.06.rch\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(cells(w.read("out/1990.05.rch")).size(), 53790u);  // written before the failure, kept
  // The yearly acreage comes after the months, so a run that stops in June does not get to it.
  EXPECT_FALSE(w.exists("out/1990.are"));
}

// An area name matches its column label when the first 32 characters agree after uppercasing. Here
// these are A_RATHER_LONG_AREA_NAME_OF_FORTY, and whatever follows them on either side is ignored.
TEST(Run, AreaNamesAreKeptUppercasedTo32Characters) {
  workdir w;
  w.mkdir("out");
  w.write("a.acr", acreage({{{10, 10}, "30"}}));
  std::string name40 = "a_rather_long_area_name_of_forty_chars__";
  ASSERT_EQ(name40.size(), 40u);
  // The label differs after its 32nd character only.
  std::string label = "A_RATHER_LONG_AREA_NAME_OF_FORTY_XXXXXXX";
  w.write("ret.txt", "YRMO " + label + "\n199005 8\n");
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\nAREA " + name40 + " a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  // The 32nd character is X here and Y in the area's name, so the difference lies just inside the
  // part that is kept.
  w.write("ret.txt", "YRMO A_RATHER_LONG_AREA_NAME_OF_FORTX\n199005 8\n");
  o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\nAREA " + name40 + " a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.out, " Data label out of order A_RATHER_LONG_AREA_NAME_OF_FORTX ret.txt\n");
}

}  // namespace
}  // namespace rgentest

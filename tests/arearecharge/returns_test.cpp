// The data files named by IBOUND, AREA and RETURN, run through the program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "readers.h"
#include "workdir.h"

namespace rgentest {
namespace {

// Two areas, A and B, each on one cell; BIN output so cells can be looked at.
void layout(const workdir& w) {
  w.mkdir("out");
  // With a single cell per area, that cell takes the whole return, so the tests can compare a cell
  // directly with the figure in the return file.
  w.write("a.acr", acreage({{{10, 10}, "30"}}));
  w.write("b.acr", acreage({{{20, 20}, "10"}}));
}

const std::string par = "FILE out rch are bin\nTRANSIENT 1990 1999\nAREA A a.acr\nAREA b b.acr\nRETURN ret.txt\n";
// Arrays are stored row by row from the north with 326 columns, counted from 0: row 10, column 10
// is 9 * 326 + 9 = 2943.
const int cellA = 9 * 326 + 9;
const int cellB = 19 * 326 + 19;

outcome withreturns(const workdir& w, const std::string& returns) {
  w.write("ret.txt", returns);
  return runpar(w, par);
}

struct Fatal {
  const char* returns;
  const char* message;
};

TEST(ReturnFile, FatalMessages) {
  // The header is stricter than the data lines: a tab does not part its labels and a carriage
  // return stays in the last one, so both give a label out of order. Month 13 of 2039 is fatal
  // although the run covers 1990 to 1999, because months are checked for every year in the table,
  // not just the years asked for.
  const Fatal cases[] = {
      {"", " Cannot read file ret.txt\n"},
      {"\n199005 1 2\n", " Invalid time label ret.txt\n"},
      {"YRMO A\n", " Invalid data label ret.txt\n"},
      {"YRMO B A\n", " Data label out of order B ret.txt\n"},
      {"YRMO A\tB\n", " Data label out of order A\tB ret.txt\n"},
      {"YRMO A B\r\n199005 1 2\r\n", " Data label out of order B\r ret.txt\n"},
      {"YRMO A B\n1990.05 1 2\n", " Invalid year-mo in file ret.txt\n"},
      {"YRMO A B\n203913 1 2\n", " Invalid year-month  13\n"},
      {"YRMO A B\n199000 1 2\n", " Invalid year-month  0\n"},
      {"YRMO A B\n199005 1\n", " Invalid data in file ret.txt\n"},
      {"YRMO A B\n199005 1 two\n", " Invalid data in file ret.txt\n"},
  };
  for (const Fatal& c : cases) {
    workdir w;
    layout(w);
    outcome o = withreturns(w, c.returns);
    EXPECT_EQ(o.out, c.message) << c.returns;
    EXPECT_EQ(o.status, 1) << c.returns;
    EXPECT_TRUE(w.list("out").empty());
  }
  workdir w;
  layout(w);
  // No ret.txt has been written here, which gives "Cannot open"; the empty file in the first case
  // opens and gives "Cannot read".
  EXPECT_EQ(runpar(w, par).out, " Cannot open file ret.txt\n");
}

TEST(ReturnFile, HeaderLabelsMatchWithoutRegardToCase) {
  // The first label may be any word, or several in quotes, and labels after the last area are
  // ignored. The parameter file itself names the second area in lower case.
  for (const char* header : {"yrmo a b", "\"year month\" A B extra labels", "T a \"B\""}) {
    workdir w;
    layout(w);
    outcome o = withreturns(w, std::string(header) + "\n199005 3 4\n");
    EXPECT_EQ(o.out, "") << header;
    EXPECT_EQ(o.status, 0) << header;
    EXPECT_EQ(w.list("out"), (std::vector<std::string>{"1990.05.rch", "1990.are"})) << header;
  }
}

TEST(ReturnFile, YearMonthsOutsideTheTableAreSkipped) {
  workdir w;
  layout(w);
  // The year is tested before the month and the values, so 193913 with letters for values and
  // 205113 are passed over where the same faults inside the table would be fatal. Data lines
  // accept tabs and a carriage return.
  outcome o = withreturns(w,
                          "YRMO A B\n"
                          "# a comment line\n"
                          "\t\n"
                          "193913 x y\n"      // year 1939: not looked at
                          "99912 1 1\n"       // a year below 1000
                          "-199005 1 1\n"
                          "205113 1 1\n"
                          "199002\t5\t0\r\n"
                          "199003 1 1 more values\n"
                          "199003 2 0\n");    // the later line counts
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(w.list("out"), (std::vector<std::string>{"1990.02.rch", "1990.03.rch", "1990.are"}));
  std::vector<double> mar = binvalues(w.read("out/1990.03.rch"));
  ASSERT_EQ(mar.size(), 53790u);
  // The later line replaces the earlier one: adding them would give 3 here, and keeping B's old
  // value would leave 1 in the next check.
  EXPECT_EQ(mar[cellA], 2.0);
  EXPECT_EQ(mar[cellB], 0.0);
}

TEST(ReturnFile, ASecondReturnReplacesTheWholeTable) {
  workdir w;
  layout(w);
  // The two tables share no month, so anything kept from the first would show as arrays for 1990
  // or 1995.
  w.write("first.txt", "YRMO A B\n199005 1 1\n199506 1 1\n");
  w.write("ret.txt", "YRMO A B\n199106 4 0\n");
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1999\nAREA A a.acr\nAREA B b.acr\n"
                        "RETURN first.txt\nRETURN ret.txt\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(w.list("out"), (std::vector<std::string>{"1991.06.rch", "1991.are"}));
}

TEST(ReturnFile, LongLinesAreReadWhole) {
  workdir w;
  layout(w);
  // A value that starts beyond column 1024.
  outcome o = withreturns(w, "YRMO A B\n199005" + std::string(1100, ' ') + "1.25 0\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(binvalues(w.read("out/1990.05.rch"))[cellA], 1.25);
}

TEST(ActiveCells, FileFormsAndErrors) {
  std::string ones;
  for (int r = 0; r < 165; ++r) ones += flagrow(" 1") + "\n";
  // Any nonzero flag tried here, -1 as well as 1, makes a cell active.
  std::string minus;
  for (int r = 0; r < 165; ++r) minus += flagrow("-1") + "\r\n";
  std::string zeros;  // row 10 inactive
  for (int r = 1; r <= 165; ++r) zeros += flagrow(r == 10 ? " 0" : " 1") + "\n";
  // Row 10 of 600 characters: columns 301 to 326 are 0.
  std::string shortrow;
  // A flag takes two characters, so 600 of them hold 300 flags. Columns 300 and 301 are tested
  // below as the last one present and the first one missing.
  for (int r = 1; r <= 165; ++r) shortrow += (r == 10 ? flagrow(" 1").substr(0, 600) : flagrow(" 1")) + "\n";

  struct Case {
    std::string ibound;   // "*" for IBOUND *
    int col;              // the area's cell is (10, col)
    bool active;
  } cases[] = {
      {"*", 310, true}, {ones, 310, true}, {minus, 310, true}, {zeros, 310, false},
      {shortrow, 300, true}, {shortrow, 301, false},
  };
  for (const Case& c : cases) {
    workdir w;
    w.mkdir("out");
    // The second cell brings the total to 40 acres, so the tested cell should get 8 * 30 / 40 = 6
    // when active.
    w.write("a.acr", acreage({{{10, c.col}, "30"}, {{11, 1}, "10"}}));
    w.write("ret.txt", "YRMO A\n199005 8\n");
    std::string name = c.ibound == "*" ? "*" : "ib.txt";
    if (name != "*") w.write(name, c.ibound);
    // IBOUND comes last on purpose: the flags must still apply to areas and returns read before
    // it.
    outcome o = runpar(w, "FILE out rch are bin\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\nIBOUND " + name + "\n");
    ASSERT_EQ(o.status, 0) << o.out;
    std::vector<double> rech = binvalues(w.read("out/1990.05.rch"));
    ASSERT_EQ(rech.size(), 53790u);
    EXPECT_EQ(rech[static_cast<std::size_t>(9 * 326 + c.col - 1)], c.active ? 6.0 : 0.0) << c.col;
  }
}

TEST(ActiveCells, ShortOrBadFiles) {
  // A short row is filled with zeros, but a missing row is an error, as are a letter or a decimal
  // point in a flag.
  std::string rows164;
  for (int r = 0; r < 164; ++r) rows164 += flagrow(" 1") + "\n";
  std::string letter;
  for (int r = 0; r < 165; ++r) letter += (r == 50 ? " 1 a" : flagrow(" 1")) + "\n";
  std::string point;
  for (int r = 0; r < 165; ++r) point += (r == 0 ? "1." : flagrow(" 1")) + "\n";
  for (const std::string& bad : {rows164, letter, point, std::string("")}) {
    workdir w;
    layout(w);
    w.write("ib.txt", bad);
    // One line is enough, since the flags are read when IBOUND is met, before the missing FILE
    // could be reported.
    outcome o = runpar(w, "IBOUND ib.txt\n");
    EXPECT_EQ(o.out, " Error reading file ib.txt\n");
    EXPECT_EQ(o.status, 1);
  }
}

TEST(AcreageFile, LayoutsAndErrors) {
  // The acres add up to 16, the same as the return below, so each cell's recharge equals its
  // acres. A stray value in any other cell would change the total and so all three recharge
  // figures.
  std::map<std::pair<int, int>, std::string> cells = {{{1, 1}, "2.5"}, {{1, 326}, "1E1"}, {{165, 13}, "3.5"}};
  // The header holds numbers to show that it is skipped and not read as acres. The first row is 1
  // + 324 + 1 = 326 values, with the exponent written as D.
  std::string compact = "1 2 3 header numbers\n2.5 324*0 1D1\n";
  for (int r = 2; r <= 164; ++r) compact += "326*0\n";
  // Twelve null items leave columns 1 to 12 as they were, 3.5 goes to column 13, and the slash
  // ends the row with the rest untouched.
  compact += "12*, 3.5/\n";
  for (const std::string& file : {acreage(cells, 326, "1 2 3"), acreage(cells, 10, "1 2 3"), compact}) {
    workdir w;
    w.mkdir("out");
    w.write("a.acr", file);
    w.write("ret.txt", "YRMO A\n199005 16\n");
    outcome o = runpar(w, "FILE out rch are bin\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n");
    ASSERT_EQ(o.status, 0) << o.out;
    std::vector<double> area = binvalues(w.read("out/1990.are"));
    ASSERT_EQ(area.size(), 53790u);
    EXPECT_EQ(area[0], 2.5);
    EXPECT_EQ(area[325], 10.0);
    EXPECT_EQ(area[164 * 326 + 12], 3.5);
    std::vector<double> rech = binvalues(w.read("out/1990.05.rch"));
    EXPECT_EQ(rech[0], 2.5);
    EXPECT_EQ(rech[325], 10.0);
    EXPECT_EQ(rech[164 * 326 + 12], 3.5);
  }
  std::string shortfile = "h\n";
  for (int r = 1; r <= 164; ++r) shortfile += "326*0\n";
  // The last row is one value short of 326, so the file ends before the read is complete.
  shortfile += "325*0\n";
  std::string badvalue = acreage({{{80, 80}, "1.5x"}});
  for (const auto& [file, message] :
       std::vector<std::pair<std::string, std::string>>{{"", " Error reading file header a.acr\n"},
                                                        {shortfile, " Error reading file a.acr\n"},
                                                        {badvalue, " Error reading file a.acr\n"}}) {
    workdir w;
    w.write("a.acr", file);
    outcome o = runpar(w, "AREA A a.acr\n");
    EXPECT_EQ(o.out, message);
    EXPECT_EQ(o.status, 1);
  }
}

TEST(PointArea, Placement) {
  // Cells are 5280 feet wide and the grid starts at (266023, 14092806), so the east edge is 266023
  // + 326 * 5280 = 1987303. Rows count down from the north: in the last case y lies 208506.85 feet
  // up, which is 39 whole cells, and 165 - 39 gives row 126.
  struct Case {
    double x, y;
    bool inside;
    int col, row;
  } cases[] = {
      {266023.0, 14092806.0, true, 1, 165},      // the south-west corner
      {266022.9, 14092806.0, false, 0, 0},       // a tenth of a foot west
      {266023.0, 14092805.9, false, 0, 0},
      {266023.0 + 5280.0, 14092806.0 + 5280.0, true, 2, 164},  // on internal boundaries: east and north
      {266023.0 + 5279.9, 14092806.0 + 5279.9, true, 1, 165},
      {1987302.9, 14964005.9, true, 326, 1},
      {1987303.0, 14500000.0, false, 0, 0},      // the east edge
      {1000000.0, 14964006.0, false, 0, 0},      // the north edge
      {651911.2, 14301312.85, true, 74, 126},
  };
  for (const Case& c : cases) {
    rgen::placement p = rgen::place(c.x, c.y);
    EXPECT_EQ(p.inside, c.inside) << c.x << " " << c.y;
    // Column and row are compared only for inside points; the zeros in the outside cases are
    // fillers.
    if (c.inside) {
      EXPECT_EQ(p.col, c.col) << c.x;
      EXPECT_EQ(p.row, c.row) << c.y;
    }
  }
}

TEST(PointArea, OutsidePointsWarnAndKeepTheirPlace) {
  workdir w;
  w.mkdir("out");
  w.write("ret.txt", "YRMO SW EAST NORTH\n199005 8 100 100\n");
  // The points outside give no acres, which would be fatal for a point inside. They still hold
  // their places in the list, so the labels EAST and NORTH must be present and their returns of
  // 100 go to no cell.
  std::string par =
      "FILE out rch are bin\nTRANSIENT 1990 1990\n"
      "AREA sw * 266023 14092806 40\n"
      "AREA east * 1987303 14500000\n"
      "AREA north * 1000000 14964006.0   # on the north edge of the grid, well past column eighty\n"
      "RETURN ret.txt\n";
  outcome o = runpar(w, par);
  EXPECT_EQ(o.out,
            " AREA outside domain AREA east * 1987303 14500000\n"
            " AREA outside domain \n"
            " AREA north * 1000000 14964006.0   # on the north edge of the grid, well past column eighty\n");
  EXPECT_EQ(o.status, 0);
  std::vector<double> rech = binvalues(w.read("out/1990.05.rch"));
  ASSERT_EQ(rech.size(), 53790u);
  // Index 164 * 326 is row 165, column 1. The point is its area's only cell, so it takes the full
  // 8.
  EXPECT_EQ(rech[164 * 326], 8.0);
  std::vector<double> area = binvalues(w.read("out/1990.are"));
  EXPECT_EQ(area[164 * 326], 40.0);
}

}  // namespace
}  // namespace rgentest

// arraytool totals: the figures of a file against those worked out here from
// the file's own lines; a run folder's months in order with the year's total;
// and the command line of the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "grid/grid.h"
#include "runs.h"
#include "scratch.h"

namespace toolstest {
namespace {

// Runs the arraytool program on sample files and damaged copies, and checks its exit status,
// standard output and standard error. Expected numbers come from figures(), fed with values read
// straight from the same file, while csv_rows() splits the program's CSV so that the column enum
// can index each row. Row 0 is the header, so data starts at row 1. Tests that write files do so
// in a scratch tree of their own, and the shared runs() tree is only read. csv_rows() drops quote
// marks and splits at commas outside them: 'a,"b,c"' gives two fields, a and b,c.
std::vector<std::vector<std::string>> csv_rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) f.push_back(cur), cur.clear();
      else cur += c;
    }
    f.push_back(cur);
    rows.push_back(f);
  }
  return rows;
}

// Columns: file,what,unit,layout,sum,nonzero,smallest,largest,column,row,node,asterisks
// ...,nonfinite
enum { File, What, Unit, LayoutCol, SumCol, Nonzero, Smallest, Largest, Column, Row, Node, Asterisks, NotFinite };

// The tests compare sums as text, so this must print one decimal as the CSV does: 12.34 becomes
// "12.3". The L in the format matches long double; without it the argument would be misread.
std::string tenths(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1Lf", v);
  return buf;
}

// A largest_node of 0 means that no number was seen, since nodes count from 1.
struct Figures {
  long double sum = 0;
  long nonzero = 0, starred = 0;
  // Starts far below the data so that the first number replaces it, even in an array of negative
  // values.
  double largest = -1e300;
  long largest_node = 0;
};

// For {0, 2.5, NaN, 2.5} this gives sum 5.0, nonzero 2, starred 1, and largest 2.5 at node 2.
Figures figures(const std::vector<double>& v) {
  Figures f;
  for (std::size_t k = 0; k < v.size(); ++k) {
    // A NaN must be left out before the sums: it would turn the whole sum into NaN, and it would
    // count as nonzero because NaN != 0 is true.
    if (std::isnan(v[k])) {
      ++f.starred;
      continue;
    }
    f.sum += v[k];
    f.nonzero += v[k] != 0;
    // The strict comparison keeps the first of equal maxima, and the + 1 turns the index from 0
    // into a node number from 1.
    if (v[k] > f.largest) f.largest = v[k], f.largest_node = long(k) + 1;
  }
  return f;
}

TEST(Totals, OneFileAsSummedHere) {
  const Runs& r = runs();
  for (const char* file : {"v12/ks/2010.07.pmp", "v12/ks/2010.mi", "v11/ks/2010.mi", "sw/ks/2010.asw"}) {
    SCOPED_TRACE(file);
    const std::string text = r.tree.read(file);
    // The v11 file is read with several values to a line, the other three with one value to a
    // line; the wrong reader would give wrong expected figures.
    const Figures want = figures(std::string(file).starts_with("v11") ? rows_per_line(text) : values_per_line(text));
    const auto res = arraytool({"totals", "--csv", file});
    ASSERT_EQ(res.status, 0) << res.err;
    const auto rows = csv_rows(res.out);
    // Stops the test here unless there is a header and one data row, because rows[1] is indexed
    // next.
    ASSERT_EQ(rows.size(), 2u) << res.out;
    const auto& f = rows[1];
    EXPECT_EQ(f[File], file);
    EXPECT_EQ(f[SumCol], tenths(want.sum));
    EXPECT_EQ(f[Nonzero], std::to_string(want.nonzero));
    EXPECT_EQ(f[Largest], tenths(want.largest));
    EXPECT_EQ(f[Node], std::to_string(want.largest_node));
    int j, i;
    // Fills j with the column and i with the row of the node, so the CSV's cell is checked against
    // the grid's own numbering.
    grid::node_cell(int(want.largest_node), j, i);
    EXPECT_EQ(f[Column], std::to_string(j));
    EXPECT_EQ(f[Row], std::to_string(i));
    EXPECT_EQ(f[Asterisks], std::to_string(want.starred));
  }
}

TEST(Totals, BinaryRecordsSumToTheirDoubles) {
  const Runs& r = runs();
  const Figures want = figures(binary_record(r.tree.read("rgen/bin/2010.07.rch")));
  const auto res = arraytool({"totals", "--csv", "rgen/bin/2010.07.rch"});
  ASSERT_EQ(res.status, 0) << res.err;
  const auto rows = csv_rows(res.out);
  ASSERT_EQ(rows.size(), 2u);
  // The tolerance is relative: for a sum of 50,000,000 it allows a difference of 0.05.
  EXPECT_NEAR(std::stod(rows[1][SumCol]), double(want.sum), 1e-9 * double(want.sum));
  EXPECT_EQ(rows[1][LayoutCol], "binary record");
  EXPECT_EQ(rows[1][Node], std::to_string(want.largest_node));
}

TEST(Totals, ARunFolderMonthsInOrderThenTheYearsTotal) {
  const Runs& r = runs();
  const auto res = arraytool({"totals", "--csv", "v12/ks"});
  ASSERT_EQ(res.status, 0) << res.err;
  const auto rows = csv_rows(res.out);
  std::vector<std::string> files;
  for (std::size_t i = 1; i < rows.size(); ++i) files.push_back(rows[i][File]);
  // Each monthly kind is followed by its own total line, marked with * in place of the month; the
  // yearly files come last.
  const std::vector<std::string> want{
      "2010.05.pmp", "2010.06.pmp", "2010.07.pmp", "2010.08.pmp", "2010.09.pmp", "2010.10.pmp", "2010.*.pmp",
      "2010.05.rcg", "2010.06.rcg", "2010.07.rcg", "2010.08.rcg", "2010.09.rcg", "2010.10.rcg", "2010.*.rcg",
      "2010.agw", "2010.mi", "pumpgrid2010.dat", "gwretgrid2010.dat", "acresgrid2010.dat", "2010migrid.dat"};
  EXPECT_EQ(files, want);
  // The year's total is the sum of the six months, cell by cell.
  std::vector<double> year(std::size_t(grid::nnode), 0.0);
  // Cells are added before figures() runs because the counts of the months cannot be added: a cell
  // pumped in both May and June is one nonzero cell of the year.
  for (int m = 5; m <= 10; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "v12/ks/2010.%02d.pmp", m);
    const std::vector<double> v = values_per_line(r.tree.read(name));
    for (std::size_t k = 0; k < v.size(); ++k) year[k] += v[k];
  }
  const Figures f = figures(year);
  // Row 7 is the pumping total: the header is row 0 and May to October are rows 1 to 6.
  EXPECT_EQ(rows[7][SumCol], tenths(f.sum));
  EXPECT_EQ(rows[7][Nonzero], std::to_string(f.nonzero));
  EXPECT_EQ(rows[7][Node], std::to_string(f.largest_node));
  EXPECT_EQ(rows[7][What], "2010 groundwater pumping, year total (6 months)");
}

TEST(Totals, TheTableForPeople) {
  const auto res = arraytool({"totals", "rgen/out"});
  ASSERT_EQ(res.status, 0) << res.err;
  std::istringstream in(res.out);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_TRUE(header.starts_with("file ")) << header;
  EXPECT_NE(header.find("asterisks"), std::string::npos);
  EXPECT_TRUE(first.starts_with("2006.04.rch  April 2006 area-return recharge (.rch)")) << first;
  // The leading newline ties the match to the start of a table line.
  EXPECT_NE(res.out.find("\n2006.*.rch "), std::string::npos);
  EXPECT_NE(res.out.find("\n2006.are "), std::string::npos);
}

TEST(Totals, FilesThatAreNotArrays) {
  auto res = arraytool({"totals", "v12/ks/check2010.out"});
  EXPECT_EQ(res.status, 2);
  EXPECT_NE(res.err.find("v12/ks/check2010.out: not an array file"), std::string::npos) << res.err;
  EXPECT_NE(res.err.find("expected"), std::string::npos);
  // In a run folder, listings are passed over.
  res = arraytool({"totals", "sw/ks"});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.out.find("flumer_check"), std::string::npos);
}

// The file with its line `line` (from 1) replaced by `field`.
std::string with_line(std::string text, int line, const std::string& field) {
  std::size_t at = 0;
  for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  return text.replace(at, text.find('\n', at) - at, field);
}

// Damaged files: each refused with status 2, naming the file (and the line
// and characters where it is damaged); the other files of the command are
// still reported. NaN and Inf as the programs write them are read, counted
// and kept out of the sum.
TEST(Totals, DamagedFilesAreRefusedAndTheOthersReported) {
  const Runs& r = runs();
  testsupport::ScratchTree t("totals-damaged");
  const std::string good = r.tree.read("v12/ks/2010.07.pmp");
  ASSERT_EQ(good.substr(0, 7), "   0.0\n");
  const auto good_sum = csv_rows(arraytool({"totals", "--csv", "v12/ks/2010.07.pmp"}).out)[1][SumCol];
  struct Case {
    const char* what;
    std::string content;
    int status;
    std::vector<std::string> says;  // on standard error
    const char* not_finite = "";    // the file's count, when it is read
  };
  // Case matters: lowercase nan and inf are refused, while NaN and -Inf are read and counted as 2
  // values that are not finite.
  const Case cases[] = {
      {"emptied", "", 2, {"ks/2012.07.pmp: an empty file, not an array of any layout"}},
      {"blank lines", "\n\n\n", 2, {"ks/2012.07.pmp: holds only blanks"}},
      {"nan", with_line(good, 3, "   nan"), 2, {"ks/2012.07.pmp, line 3: characters 1 to 6, '   nan'"}},
      {"inf", with_line(good, 4, "   inf"), 2, {"ks/2012.07.pmp, line 4: characters 1 to 6, '   inf'"}},
      {"two decimals", with_line(good, 5, "  1.05"), 2, {"ks/2012.07.pmp, line 5", "'  1.05'"}},
      {"four decimals", with_line(good, 6, "0.0001"), 2, {"ks/2012.07.pmp, line 6", "'0.0001'"}},
      {"escape sequences", "\033]0;owned\007\033[2J\n", 2, {"'\\033]0;owned\\007\\033[2J'"}},
      {"NaN and Inf as written", with_line(with_line(good, 1, "   NaN"), 2, "  -Inf"), 0, {}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.write("ks/2012.07.pmp", c.content);
    t.write("ks/2012.08.pmp", good);
    const auto res = t.run(ARRAYTOOL, {"totals", "--csv", "ks/2012.07.pmp", "ks/2012.08.pmp"});
    EXPECT_EQ(res.status, c.status) << res.err;
    for (const std::string& part : c.says) EXPECT_NE(res.err.find(part), std::string::npos) << res.err;
    EXPECT_EQ(res.err.find('\033'), std::string::npos) << "a raw escape reached the terminal";
    const auto rows = csv_rows(res.out);
    // A refused file leaves the header and the good file, 2 rows; an accepted one adds its own
    // row, making 3. The good file is last either way.
    ASSERT_EQ(rows.size(), c.status == 0 ? 3u : 2u) << res.out;
    EXPECT_EQ(rows.back()[File], "ks/2012.08.pmp");
    if (c.status == 0) {
      EXPECT_EQ(rows[1][SumCol], good_sum);
      EXPECT_EQ(rows[1][NotFinite], c.not_finite);
    }
  }
}

// A plot file listing the values in the cells of row 1 from column 1 on.
std::string plot_row(const std::vector<std::string>& values) {
  std::string t;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int col = int(k) + 1;
    t += "  " + std::to_string(268663 + 5280 * (col - 1)) + ".0  14961366.0  " + values[k] + "  1  " +
         std::to_string(col) + "  " + std::to_string(col) + "\n";
  }
  return t;
}

// A sum beyond the largest double is shown as overflow and is trouble, never
// NaN; one that passes it on the way and comes back within it is the sum. A
// year's total of months whose cells add up beyond it likewise.
TEST(Totals, SumsBeyondTheLargestNumberAreOverflow) {
  testsupport::ScratchTree t("totals-overflow");
  struct Case {
    std::vector<std::string> values;
    const char* sum;  // "" : the value of the first cell
  };
  const Case cases[] = {
      {{"1.7E+308", "1.7E+308"}, "overflow"},
      {{"-1.7E+308", "-1.7E+308"}, "overflow"},
      {{"1.7E+308", "1.7E+308", "-1.7E+308"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    t.write("ks/pumpgrid2012.dat", plot_row(c.values));
    const auto res = t.run(ARRAYTOOL, {"totals", "--csv", "ks/pumpgrid2012.dat"});
    const auto rows = csv_rows(res.out);
    ASSERT_EQ(rows.size(), 2u) << res.out << res.err;
    EXPECT_EQ(rows[1][SumCol], *c.sum ? c.sum : rows[1][Largest]) << res.out;
    const bool over = std::string(c.sum) == "overflow";
    EXPECT_EQ(res.status, over ? 2 : 0) << res.err;
    EXPECT_EQ(res.err.find("ks/pumpgrid2012.dat: the sum is beyond the largest number") != std::string::npos, over)
        << res.err;
  }
  t.remove("ks");
  std::string one_cell;  // an array of list-style rows, 1.7E+308 in its first cell
  for (int i = 1; i <= grid::nrow; ++i) {
    for (int j = 1; j <= grid::ncol; ++j) one_cell += i == 1 && j == 1 ? " 1.7E+308" : " 0.0";
    one_cell += '\n';
  }
  for (const char* m : {"05", "06"}) t.write(std::string("ks/2012.") + m + ".rch", one_cell);
  const auto res = t.run(ARRAYTOOL, {"totals", "--csv", "ks"});
  EXPECT_EQ(res.status, 2) << res.err;
  EXPECT_NE(res.err.find("2012.*.rch: the sum is beyond"), std::string::npos) << res.err;
  const auto rows = csv_rows(res.out);
  ASSERT_EQ(rows.size(), 4u) << res.out;
  EXPECT_EQ(rows[3][SumCol], "overflow") << res.out;
}

// Names of folders and files, and the kinds their extensions tell, reach the
// terminal with their control characters escaped: in the file and "what"
// columns of the files and of the year's totals, in the table and in --csv.
TEST(Totals, NamesInEveryColumnAreEscaped) {
  const Runs& r = runs();
  testsupport::ScratchTree t("totals-escapes");
  const std::string good = r.tree.read("v12/ks/2010.07.pmp");
  const std::string folder = "ks\033]0;owned\007", ext = "r\033[2Jx";
  for (const char* m : {"05", "06"}) t.write("run/" + folder + "/2012." + m + "." + ext, good);
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "csv" : "table");
    const auto res = t.run(ARRAYTOOL, csv ? std::vector<std::string>{"totals", "--csv", "run"}
                                          : std::vector<std::string>{"totals", "run"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out.find('\033'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_EQ(res.out.find('\007'), std::string::npos);
    EXPECT_NE(res.out.find("ks\\033]0;owned\\007/2012.05.r\\033[2Jx"), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("ks\\033]0;owned\\007/2012.*.r\\033[2Jx"), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("May 2012 area-return recharge (.r\\033[2Jx)"), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("2012 area-return recharge (.r\\033[2Jx), year total"), std::string::npos) << res.out;
  }
}

// In a run folder, a month that cannot be read is left out of the year's
// total and the year's line says so.
TEST(Totals, AYearsLineNamesTheMonthsItLacks) {
  const Runs& r = runs();
  testsupport::ScratchTree t("totals-months");
  for (const char* m : {"05", "06", "07", "08", "10"})
    t.write(std::string("ks/2012.") + m + ".pmp", r.tree.read(std::string("v12/ks/2010.") + m + ".pmp"));
  // July is present but empty, and September was never copied. Both must be named as missing,
  // which leaves 4 months.
  t.write("ks/2012.07.pmp", "");
  const auto res = t.run(ARRAYTOOL, {"totals", "--csv", "ks"});
  EXPECT_EQ(res.status, 2);
  EXPECT_NE(res.err.find("ks/2012.07.pmp: an empty file"), std::string::npos) << res.err;
  const auto rows = csv_rows(res.out);
  // The header, four readable months and the total make 6 rows, so the total is row 5.
  ASSERT_EQ(rows.size(), 6u) << res.out;
  EXPECT_EQ(rows[5][What], "2012 groundwater pumping, year total (4 months, July and September missing)");
}

// Files of a folder whose names are no array's are said to be skipped, with
// the reason; a folder of which nothing is read is trouble.
TEST(Totals, SkippedFilesAreSaid) {
  const Runs& r = runs();
  testsupport::ScratchTree t("totals-skips");
  const std::string good = r.tree.read("v12/ks/2010.07.pmp");
  // Every file gets valid content, so only its name can be the reason for skipping it.
  for (const char* name : {"x.pmp", "2010.7.pmp", "copy_2010.07.pmp", "\xc3\xa9t\xc3\xa9.pmp", "\033[2J.rcg",
                           "notes.txt"})
    t.write(std::string("ks/") + name, good);
  auto res = t.run(ARRAYTOOL, {"totals", "ks"});
  EXPECT_EQ(res.status, 2);
  EXPECT_EQ(res.out, "");
  for (const char* name : {"x.pmp", "2010.7.pmp", "copy_2010.07.pmp", "\xc3\xa9t\xc3\xa9.pmp", "\\033[2J.rcg"})
    EXPECT_NE(res.err.find(std::string(name) + ": skipped: the name is not an array's"), std::string::npos)
        << name << "\n" << res.err;
  EXPECT_EQ(res.err.find("notes.txt"), std::string::npos) << res.err;
  // The count of 6 includes notes.txt, although that file gets no skip line of its own.
  EXPECT_NE(res.err.find("ks: no array file read: 6 files are not named as arrays"), std::string::npos) << res.err;
  EXPECT_EQ(res.err.find('\033'), std::string::npos);

  // One properly named file is enough for status 0, even with the six others still in the folder.
  t.write("ks/2012.07.pmp", good);
  res = t.run(ARRAYTOOL, {"totals", "ks"});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find("2012.07.pmp"), std::string::npos) << res.out;
}

// Every option that takes a value takes it as the next argument or after an
// equals sign, with the same outcome, in every command.
TEST(CommandLine, EveryOptionTakesItsValueAfterAnEqualsSign) {
  testsupport::ScratchTree t("options-equals");
  struct Case {
    std::vector<std::string> before;  // the command and its arguments
    std::string flag, value;
  };
  // One or more of each command's ways of reading its options.
  const Case cases[] = {
      {{"picture", "no.pmp"}, "--cell", "40"},
      {{"compare", "a", "b"}, "--tolerance", "-1"},
      {{"compare", "a", "b"}, "--picture", "maps"},
      {{"export", "no.pmp", "--to", "out"}, "--format", "png"},
      {{"budget"}, "--program", "wellfluxv12"},
      {{"budget"}, "--year", "2010"},
      {{"report", "--out", "p.html"}, "--year", "20x0"},
      {{"report", "--out", "p.html"}, "--month", "13"},
      {{"report", "--out", "p.html", "--period", "tree"}, "--departure", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before[0] + " " + c.flag);
    std::vector<std::string> apart = c.before, joined = c.before;
    apart.insert(apart.end(), {c.flag, c.value});
    joined.push_back(c.flag + "=" + c.value);
    const auto a = t.run(ARRAYTOOL, apart), j = t.run(ARRAYTOOL, joined);
    EXPECT_EQ(j.status, a.status);
    EXPECT_EQ(j.err, a.err);
    EXPECT_EQ(j.err.find("unknown option"), std::string::npos) << j.err;
    EXPECT_EQ(j.err.find("needs a value"), std::string::npos) << j.err;
  }
}

TEST(CommandLine, HelpVersionAndMistakes) {
  auto res = arraytool({"--help"});
  EXPECT_EQ(res.status, 0);
  EXPECT_NE(res.out.find("Usage: arraytool picture"), std::string::npos);
  res = arraytool({"--version"});
  EXPECT_EQ(res.status, 0);
  EXPECT_TRUE(res.out.starts_with("arraytool ")) << res.out;
  // The mistakes are no command, an unknown command, no file, an unknown option, and a compare
  // with a single file. Each must leave standard output empty and explain itself on standard
  // error.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{}, {"paint", "x"}, {"totals"}, {"totals", "--sum", "x"}, {"compare", "a"}}) {
    res = arraytool(bad);
    EXPECT_EQ(res.status, 2);
    EXPECT_TRUE(res.out.empty());
    EXPECT_FALSE(res.err.empty());
  }
}

}  // namespace
}  // namespace toolstest

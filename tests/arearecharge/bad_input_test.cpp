// Bad inputs for rgen: each run ends with its message on standard output and
// status 1, or, where the input is only an odd number, completes with the
// right arrays. No input is created or altered, and the arrays written before
// a stop are those a complete run writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stopped_runs.h"
#include "workdir.h"

namespace rgentest {
namespace {

namespace fs = std::filesystem;
using testsupport::Snapshot;

// Area A has 30 and 10 acres on cells (10,10) and (10,11); its returns are 8
// in May and 4 in June of 1990.
const std::string par = "FILE out rch are\nTRANSIENT 1990 1990\nIBOUND ib.txt\nAREA A a.acr\nRETURN ret.txt\n";

// A complete file has 165 rows; fewer rows make the file that is cut short.
std::string flags(int rows) {
  std::string s;
  for (int r = 0; r < rows; ++r) s += flagrow(" 1") + "\n";
  return s;
}

// Writes a complete, valid set of inputs, which a case then spoils in one place. Unspoiled, May's
// 8 gives 6 and 2 on the two cells.
void year(const workdir& w) {
  w.mkdir("out");
  w.write("ib.txt", flags(165));
  w.write("a.acr", acreage({{{10, 10}, "30"}, {{10, 11}, "10"}}));
  w.write("ret.txt", "YRMO A\n199005 8\n199006 4\n");
  w.write("rgen.par", par);
}

// Whatever stands at the path goes first, as a directory cannot be made where a file has the same
// name.
void make_directory(const workdir& w, const std::string& rel) {
  fs::remove_all(w.at(rel));
  w.mkdir(rel);
}

using testsupport::first_lines;
const std::string outputs_dir = "out/";

// A number of 1048576 digits, far beyond any integer type and long enough to overrun a fixed line
// buffer.
const std::string megabyte(1 << 20, '7');

// One way to spoil the inputs and what the run must then say. The defaults describe a stop before
// any output; among_outputs is set where arrays may already have been written.
struct Stop {
  const char* what;
  std::function<void(const workdir&)> spoil;
  std::string message;  // the whole of standard output
  bool among_outputs = false;
  std::vector<std::string> outputs_left = {};  // if given: every path left in the output directory
};

TEST(BadInput, EndsWithItsMessageAndLeavesInputsAndEarlierArraysAlone) {
  // Where a case replaces the parameter file by a single line, the message must come from that
  // line, before the absence of the others matters. The cut acreage file keeps 101 lines because
  // the first is a heading, which leaves 100 rows. In the last case May is written and June fails,
  // so both paths remain.
  const Stop cases[] = {
      {"parameter file is a directory", [](const workdir& w) { make_directory(w, "rgen.par"); },
       " Error opening parameter file\n"},
      {"missing parameter file", [](const workdir& w) { fs::remove(w.at("rgen.par")); },
       " Error opening parameter file\n"},
      {"start year of a megabyte of digits",
       [](const workdir& w) { w.write("rgen.par", "TRANSIENT " + megabyte + " 1990\n"); },
       " Invalid TRANSIENT start year\n"},
      {"end year in exponent form", [](const workdir& w) { w.write("rgen.par", "TRANSIENT 1990 2e3\n"); },
       " Invalid TRANSIENT end year\n"},
      {"point area at x NaN", [](const workdir& w) { w.write("rgen.par", "AREA P * NaN 14900000 5\n"); },
       " Invalid AREA X coordinate\n"},
      {"point area at y Infinity",
       [](const workdir& w) { w.write("rgen.par", "AREA P * 300000 Infinity 5\n"); },
       " Invalid AREA Y coordinate\n"},
      {"point area with letters in its acres",
       [](const workdir& w) { w.write("rgen.par", "AREA P * 300000 14900000 1O\n"); }, " Invalid AREA acres\n"},
      {"active-cell file cut short after 164 rows", [](const workdir& w) { w.write("ib.txt", flags(164)); },
       " Error reading file ib.txt\n"},
      {"letter in an active-cell field",
       [](const workdir& w) { w.write("ib.txt", flags(2) + " 1 x\n" + flags(162)); },
       " Error reading file ib.txt\n"},
      {"active-cell file is a directory", [](const workdir& w) { make_directory(w, "ib.txt"); },
       " Error opening file ib.txt\n"},
      {"missing active-cell file", [](const workdir& w) { fs::remove(w.at("ib.txt")); },
       " Error opening file ib.txt\n"},
      {"empty acreage file", [](const workdir& w) { w.write("a.acr", ""); }, " Error reading file header a.acr\n"},
      {"acreage file cut short after 100 rows",
       [](const workdir& w) { w.write("a.acr", first_lines(acreage({}), 101)); }, " Error reading file a.acr\n"},
      {"letter in an acreage value",
       [](const workdir& w) { w.write("a.acr", acreage({{{3, 7}, "3O"}})); }, " Error reading file a.acr\n"},
      {"acreage value of a megabyte of digits with a letter at its end",
       [](const workdir& w) { w.write("a.acr", acreage({{{3, 7}, megabyte + "x"}})); },
       " Error reading file a.acr\n"},
      {"acreage file is a directory", [](const workdir& w) { make_directory(w, "a.acr"); },
       " Error opening file a.acr\n"},
      {"empty return file", [](const workdir& w) { w.write("ret.txt", ""); }, " Cannot read file ret.txt\n"},
      {"return file is a directory", [](const workdir& w) { make_directory(w, "ret.txt"); },
       " Cannot open file ret.txt\n"},
      {"missing return file", [](const workdir& w) { fs::remove(w.at("ret.txt")); }, " Cannot open file ret.txt\n"},
      {"header without a data label", [](const workdir& w) { w.write("ret.txt", "YRMO\n199005 8\n"); },
       " Invalid data label ret.txt\n"},
      {"letter O in a year-month", [](const workdir& w) { w.write("ret.txt", "YRMO A\n1990O5 8\n"); },
       " Invalid year-mo in file ret.txt\n"},
      {"year-month of a megabyte of digits", [](const workdir& w) { w.write("ret.txt", "YRMO A\n" + megabyte + " 8\n"); },
       " Invalid year-mo in file ret.txt\n"},
      {"month 13", [](const workdir& w) { w.write("ret.txt", "YRMO A\n199013 8\n"); }, " Invalid year-month  13\n"},
      {"return value Infinity", [](const workdir& w) { w.write("ret.txt", "YRMO A\n199005 Infinity\n"); },
       " Invalid data in file ret.txt\n"},
      {"return value NaN", [](const workdir& w) { w.write("ret.txt", "YRMO A\n199005 NaN\n"); },
       " Invalid data in file ret.txt\n"},
      {"return file cut before the value", [](const workdir& w) { w.write("ret.txt", "YRMO A\n199005"); },
       " Invalid data in file ret.txt\n"},
      {"missing output directory", [](const workdir& w) { fs::remove_all(w.at("out")); },
       " Cannot open file out/1990.05.rch\n"},
      {"June array is a directory", [](const workdir& w) { w.mkdir("out/1990.06.rch"); },
       " Cannot open file out/1990.06.rch\n", true, {"out/1990.05.rch", "out/1990.06.rch"}},
  };

  // The files after an undisturbed run serve as the reference for arrays written before a stop.
  Snapshot complete;
  {
    workdir w;
    year(w);
    outcome o = run(w, {"rgen.par"});
    ASSERT_EQ(o.status, 0) << o.out;
    complete = w.snapshot();
  }
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.what);
    workdir w;
    year(w);
    // An older May array is put in place so that a run which opens or empties its output before
    // checking the inputs is caught. It comes before spoil(), which in one case removes the whole
    // output directory.
    if (!c.among_outputs) w.write("out/1990.05.rch", "an earlier run\n");
    c.spoil(w);
    // Taken after spoil(), so the damage done by the test itself does not count as a change made
    // by the run.
    const Snapshot before = w.snapshot();
    outcome o = run(w, {"rgen.par"});
    const Snapshot after = w.snapshot();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.message);
    EXPECT_EQ(o.err, "");
    if (!c.among_outputs) {
      EXPECT_TRUE(before == after) << "a file was created, altered or removed";
      continue;
    }
    testsupport::expect_inputs_unchanged(before, after, outputs_dir);
    if (!c.outputs_left.empty()) {
      // Nothing is written after the array that failed.
      std::vector<std::string> left;
      // The output directory's own entry is passed over. The vectors compare in order, so
      // outputs_left must name its paths in the order of the snapshot.
      for (const auto& entry : after)
        if (testsupport::below(outputs_dir, entry.first) && entry.first != outputs_dir) left.push_back(entry.first);
      EXPECT_EQ(left, c.outputs_left);
    }
    for (const auto& [rel, content] : after) {
      if (!testsupport::below(outputs_dir, rel)) {
        continue;
      } else if (before.count(rel) && before.at(rel) == "<dir>") {
        // The directory that blocks the June array must still be a directory afterwards.
        EXPECT_EQ(content, "<dir>") << rel;
      } else {
        ASSERT_TRUE(complete.count(rel)) << rel;
        // An array written before the stop must be whole: the same text as in the complete run,
        // not a truncated one.
        EXPECT_EQ(complete.at(rel), content) << rel;
      }
    }
  }
}

TEST(BadInput, UnreadableAcreageFileEndsTheRun) {
  workdir w;
  year(w);
  fs::permissions(w.at("a.acr"), fs::perms::none);
  // Root can read a file whatever its permissions, so the test first tries to open it; if that
  // works the run would not fail and the test is skipped.
  int fd = ::open(w.at("a.acr").c_str(), O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "permissions do not deny reading here (running as root)";
  }
  outcome o = run(w, {"rgen.par"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, " Error opening file a.acr\n");
  // The directory starts out empty here, so any entry would have come from the stopped run.
  EXPECT_TRUE(w.list("out").empty());
  fs::permissions(w.at("a.acr"), fs::perms::owner_read | fs::perms::owner_write);
}

// The value texts of a text array, cell by cell.
std::vector<std::string> cells(const std::string& text) {
  // Splitting at white space makes the result independent of how many values stand on a line.
  std::istringstream in(text);
  std::vector<std::string> v;
  std::string t;
  while (in >> t) v.push_back(t);
  return v;
}

struct Carried {
  const char* what;
  std::string acres30, acres10;  // acreage texts of cells (10,10) and (10,11)
  std::string returns;           // the return file
  std::string par;               // the parameter file
  std::string may30, may10;      // May recharge of the two cells
};

TEST(BadInput, HugeAndTinyNumbersAreCarriedThrough) {
  const std::string ret = "YRMO A\n199005 8\n";
  // The two cells share 8 by acres. Equal acres of 1e39, beyond single precision, give 4 and 4.
  // The denormal acres are 3 and 1 units of the smallest double, so the shares are 3/4 and 1/4,
  // giving 6 and 2 as with 30 and 10. A return of 1e39 gives 7.5E+38 and 2.5E+38. The case with
  // the long parameter line also leaves out IBOUND, and the two cells still receive their
  // recharge.
  const Carried cases[] = {
      {"acres of 1e39", "1e39", "1e39", ret, par, "4.", "4."},
      {"acres of three and one of the least denormal doubles", "1.5e-323", "5e-324", ret, par, "6.", "2."},
      {"return of 1e39", "30", "10", "YRMO A\n199005 1e39\n", par, "7.5E+38", "2.5E+38"},
      {"return of 1e-45", "30", "10", "YRMO A\n199005 1e-45\n", par, "7.5E-46", "2.5E-46"},
      {"a megabyte of text after a return value", "30", "10", "YRMO A\n199005 8 " + megabyte + "\n", par, "6.", "2."},
      {"a megabyte of text after a parameter line", "30", "10", ret,
       "FILE out rch are\nTRANSIENT 1990 1990 " + megabyte + "\nAREA A a.acr\nRETURN ret.txt\n", "6.", "2."},
      {"a megabyte of blanks before an acreage row", "30", "10", ret, par, "6.", "2."},
  };
  for (const Carried& c : cases) {
    SCOPED_TRACE(c.what);
    workdir w;
    year(w);
    std::string a = acreage({{{10, 10}, c.acres30}, {{10, 11}, c.acres10}});
    // This case is recognized by the words in its title, so renaming it would turn it into an
    // ordinary run. The first 6 characters are the heading "acres" and its line end; the blanks go
    // between it and the first row.
    if (std::string(c.what).find("blanks before") != std::string::npos)
      a = "acres\n" + std::string(1 << 20, ' ') + a.substr(6);
    w.write("a.acr", a);
    w.write("ret.txt", c.returns);
    w.write("rgen.par", c.par);
    const Snapshot before = w.snapshot();
    outcome o = run(w, {"rgen.par"});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");
    std::vector<std::string> may = cells(w.read("out/1990.05.rch"));
    // The grid has 165 x 326 = 53790 cells; checking this first keeps the indexing below within
    // the vector.
    ASSERT_EQ(may.size(), 53790u);
    // Cell (10,10) has nine full rows and nine cells before it, hence 9 * 326 + 9.
    EXPECT_EQ(may[9 * 326 + 9], c.may30);
    EXPECT_EQ(may[9 * 326 + 10], c.may10);
    // Nothing else was touched.
    testsupport::expect_inputs_unchanged(before, w.snapshot(), outputs_dir);
  }
}

}  // namespace
}  // namespace rgentest

// Whole runs of flumerv3 that end early or meet files left by an earlier run:
// the command line, files that cannot be opened or read, the parameter file's
// limits, system types without a factor and output files of an earlier run.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "console.h"
#include "tree.h"

using ::testing::HasSubstr;

namespace flumertest {
namespace {

// The count is checked before any input is used: with zero, two or three arguments the run ends
// with status 1, not the 2 of a file failure, and the usage line goes to standard output.
TEST(FlumerCommandLine, WrongArgumentCountPrintsTheUsageLineAndEndsWithStatusOne) {
  const std::vector<std::vector<std::string>> cases = {{}, {"2010", "x"}, {"2010", "2011", "2012"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    Tree t;
    t.authacres("7 1 1 1 1 30.0\n");
    RunResult r = t.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " rerun with year as argument, e.g. flumer 2010\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t.outputs().empty());
  }
}

// A short year is padded with blanks to four characters, and the padded form goes into both the
// console line and the file name, so "10" asks for authacres10 followed by two blanks.
TEST(FlumerCommandLine, YearOfTwoCharactersStopsAtTheAuthorizedAcresFile) {
  Tree t;
  RunResult r = t.run({"10"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file '../data/ks/sw/authacres10  .txt': "
                               "No such file or directory"));
  // The first 24 characters of console_head are the line for year 2010, newline included; the rest
  // does not depend on the year.
  EXPECT_EQ(r.out, " ..Processing year 10  \n" + console_head.substr(24));
  EXPECT_TRUE(t.outputs().empty());
}

TEST(FlumerFiles, OutputFilesHoldOnlyThisRunsLines) {
  Tree t;
  t.authacres("7 1 1 1 1 30.0\n7 1 1 1 2 10.0\n");
  t.diversions("7 10001 100.0 40.0 0\n");
  const std::string old = lines("line of an earlier run", 10);
  for (const char* name : {"output2010.dat", "swacresgrid2010.dat", "flumer_check2010.out"})
    t.write(std::string("work/ks/") + name, old);
  // A complete array followed by ten more lines is longer than what the run writes, so output that
  // merely overwrote the old bytes would leave a tail and fail the comparison below.
  t.write("work/ks/2010.05.rcs", array_file({}) + old);
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  // Every tract is placed: the listing gets no line and is left empty.
  EXPECT_EQ(t.output("output2010.dat"), "");
  EXPECT_EQ(t.output("swacresgrid2010.dat"),
            "   316183.000       14940246.0       30.0000000               5          10        1314\n"
            "   321463.000       14940246.0       10.0000000               5          11        1315\n");
  // Return flow is 100 * 0.5 = 50, split 30:10 into 37.5 and 12.5; the May factors 0.25 and 0.5
  // give 9.375 and 6.25, written as 9.4 and 6.2.
  EXPECT_EQ(t.output("2010.05.rcs"), array_file({{1314, "   9.4"}, {1315, "   6.2"}}));
  EXPECT_EQ(t.output("flumer_check2010.out").substr(0, 29), " month flumerfile  sum(rech)\n");
  EXPECT_EQ(t.output("flumer_check2010.out").find("earlier run"), std::string::npos);
}

TEST(FlumerFiles, AbsentInputFileStopsTheRunWhenItIsOpened) {
  struct Case {
    const char* file;     // below the tree's root
    const char* name;     // as the run names it
    size_t console_lines; // progress lines written before the stop
  };
  const Case cases[] = {
      {"data/ks/sw/flumer.par", "../data/ks/sw/flumer.par", 0},
      {"static/02.ibound", "../static/02.ibound", 4},
      {"data/ks/sw/authacres2010.txt", "../data/ks/sw/authacres2010.txt", 7},
      {"data/ks/sw/flumer2010.txt", "../data/ks/sw/flumer2010.txt", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree t;
    // Group 1 has acres, so no zero-group line is printed that would raise the count of 12 in the
    // last case.
    t.authacres("1 1 1 1 3 10.0\n");
    t.remove(c.file);
    RunResult r = t.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::string("Cannot open file '") + c.name +
                                 "': No such file or directory"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), long(c.console_lines)) << r.out;
    EXPECT_TRUE(t.outputs().empty());
  }
}

// The run does not create ks itself. The listing is opened only after the three reading lines, so
// the console is complete up to there and holds no writing line.
TEST(FlumerFiles, MissingOutputDirectoryStopsTheRunAtTheListingFile) {
  Tree t;
  t.authacres("1 1 1 1 3 10.0\n");
  t.diversions("1 1 100.0 10.0 0\n");
  t.remove("work/ks");
  RunResult r = t.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file 'ks/output2010.dat'"));
  EXPECT_EQ(r.out, console_head + acreage_total("  10.0000000    ") + console_reading);
}

TEST(FlumerFiles, UnreadableRecordStopsTheRunWithItsReasonFileAndLine) {
  struct Case {
    const char* authacres;
    const char* diversions;
    const char* file;
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"7 1 1 1 1 30.0\n7 1 x 1 2 10.0\n", "", "../data/ks/sw/authacres2010.txt", "line 2",
       "Bad integer for item 3 in list input"},
      {"7 1 1 1 1 30.0\n", "7 1 100.0 40.0 0\n\n7 2 100.0 4O.0 0\n", "../data/ks/sw/flumer2010.txt",
       "line 3", "Bad real number in item 4 of list input"},
      {"7 1 1 1 1 30.0\n", "7 1 100.0 40.0 1.5\n", "../data/ks/sw/flumer2010.txt", "line 1",
       "Bad integer for item 5 in list input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Tree t;
    t.authacres(c.authacres);
    t.diversions(c.diversions);
    RunResult r = t.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.file));
    EXPECT_THAT(r.err, HasSubstr(c.line));
    EXPECT_THAT(r.err, HasSubstr(c.reason));
    EXPECT_FALSE(t.exists("work/ks/2010.asw"));
  }
}

TEST(FlumerParameters, FactorCountAboveTheTableStopsTheRun) {
  Tree t;
  std::string par = "13\n";
  // All 13 factors are present, so the count alone can stop the run, not an early end of file.
  for (int k = 0; k < 13; ++k) par += "0.5\n";
  t.parameters(par);
  RunResult r = t.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("../data/ks/sw/flumer.par"));
  EXPECT_THAT(r.err, HasSubstr("factor count 13 is more than the 12 return-flow factors"));
  // The parameter file is read before the first console line, so nothing has been printed yet.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(t.outputs().empty());
}

TEST(FlumerParameters, TwelveFactorsFillTheTable) {
  Tree t;
  std::string par = "12\n";
  // Codes start at 0, so code 11 takes the twelfth factor. The eleven before it are zero: a lookup
  // one place too low would give no return flow instead of 100 * 0.5 = 50.
  for (int k = 0; k < 11; ++k) par += "0.0\n";
  par += "0.5 the last code, 11\n";
  t.parameters(par);
  t.authacres("1 1 1 1 3 10.0\n");
  t.diversions("1 1 100.0 10.0 11\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   368983.000       14924406.0       50.0000000               8          20        2302\n");
}

TEST(FlumerParameters, ParameterFileEndingBeforeItsFactorsStopsTheRun) {
  Tree t;
  t.parameters("3\n0.5\n0.25\n");
  RunResult r = t.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("../data/ks/sw/flumer.par"));
  EXPECT_THAT(r.err, HasSubstr("End of file"));
  EXPECT_EQ(r.out, "");
}

TEST(FlumerParameters, SystemTypeWithoutAFactorStopsTheRunNamingFileLineAndCode) {
  struct Case {
    const char* parameters;
    const char* diversions;
    const char* line;
    const char* code;
  };
  // With n factors the valid codes are 0 to n - 1, so two factors leave out code 2 as well as -1.
  // A count of 0 or -3 is accepted when the parameters are read and stops the run only at the
  // first diversion that needs a factor.
  const Case cases[] = {
      {"2\n0.5\n0.25\n", "7 1 100.0 40.0 0\n7 2 100.0 40.0 2\n", "line 2", "system type code 2 "},
      {"2\n0.5\n0.25\n", "7 1 100.0 40.0 -1\n", "line 1", "system type code -1 "},
      {"0\n", "7 1 100.0 40.0 0\n", "line 1", "system type code 0 "},
      {"-3\n", "7 1 100.0 40.0 0\n", "line 1", "system type code 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters) + c.diversions);
    Tree t;
    t.parameters(c.parameters);
    t.authacres("7 1 1 1 1 30.0\n");
    t.diversions(c.diversions);
    RunResult r = t.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("../data/ks/sw/flumer2010.txt"));
    EXPECT_THAT(r.err, HasSubstr(c.line));
    EXPECT_THAT(r.err, HasSubstr(c.code));
    EXPECT_THAT(r.err, HasSubstr("has no return-flow factor"));
    EXPECT_EQ(r.out.substr(r.out.size() - console_reading.size()), console_reading);
  }
}

// Groups 0 and 3001 lie just outside the table range of 1 to 3000. Their system type is not looked
// up, so the empty factor table does no harm, yet their diversions still enter the total: 10 + 20
// = 30.
TEST(FlumerParameters, SystemTypeWithoutAFactorInAGroupOutsideTheTablesIsSkipped) {
  Tree t;
  t.parameters("0\n");
  t.authacres("7 1 1 1 1 30.0\n");
  t.diversions("0 1 10.0 4.0 0\n3001 2 20.0 4.0 -1\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(t.output("flumer_check2010.out"),
              HasSubstr("    30.00 af sumdiversion: sum(diversion)\n"));
}

}  // namespace
}  // namespace flumertest

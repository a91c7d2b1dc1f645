// Whole runs of flumerv3 on small trees: the placing of return flow and acres,
// the console lists, the listing of tracts that cannot be placed, the arrays,
// the plot files and the check file.
#include <gtest/gtest.h>

#include "console.h"
#include "tree.h"

namespace flumertest {
namespace {

// Group 7 holds two tracts of 30 and 10 acres on the active cells (10,5) and
// (11,5) and diverts 100 acre-feet over 40 acres under system type 0 (factor 0.5).
void split_example(const Tree& t) {
  t.authacres("7 1 1 1 1 30.0\n7 1 1 1 2 10.0\n");
  t.diversions("7 10001 100.0 40.0 0\n");
}

TEST(FlumerRun, SplitsAGroupsReturnFlowAndAcresOverItsTractsByAuthorizedAcres) {
  Tree t;
  split_example(t);
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::string groups_without_acres;
  for (int g = 1; g <= 6; ++g) groups_without_acres += zero_group_line(g);
  EXPECT_EQ(r.out, console_head + acreage_total("  40.0000000    ") + groups_without_acres +
                       console_reading + console_writing);

  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   316183.000       14940246.0       37.5000000               5          10        1314\n"
            "   321463.000       14940246.0       12.5000000               5          11        1315\n");
  EXPECT_EQ(t.output("swacresgrid2010.dat"),
            "   316183.000       14940246.0       30.0000000               5          10        1314\n"
            "   321463.000       14940246.0       10.0000000               5          11        1315\n");
  EXPECT_EQ(t.output("output2010.dat"), "");
  EXPECT_EQ(t.output("2010.asw"), array_file({{1314, "  30.0"}, {1315, "  10.0"}}));
  // 37.5 * 0.25 = 9.375 in county 3; 12.5 * 0.5 = 6.25 in county 0, which takes county 1.
  EXPECT_EQ(t.output("2010.05.rcs"), array_file({{1314, "   9.4"}, {1315, "   6.2"}}));
  EXPECT_EQ(t.output("flumer_check2010.out"),
            " month flumerfile  sum(rech)\n"
            " 2010.05.rcs\n"
            "     5 2010.05.rcs     15.62\n"
            " 2010.06.rcs\n"
            "     6 2010.06.rcs     10.62\n"
            " 2010.07.rcs\n"
            "     7 2010.07.rcs     10.62\n"
            " 2010.08.rcs\n"
            "     8 2010.08.rcs      5.94\n"
            " 2010.09.rcs\n"
            "     9 2010.09.rcs      5.94\n"
            " 2010.10.rcs\n"
            "    10 2010.10.rcs      1.25\n"
            " Annual sum af:        50.00\n"
            "       aswfile   sum(acres)\n"
            "       2010.asw        40.00\n"
            "    50.00  af: sumtr\n"
            "    40.00  ac suma: sum(acres)\n"
            "     0.00  af sumretout: sum(swret*return flow factor)\n"
            "     0.00  ac sumacreageout\n"
            "   100.00 af sumdiversion: sum(diversion)\n");
  EXPECT_EQ(t.outputs(), (std::vector<std::string>{
                             "2010.05.rcs", "2010.06.rcs", "2010.07.rcs", "2010.08.rcs",
                             "2010.09.rcs", "2010.10.rcs", "2010.asw", "flumer_check2010.out",
                             "output2010.dat", "swacresgrid2010.dat", "swretgrid2010.dat"}));
}

TEST(FlumerRun, MonthlyArraysTakeTheCountysFactorAndCountyZeroTakesCountyOne) {
  Tree t;
  // 120 acre-feet of return flow on (10,5) in county 3 and on (11,5) in county 0.
  t.authacres("1 1 1 1 1 10.0\n2 1 1 1 2 10.0\n");
  t.diversions("1 101 240.0 10.0 0\n2 102 480.0 10.0 1\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, console_head + acreage_total("  20.0000000    ") + console_reading +
                       console_writing);

  struct Month {
    const char* name;
    const char* county3;  // 120 times the county 3 factor, line 1314
    const char* county0;  // 120 times the county 1 factor, line 1315
  };
  const Month months[] = {
      {"2010.05.rcs", "  30.0", "  60.0"}, {"2010.06.rcs", "  30.0", "  12.0"},
      {"2010.07.rcs", "  30.0", "  12.0"}, {"2010.08.rcs", "  15.0", "  12.0"},
      {"2010.09.rcs", "  15.0", "  12.0"}, {"2010.10.rcs", "   0.0", "  12.0"},
  };
  for (const Month& m : months) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(t.output(m.name), array_file({{1314, m.county3}, {1315, m.county0}}));
  }
  EXPECT_EQ(t.output("2010.asw"), array_file({{1314, "  10.0"}, {1315, "  10.0"}}));
  EXPECT_EQ(t.output("flumer_check2010.out"),
            " month flumerfile  sum(rech)\n"
            " 2010.05.rcs\n"
            "     5 2010.05.rcs     90.00\n"
            " 2010.06.rcs\n"
            "     6 2010.06.rcs     42.00\n"
            " 2010.07.rcs\n"
            "     7 2010.07.rcs     42.00\n"
            " 2010.08.rcs\n"
            "     8 2010.08.rcs     27.00\n"
            " 2010.09.rcs\n"
            "     9 2010.09.rcs     27.00\n"
            " 2010.10.rcs\n"
            "    10 2010.10.rcs     12.00\n"
            " Annual sum af:       240.00\n"
            "       aswfile   sum(acres)\n"
            "       2010.asw        20.00\n"
            "   240.00  af: sumtr\n"
            "    20.00  ac suma: sum(acres)\n"
            "     0.00  af sumretout: sum(swret*return flow factor)\n"
            "     0.00  ac sumacreageout\n"
            "   720.00 af sumdiversion: sum(diversion)\n");
}

TEST(FlumerRun, GroupsWithoutAuthorizedAcreageAreListedAndTheirReturnFlowReachesNoCell) {
  Tree t;
  // Group 3 has two tracts of 0 acres, group 2 and group 5 no tract at all;
  // group 0 lies outside the tables (its unknown system type is never looked at).
  t.authacres("1 1 1 1 3 20.0\n3 1 1 1 1 0.0\n3 1 1 1 2 0.0\n");
  t.diversions("1 1 100.0 20.0 0\n3 2 40.0 8.0 1\n5 3 16.0 4.0 0\n0 4 1.5 1.0 9\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, console_head + acreage_total("  20.0000000    ") + zero_group_line(2) +
                       zero_group_line(3) + console_reading + console_writing);
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   368983.000       14924406.0       50.0000000               8          20        2302\n");
  EXPECT_EQ(t.output("swacresgrid2010.dat"),
            "   368983.000       14924406.0       20.0000000               8          20        2302\n");
  EXPECT_EQ(t.output("output2010.dat"), "");
  // sumtr and suma hold group 1 alone; groups 3 and 5 give 10 + 8 acre-feet and
  // 8 + 4 acres to sumretout and sumacreageout; every diversion counts in sumdiversion.
  EXPECT_EQ(t.output("flumer_check2010.out"),
            " month flumerfile  sum(rech)\n"
            " 2010.05.rcs\n"
            "     5 2010.05.rcs     25.00\n"
            " 2010.06.rcs\n"
            "     6 2010.06.rcs      5.00\n"
            " 2010.07.rcs\n"
            "     7 2010.07.rcs      5.00\n"
            " 2010.08.rcs\n"
            "     8 2010.08.rcs      5.00\n"
            " 2010.09.rcs\n"
            "     9 2010.09.rcs      5.00\n"
            " 2010.10.rcs\n"
            "    10 2010.10.rcs      5.00\n"
            " Annual sum af:        50.00\n"
            "       aswfile   sum(acres)\n"
            "       2010.asw        20.00\n"
            "    50.00  af: sumtr\n"
            "    20.00  ac suma: sum(acres)\n"
            "    18.00  af sumretout: sum(swret*return flow factor)\n"
            "    12.00  ac sumacreageout\n"
            "   157.50 af sumdiversion: sum(diversion)\n");
}

TEST(FlumerRun, GroupBeyondTheTablesIsReportedCountedInTheTotalAndWarnedAbout) {
  Tree t;
  t.authacres("3001 1 1 1 1 5.0\n1 1 1 1 2 20.0\n");
  t.diversions("3001 1 1000.0 50.0 7\n1 2 100.0 20.0 0\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string groups_without_acres;
  for (int g = 2; g <= 3000; ++g) groups_without_acres += zero_group_line(g);
  EXPECT_EQ(r.out, console_head + " Group         3001  outside dimension limits.\n" +
                       acreage_total("  25.0000000    ") + groups_without_acres +
                       console_reading +
                       " WARNING: largest group no.        3001  exceeds array dimension limit "
                       "nGroups,        3000\n" +
                       console_writing);
  // The tract of group 3001 lies on an active cell and places nothing.
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   321463.000       14940246.0       50.0000000               5          11        1315\n");
  const std::string check = t.output("flumer_check2010.out");
  EXPECT_NE(check.find("     0.00  af sumretout: sum(swret*return flow factor)\n"
                       "     0.00  ac sumacreageout\n"
                       "  1100.00 af sumdiversion: sum(diversion)\n"),
            std::string::npos)
      << check;
}

// The authorized acres written with null items and a record over two lines
// read as the same values, and the run is the same run: the second pass then
// reads the file again instead of going through the first pass's records.
TEST(FlumerRun, AuthorizedAcresWrittenAnyWayGiveTheSameRun) {
  Tree plain, odd;
  plain.authacres("1 1 1 1 6 11.0\n1 1 1 1 1 15.0\n1 1 1 1 2 12.0\n2 1 1 1 5 13.0\n2 1 1 1 1 4.0\n");
  odd.authacres("1 1 1 1 6 11.0\n1,,,,1,15.0\n1 1 1\n1 2 12.0\n2 1 1 1 5 13.0\n2,,,,1,4.0\n");
  for (const Tree* t : {&plain, &odd}) t->diversions("1 1 100.0 98.0 0\n2 1 50.0 8.0 0\n");
  const RunResult a = plain.run();
  const RunResult b = odd.run();
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  ASSERT_EQ(odd.outputs(), plain.outputs());
  for (const std::string& name : plain.outputs()) EXPECT_EQ(odd.output(name), plain.output(name)) << name;
}

// A null group number on the first record: the first pass has no group for it
// yet (0, outside the tables); the distribution pass reads it as the group of
// the first pass's last record, 7, whose 10 authorized acres it then bears 3 times.
TEST(FlumerRun, NullItemOnTheFirstRecordOfTheSecondPassKeepsTheFirstPassValue) {
  Tree t;
  t.authacres(",1 1 1 1 30.0\n7 1 1 1 2 10.0\n");
  t.diversions("7 10001 100.0 40.0 0\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" Group            0  outside dimension limits.\n"), std::string::npos) << r.out;
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   316183.000       14940246.0       150.000000               5          10        1314\n"
            "   321463.000       14940246.0       50.0000000               5          11        1315\n");
  EXPECT_EQ(t.output("2010.asw"), array_file({{1314, " 120.0"}, {1315, "  40.0"}}));
}

TEST(FlumerRun, TractsThatCannotBePlacedAreListedWithOneCounterOverTheThreeConditions) {
  Tree t;
  t.authacres(
      "1 1 1 1 6 11.0\n"    // 100 feet west of the grid: column 0
      "1 1 1 1 7 12.0\n"    // 100 feet north of the grid: row 0
      "1 1 1 1 5 13.0\n"    // inactive cell (30,9)
      "1 2 2 2 2 14.0\n"    // not in the coordinate table: x = 0, y = 0
      "1 1 1 1 1 15.0\n"    // placed on (10,5)
      "1 1 1 1 8 16.0\n"    // on the south edge: row 166
      "1 21 1 1 1 17.0\n"); // township beyond the table: x = 0, y = 0
  t.diversions("1 1 100.0 98.0 0\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(t.output("output2010.dat"),
            "           1           5           0  (i,row,col) condition 1 (column outside model grid):   11.0000000     acres\n"
            "           2           0          10  (i,row,col) condition 2 (row outside model grid):   12.0000000     acres\n"
            "           3           9          30  (i,row,col) condition 3 (inactive grid cell, ibound=0):   13.0000000     acres\n"
            "           4        2835         -49  (i,row,col) condition 1 (column outside model grid):   14.0000000     acres\n"
            "           5         166          10  (i,row,col) condition 2 (row outside model grid):   16.0000000     acres\n"
            "           6        2835         -49  (i,row,col) condition 1 (column outside model grid):   17.0000000     acres\n");
  // Only the tract on (10,5) places its share; the ibound of (21,8) is -1, active.
  const std::string plot = t.output("swacresgrid2010.dat");
  EXPECT_EQ(plot.substr(0, 76),
            "   316183.000       14940246.0       15.0000000               5          10 ");
  EXPECT_EQ(std::count(plot.begin(), plot.end(), '\n'), 1);
}

TEST(FlumerRun, CellOnAnIboundOfMinusOneIsActive) {
  Tree t;
  t.authacres("4 1 1 1 4 8.0\n");
  t.diversions("4 1 10.0 8.0 1\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.output("output2010.dat"), "");
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   374263.000       14924406.0       2.50000000               8          21        2303\n");
  EXPECT_EQ(t.output("swacresgrid2010.dat"),
            "   374263.000       14924406.0       8.00000000               8          21        2303\n");
}

TEST(FlumerRun, MonthlyValueTooWideForItsFieldIsWrittenAsAsterisksAndStillSummed) {
  Tree t;
  // 49382.4 * 0.5 = 24691.2 acre-feet on (20,8) in county 1; its May factor 0.5 gives 12345.6.
  t.authacres("1 1 1 1 3 10.0\n");
  t.diversions("1 1 49382.4 10.0 0\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(t.output("2010.05.rcs"), array_file({{2302, "******"}}));
  const std::string may =
      " month flumerfile  sum(rech)\n"
      " 2010.05.rcs\n"
      "     5 2010.05.rcs  12345.60\n";
  EXPECT_EQ(t.output("flumer_check2010.out").substr(0, may.size()), may);
}

TEST(FlumerRun, WithoutDiversionRecordsEveryArrayIsZeroAndTheSumsAreZero) {
  Tree t;
  t.authacres("1 1 1 1 3 10.0\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string zeros = array_file({});
  for (const char* name : {"2010.05.rcs", "2010.06.rcs", "2010.07.rcs", "2010.08.rcs",
                           "2010.09.rcs", "2010.10.rcs", "2010.asw"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(t.output(name), zeros);
  }
  EXPECT_EQ(t.output("swretgrid2010.dat"), " x_fty_ftswretrowcolnode\n");
  EXPECT_EQ(t.output("swacresgrid2010.dat"), "");
  EXPECT_EQ(t.output("flumer_check2010.out"),
            " month flumerfile  sum(rech)\n"
            " 2010.05.rcs\n"
            "     5 2010.05.rcs      0.00\n"
            " 2010.06.rcs\n"
            "     6 2010.06.rcs      0.00\n"
            " 2010.07.rcs\n"
            "     7 2010.07.rcs      0.00\n"
            " 2010.08.rcs\n"
            "     8 2010.08.rcs      0.00\n"
            " 2010.09.rcs\n"
            "     9 2010.09.rcs      0.00\n"
            " 2010.10.rcs\n"
            "    10 2010.10.rcs      0.00\n"
            " Annual sum af:         0.00\n"
            "       aswfile   sum(acres)\n"
            "       2010.asw         0.00\n"
            "     0.00  af: sumtr\n"
            "     0.00  ac suma: sum(acres)\n"
            "     0.00  af sumretout: sum(swret*return flow factor)\n"
            "     0.00  ac sumacreageout\n"
            "     0.00 af sumdiversion: sum(diversion)\n");
}

TEST(FlumerRun, FloatingPointOverflowIsNotedOnStandardErrorAtTheEnd) {
  Tree t;
  t.authacres("1 1 1 1 3 10.0\n");
  // Two diversions of a group outside the tables: their sum overflows.
  t.diversions("0 1 3.0e38 1.0 0\n0 2 3.0e38 1.0 0\n");
  RunResult r = t.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Note: The following floating-point exceptions are signalling: IEEE_OVERFLOW_FLAG\n");
  const std::string check = t.output("flumer_check2010.out");
  EXPECT_NE(check.find("     0.00  ac sumacreageout\n"
                       " Infinity af sumdiversion: sum(diversion)\n"),
            std::string::npos)
      << check;
}

TEST(FlumerRun, TwoDiversionsOfOneGroupWithDifferentSystemTypesAddIntoOneReturnFlow) {
  Tree t;
  // Three factors, each record followed by a comment; the fifth line is never read.
  t.parameters("3 factors\n0.5 flood\n0.6 furrow\n0.7 sprinkler\nnot a number\n");
  t.authacres("1 1 1 1 3 10.0\n");
  t.diversions("1 1 100.0 4.0 0\n1 2 100.0 3.0 1\n1 3 100.0 3.0 2\n");
  RunResult r = t.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // 50 + 60 + 70 acre-feet and 4 + 3 + 3 acres on (20,8).
  EXPECT_EQ(t.output("swretgrid2010.dat"),
            " x_fty_ftswretrowcolnode\n"
            "   368983.000       14924406.0       180.000000               8          20        2302\n");
  EXPECT_EQ(t.output("swacresgrid2010.dat"),
            "   368983.000       14924406.0       10.0000000               8          20        2302\n");
}

TEST(FlumerRun, ArgumentLongerThanFourCharactersIsCutToTheYear) {
  Tree t;
  split_example(t);
  RunResult r = t.run({"20105"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 24), " ..Processing year 2010\n");
  EXPECT_EQ(t.outputs().size(), 11u);
  EXPECT_TRUE(t.exists("work/ks/2010.asw"));
  EXPECT_TRUE(t.exists("work/ks/flumer_check2010.out"));
}

}  // namespace
}  // namespace flumertest

// wellfluxv11 and wellfluxv10 on the small year of scenario.h: the same cells
// as wellfluxv12, in each edition's own listings, layouts and text conventions.
#include <gtest/gtest.h>

#include "scenario.h"
#include "tree.h"

namespace alloctest {
namespace {

// Runs wellfluxv11 and wellfluxv10 on the same small year with an Almena factor of 0.5 and
// compares console text, listings, arrays and plot files exactly with texts built here. Lines
// common to both programs come from shared functions and constants; the tests add what differs,
// such as the form of the sums and the columns of the tract listing. The fixture keeps both
// finished trees for its tests, which read them and must not write to them. A last test gives each
// program a tree of its own with one tiny tract.
const std::string v11 = WELLFLUXV11, v10 = WELLFLUXV10;
const std::string y1 = E("14961366.");  // the centre of row 1, with 8 digits

// Serves cells of row 1 alone: the y coordinate and row number are fixed, and the node number
// equals the column there, which is why jloc is written twice. Columns lie 5280 ft apart, so
// column 10 has x = 268663 + 9 x 5280 = 316183.
std::string plot(const std::string& x, int jloc, const std::string& value) {
  return L({V(E(x)), V(y1), V(E(value)), V(I(1)), V(I(jloc)), V(I(jloc))});
}

// The listing lines of the pumping pass, up to the sums.
std::string pumping_lines() {
  const std::string pumping = " pumping";
  // Groups 9, 11 and 13 have no authorized acres, so their lines carry running sums and a running
  // number. Return flow goes 30, 30 + 20 = 50, 50 + 5 = 55. Acres go 100, 150, 160: group 11 adds
  // 50 and not 100, because its acres are multiplied by the Almena factor 0.5.
  return " grpgwlocaclocgwrfnotauthgwacnotauthilocjlocnodenanumna\n" +
         L({V(I(1)), V(I(2835)), V(I(-49)), T(pumping)}) +
         L({V(I(9)), V(E("30.000000")), V(E("100.00000")), V(E("30.000000")), V(E("100.00000")),
            V(I(1)), V(I(4)), V(I(4)), V(I(1))}) +
         L({V(I(1)), V(I(5)), V(E("70.000000")), T(pumping)}) +
         L({V(I(3)), V(I(166)), V(I(1)), T(pumping)}) +
         L({V(I(11)), V(E("20.000000")), V(E("100.00000")), V(E("50.000000")), V(E("150.00000")),
            V(I(1)), V(I(10)), V(I(10)), V(I(2))}) +
         L({V(I(13)), V(E("5.0000000")), V(E("10.000000")), V(E("55.000000")), V(E("160.00000")),
            V(I(1)), V(I(11)), V(I(11)), V(I(3))});
}

// The listing lines from the tract pass to the end.
std::string tract_and_mi_lines() {
  // The reassignment lines follow the numbers given to the groups in the pumping pass. A cell is
  // filled up to 640 acres. Group 9 places its 100 in an empty cell. Group 11 has 50 acres, but
  // column 10 already holds 600 from group 10, so 40 go in. Group 13 finds 640 in column 11 and
  // places 0.
  const std::string not_placed = " tract not placed: group not authorized";
  return L({V(I(4)), V(I(2835)), V(I(-49)), T(" return flow 1")}) +
         L({V(I(10)), V(I(6)), V(I(1)), V(I(5)), V(E("4.0000000")), V(E("600.00000")), T("I")}) +
         L({V(I(6)), V(I(0)), V(I(11)), T("return flow ")}) +
         L({V(I(6000)), V(I(1)), V(I(1)), V(I(2)), V(I(1)), V(E("160.00000")), T(not_placed)}) +
         L({V(I(14)), V(I(1)), V(I(1)), V(I(2)), V(I(2)), V(E("0.0000000")), T(not_placed)}) +
         " reassign unauthorized place of use to pd\n"
         " idxna grpna(idxna) reassgn\n" +
         L({V(I(1)), V(I(9)), V(E("100.00000"))}) + L({V(I(2)), V(I(11)), V(E("40.000000"))}) +
         L({V(I(3)), V(I(13)), V(E("0.0000000"))}) +
         L({V(I(7)), V(I(1)), V(I(-49)), V(I(21)), V(I(5002)), V(E("12.000000")),
            V(E("12.000000")), T(" miloc")}) +
         L({V(I(8)), V(I(5)), V(I(1)), T(" miloc")});
}

// The 560 authorized acres are 160 + 80 + 80 + 80 of groups 7, 8, 10 and 12 and 160 of group 6000,
// which counts in the total although its number is beyond the table.
const std::string console_head =
    " run for year 2010, almena factor=0.5       \n"
    "  real version:   0.50000000    \n"
    " ..Processing year: 2010 Almena gw-ex area fraction=  0.50000000    \n"
    " ..reading ibound\n"
    " ..reading county flags\n"
    " ..reading monthly factors by county\n"
    " Expected fields: index,may,jun,jul,aug,sep,oct,county\n"
    " ..reading almena points of diversion\n"
    " ..reading authorized acres by group\n"
    " Expected fields: grp,twnshp,range,sect,tract,authacres\n"
    " sum authorized acres by group =    560.00000    \n"
    " ..reading pumping file\n";

// The largest group number, 6000, comes from the authorized acres.
const std::string warning =
    L({T("WARNING: largest group no."), V(I(6000)), T(" exceeds array dimension limit nGroups,"),
       V(I(5000))});

// Ends before the message on writing the arrays, because that message is worded differently in the
// two programs.
const std::string console_tail =
    " ..reading coordinates of 40-acre tracts\n"
    " ..writing plot files\n";

const std::string console_mi =
    " ..reading m&i file\n"
    "           4  m&i recs read\n"
    " ..write mi plot file\n";

// Shares one run of each program among the tests of this fixture. Trees and results are static
// because googletest makes a new fixture object for each test. The exit status is not checked
// during set-up but in the two console tests.
class EditionYear : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    t11 = new Tree;
    write_scenario(*t11);
    r11 = t11->run(v11, {"2010", "0.5"});
    t10 = new Tree;
    write_scenario(*t10);
    r10 = t10->run(v10, {"2010", "0.5"});
  }
  static void TearDownTestSuite() {
    delete t11;
    delete t10;
  }
  static Tree *t11, *t10;
  static Result r11, r10;
};
Tree* EditionYear::t11 = nullptr;
Tree* EditionYear::t10 = nullptr;
Result EditionYear::r11;
Result EditionYear::r10;

// ---------------------------------------------------------------------------
// wellfluxv11

TEST_F(EditionYear, V11ConsoleWarnsOfTheLargestGroupAndEndsWithoutNote) {
  // Group number 6000 is above the limit of 5000, which brings a warning and not a stop, so the
  // status is still 0.
  EXPECT_EQ(r11.status, 0);
  EXPECT_EQ(r11.err, "");
  // The 2840 acres appear twice, as the sum of the pumping pass and as the sum over the group
  // table, where 150 + 50 + 100 + 1200 + 50 + 1280 + 10 gives the same number.
  EXPECT_EQ(r11.out, console_head +
                         "           2  nalmenapdivs: check auth area\n"
                         " nalmena  grp gwretloc    acloc  authtot\n"
                         "       2   11    20.00   100.00     0.00\n"
                         " sums: \n"
                         "   173.00  af sumgwret\n"
                         "  2840.00  ac sumacres = acloc*almenafactor\n"
                         "   200.00  ac almeaacres\n"
                         "    55.00  af gwretnotauthorized\n"
                         "   160.00  ac acresnotauthorized\n" +
                         warning + "  2840.00  ac: sum over acresloc(grp)\n" + console_tail +
                         " ..writing pmp, rcg, agw and mi files\n" + console_mi);
}

TEST_F(EditionYear, V11ExceptionsListing) {
  EXPECT_EQ(t11->read("work/ks/output2010.dat"),
            pumping_lines() +
                "   173.00  af sumgwret\n"
                "  2840.00  ac sumacres = acloc*almenafactor\n"
                "   200.00  ac almeaacres\n"
                "    55.00  af gwretnotauthorized\n"
                "   160.00  ac acresnotauthorized\n" +
                tract_and_mi_lines());
}

TEST_F(EditionYear, V11GroupTableThenTractListingInOneFile) {
  std::string want =
      " group   npd      xpd_ft      ypd_ft   pumpgrp  gwretloc  acresloc   authtot\n";
  // The groups with wells. Group 7 has two, at x = 268663 and 273943, so its xpd_ft is their mean,
  // 271303, and its volume is 100 + 200 = 300. Groups 9, 11 and 13 have 0.00 in the last column,
  // which is why they appear in the reassignment.
  const std::map<int, std::string> rows = {
      {7, "     2     271303.   14961366.    300.00    100.00    150.00    160.00"},
      {8, "     1     279223.   14961366.     50.00     10.00     50.00     80.00"},
      {9, "     1     284503.   14961366.     -5.00     30.00    100.00      0.00"},
      {10, "     1     295063.   14961366. 100000.00      8.00   1200.00     80.00"},
      {11, "     1     316183.   14961366.     10.00     20.00     50.00      0.00"},
      {12, "     1     326743.   14961366.      0.00      0.00   1280.00     80.00"},
      {13, "     1     321463.   14961366.      0.00      5.00     10.00      0.00"},
  };
  // The table has a line for every group up to the limit, so the 4993 groups without an entry
  // above must appear with zeros.
  for (int g = 1; g <= 5000; ++g) {
    std::string grp = std::to_string(g);
    // Right-aligns the number in six characters; with at most four digits here the count of blanks
    // cannot fall below zero.
    grp = std::string(6 - grp.size(), ' ') + grp;
    auto it = rows.find(g);
    want += grp +
            (it != rows.end() ? it->second
                              : "     0          0.          0.      0.00      0.00      0.00      0.00") +
            "\n";
  }
  want += "\n" + std::string(86, '=') + "\n";
  want +=
      "  grp twnshp range sect tract authacres fct xloc yloc row col node fct=authacres/authtot "
      "ibound(jloc,iloc) npd(grp) xpd(grp) ypd(grp) distpdpu_mi pdrange_mi acres(jloc,iloc) "
      "acresloc(grp) ntracts(grp)\n";
  // The share is 40 / 160 = 0.25 and the acres 0.25 x 150 = 37.5. The distance 0.5 runs from the
  // tract at 268663 to the mean well position 271303, 2640 of the 5280 ft in a mile; the range 1.0
  // is the mile between the two wells.
  want += L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(1)), V(E("40.000000")), V(E("0.25000000")),
             V(E("268663.00")), V(y1), V(I(1)), V(I(1)), V(I(1)), V(E("0.25000000")), V(I(1)),
             V(I(2)), V(E("271303.00")), V(y1), V(E("0.50000000")), V(E("1.0000000")),
             V(E("37.500000")), V(E("150.00000")), V(I(1))});
  // Here 120 / 160 = 0.75 and 0.75 x 150 = 112.5. The last value counts the tracts of the group so
  // far: 1 on the line before, 2 on this one.
  want += L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(2)), V(E("120.00000")), V(E("0.75000000")),
             V(E("273943.00")), V(y1), V(I(1)), V(I(2)), V(I(2)), V(E("0.75000000")), V(I(1)),
             V(I(2)), V(E("271303.00")), V(y1), V(E("0.50000000")), V(E("1.0000000")),
             V(E("112.50000")), V(E("150.00000")), V(I(2))});
  want += L({V(I(8)), V(I(1)), V(I(1)), V(I(1)), V(I(3)), V(E("40.000000")), V(E("0.50000000")),
             V(E("279223.00")), V(y1), V(I(1)), V(I(3)), V(I(3)), V(E("0.50000000")), V(I(1)),
             V(I(1)), V(E("279223.00")), V(y1), V(E("0.0000000")), V(E("0.0000000")),
             V(E("25.000000")), V(E("50.000000")), V(I(1))});
  // The 600 acres, 40 / 80 x 1200, are what the cell holds at this moment. Group 11 adds 40 later,
  // so the acreage array shows 640 for the same cell.
  want += L({V(I(10)), V(I(1)), V(I(1)), V(I(1)), V(I(5)), V(E("40.000000")), V(E("0.50000000")),
             V(E("316183.00")), V(y1), V(I(1)), V(I(10)), V(I(10)), V(E("0.50000000")), V(I(1)),
             V(I(1)), V(E("295063.00")), V(y1), V(E("4.0000000")), V(E("0.0000000")),
             V(E("600.00000")), V(E("1200.0000")), V(I(1))});
  want += L({V(I(12)), V(I(1)), V(I(1)), V(I(1)), V(I(7)), V(E("40.000000")), V(E("0.50000000")),
             V(E("321463.00")), V(y1), V(I(1)), V(I(11)), V(I(11)), V(E("0.50000000")), V(I(1)),
             V(I(1)), V(E("326743.00")), V(y1), V(E("1.0000000")), V(E("0.0000000")),
             V(E("640.00000")), V(E("1280.0000")), V(I(1))});
  EXPECT_EQ(t11->read("work/ks/authacres2010.out"), want);
}

TEST_F(EditionYear, V11ArraysHoldOneGridRowPerLine) {
  // Column 6 pumps 100000 x 0.5 = 50000.0 in May, seven characters for a field of six, hence the
  // asterisks. Column 3 shows 10.0 for a volume of 50, so its May factor is 0.2.
  EXPECT_EQ(t11->read("work/ks/2010.05.pmp"),
            rows_per_line({{1, "  50.0"}, {2, " 100.0"}, {3, "  10.0"}, {6, "******"}, {10, "   5.0"}}));
  // The October factor is 0.1: column 1 gets 100 x 0.25 x 0.1 = 2.5. Column 10 gets half of group
  // 10's 8 and the whole 20 of group 11, 24 x 0.1 = 2.4, so the limit on acres does not reduce
  // group 11's return flow.
  EXPECT_EQ(t11->read("work/ks/2010.10.rcg"),
            rows_per_line({{1, "   2.5"}, {2, "   7.5"}, {3, "   0.5"}, {4, "   3.0"}, {10, "   2.4"}}));
  // the acreage array takes the same six characters
  EXPECT_EQ(t11->read("work/ks/2010.agw"),
            rows_per_line({{1, "  37.5"}, {2, " 112.5"}, {3, "  25.0"}, {4, " 100.0"},
                           {10, " 640.0"}, {11, " 640.0"}}));
  EXPECT_EQ(t11->read("work/ks/2010.mi"), rows_per_line({{1, "  12.0"}}));
}

TEST_F(EditionYear, V11PlotFilesAndCheckFile) {
  EXPECT_EQ(t11->read("work/ks/acresgrid2010.dat"),
            plot("268663.00", 1, "37.500000") + plot("273943.00", 2, "112.50000") +
                plot("279223.00", 3, "25.000000") + plot("284503.00", 4, "100.00000") +
                plot("316183.00", 10, "640.00000") + plot("321463.00", 11, "640.00000"));
  EXPECT_EQ(t11->read("work/ks/2010migrid.dat"), plot("268663.00", 1, "12.000000"));
  EXPECT_EQ(t11->read("work/ks/check2010.out"), scenario_check_file());
}

// ---------------------------------------------------------------------------
// wellfluxv10

TEST_F(EditionYear, V10ConsoleHasItsOwnSumRecords) {
  EXPECT_EQ(r10.status, 0);
  EXPECT_EQ(r10.err, "");
  // One record with the five sums in the order of its heading, where wellfluxv11 writes a labelled
  // line for each.
  const std::string sums = L({V(E("173.00000")), V(E("2840.0000")), V(E("200.00000")),
                              V(E("55.000000")), V(E("160.00000"))});
  EXPECT_EQ(r10.out,
            console_head +
                L({T("grp "), V(I(11)), T(" gwret "), V(E("20.000000")), T(" acloc "),
                   V(E("100.00000"))}) +
                " sums (sumgwret, sumacres,almenaacres,\n"
                "       gwretnotauthorized, acresnotauthorized): \n" +
                sums + warning + L({T("sum over acresloc(grp):"), V(E("2840.0000"))}) +
                console_tail + " ..writing pmp, rcg, and agw files\n" + console_mi);
}

TEST_F(EditionYear, V10ExceptionsListing) {
  EXPECT_EQ(t10->read("work/ks/output2010.dat"),
            pumping_lines() + " sums_gwretacloc*alm.fact.almena.acgwretnotauth.acresnotauth.\n" +
                L({V(E("173.00000")), V(E("2840.0000")), V(E("200.00000")), V(E("55.000000")),
                   V(E("160.00000"))}) +
                tract_and_mi_lines());
}

TEST_F(EditionYear, V10TractListingHasTwentyColumnsWithNodeLast) {
  // No group table precedes this listing. Compared with wellfluxv11, the node moves from behind
  // the column number to the end, and the acresloc and ntracts values are absent, which leaves 20
  // of 22 values.
  std::string want =
      "  grp twnshp range sect tract authacres fct xloc yloc row col fct=authacres/authtot "
      "ibound(jloc,iloc) npd(grp) xpd(grp) ypd(grp) distpdpu_mi pdrange_mi acres(jloc,iloc) "
      "node\n";
  want += L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(1)), V(E("40.000000")), V(E("0.25000000")),
             V(E("268663.00")), V(y1), V(I(1)), V(I(1)), V(E("0.25000000")), V(I(1)), V(I(2)),
             V(E("271303.00")), V(y1), V(E("0.50000000")), V(E("1.0000000")), V(E("37.500000")),
             V(I(1))});
  want += L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(2)), V(E("120.00000")), V(E("0.75000000")),
             V(E("273943.00")), V(y1), V(I(1)), V(I(2)), V(E("0.75000000")), V(I(1)), V(I(2)),
             V(E("271303.00")), V(y1), V(E("0.50000000")), V(E("1.0000000")), V(E("112.50000")),
             V(I(2))});
  want += L({V(I(8)), V(I(1)), V(I(1)), V(I(1)), V(I(3)), V(E("40.000000")), V(E("0.50000000")),
             V(E("279223.00")), V(y1), V(I(1)), V(I(3)), V(E("0.50000000")), V(I(1)), V(I(1)),
             V(E("279223.00")), V(y1), V(E("0.0000000")), V(E("0.0000000")), V(E("25.000000")),
             V(I(3))});
  want += L({V(I(10)), V(I(1)), V(I(1)), V(I(1)), V(I(5)), V(E("40.000000")), V(E("0.50000000")),
             V(E("316183.00")), V(y1), V(I(1)), V(I(10)), V(E("0.50000000")), V(I(1)), V(I(1)),
             V(E("295063.00")), V(y1), V(E("4.0000000")), V(E("0.0000000")), V(E("600.00000")),
             V(I(10))});
  want += L({V(I(12)), V(I(1)), V(I(1)), V(I(1)), V(I(7)), V(E("40.000000")), V(E("0.50000000")),
             V(E("321463.00")), V(y1), V(I(1)), V(I(11)), V(E("0.50000000")), V(I(1)), V(I(1)),
             V(E("326743.00")), V(y1), V(E("1.0000000")), V(E("0.0000000")), V(E("640.00000")),
             V(I(11))});
  EXPECT_EQ(t10->read("work/ks/authacres2010.out"), want);
}

TEST_F(EditionYear, V10CheckFileHasTwentySixLinesOfMonthsAndTotals) {
  // May pumping is 50 + 100 + 10 + 50000 + 5 = 50165, so the total includes the full value that
  // the array can show just as asterisks.
  std::string want = " 2010.05.pmp\n 2010.05.rcg\n" +
                     L({V(I(5)), V(E("50165.000")), V(E("78.000000"))});
  // The factor is 0.1 from June to October, so one text serves the five months: 100360 x 0.1 =
  // 10036.
  for (const char* mm : {"06", "07", "08", "09", "10"}) {
    // stoi reads in base 10, so 08 and 09 become 8 and 9 despite the leading zero. Three lines for
    // each of six months and eight for the totals make the 26.
    want += std::string(" 2010.") + mm + ".pmp\n" + " 2010." + mm + ".rcg\n" +
            L({V(I(std::stoi(mm))), V(E("10036.000")), V(E("15.900000"))});
  }
  // 50165 + 5 x 10036, and 78 + 5 x 15.8999996 in 4-byte steps
  want += " pumping\n" + L({V(E("100345.00"))}) + " gw returns\n" + L({V(E("157.50000"))}) +
          " gw acres\n" + L({V(E("1555.0000"))}) + " m&i pumping\n" + L({V(E("12.000000"))});
  EXPECT_EQ(t10->read("work/ks/check2010.out"), want);
}

TEST_F(EditionYear, V10ArraysAndPlotFiles) {
  EXPECT_EQ(t10->read("work/ks/2010.05.pmp"),
            rows_per_line({{1, "  50.0"}, {2, " 100.0"}, {3, "  10.0"}, {6, "******"}, {10, "   5.0"}}));
  EXPECT_EQ(t10->read("work/ks/2010.agw"),
            rows_per_line({{1, "  37.5"}, {2, " 112.5"}, {3, "  25.0"}, {4, " 100.0"},
                           {10, " 640.0"}, {11, " 640.0"}}));
  // These are volumes of the year before the monthly factors: column 1 has 100 here and 50.0 in
  // the May array, and column 6 is readable.
  EXPECT_EQ(t10->read("work/ks/pumpgrid2010.dat"),
            plot("268663.00", 1, "100.00000") + plot("273943.00", 2, "200.00000") +
                plot("279223.00", 3, "50.000000") + plot("295063.00", 6, "100000.00") +
                plot("316183.00", 10, "10.000000"));
}

}  // namespace
}  // namespace alloctest

namespace alloctest {
namespace {

// A group whose only tract has 1.0E-6 authorized acres: the 4-byte real nearest
// to it lies just below the power of ten, 9.99999997E-07, and the tract listing
// of both earlier editions writes its 9 digits in exponent form, though its
// rounding to 8 digits would carry into the next decade.
TEST(EditionTinyTract, TractListingWritesTheAcresJustBelowAPowerOfTen) {
  for (const std::string& program : {v11, v10}) {
    Tree t;
    t.write("data/ks/gw/monthlyfactorsbycounty.txt", factors());
    t.write("data/ks/gw/almenapdivs.txt", "0\n");
    t.write("data/ks/gw/authacres2010.txt", "7 1 1 1 1 1.0E-6\n");
    t.write("data/ks/gw/wellflux2010.txt", "7 101 268663 14961366 0.9 IRR 100 60 100\n");
    t.write("data/ks/40coords.dat", "1 1 1 1 268663 14961366\n");
    t.write("data/ks/gw/2010mi.txt", "");
    const Result r = t.run(program, {"2010", "0.5"});
    ASSERT_EQ(r.status, 0) << program << r.err;
    const std::string listing = t.read("work/ks/authacres2010.out");
    // Keeps size() - 2 in the next statement from wrapping around when the file is empty or holds
    // one character.
    ASSERT_GE(listing.size(), 2u) << program;
    // The search starts before the final newline and so finds the one ending the previous line;
    // what follows is the single tract, last in the file for both programs. Its five integers take
    // 60 characters, then a blank and 15 for the acres make the 76 compared.
    const std::string tract = listing.substr(listing.rfind('\n', listing.size() - 2) + 1);
    // grp, twnshp, range, sect and tract, then the acres
    EXPECT_EQ(tract.substr(0, 76), L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(1))}).substr(0, 60) +
                                       " " + " 9.99999997E-07")
        << program << "\n" << tract;
  }
}

}  // namespace
}  // namespace alloctest

// wellfluxv12 on the small year of scenario.h: every console line and every
// output file, whole.
#include <gtest/gtest.h>

#include "scenario.h"
#include "tree.h"

namespace alloctest {
namespace {

// WELLFLUXV12 is a macro that the build must supply; it names the program that Tree::run starts.
const std::string v12 = WELLFLUXV12;

class Wellfluxv12Year : public ::testing::Test {
 protected:
  // The tests of this suite share one tree and one run and only read from them. A test that wrote
  // files or ran the program again here would change what the others see. The scenario has to be
  // on disk before the run, which takes the year 2010 and the Almena factor 0.5.
  static void SetUpTestSuite() {
    tree = new Tree;
    write_scenario(*tree);
    result = tree->run(v12, {"2010", "0.5"});
  }
  static void TearDownTestSuite() { delete tree; }
  static Tree* tree;
  static Result result;
};
Tree* Wellfluxv12Year::tree = nullptr;
Result Wellfluxv12Year::result;

TEST_F(Wellfluxv12Year, EndsNormallyWithItsConsole) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The sums cover the eight wells on active cells. Return flow is 60 + 40 + 10 + 30 + 8 + 20 + 0
  // + 5 = 173. Acres, with the two Almena wells of 100 halved, are 100 + 50 + 50 + 100 + 1200 + 50
  // + 1280 + 10 = 2840, while 200 is the Almena acreage before halving. Groups 9, 11 and 13 have
  // no authorized acres and give 30 + 20 + 5 = 55 and 100 + 50 + 10 = 160. The 560 authorized
  // acres include the 160 of group 6000.
  EXPECT_EQ(result.out,
            " run for year 2010, almena factor=0.5       \n"
            "  real version:   0.500000000    \n"
            " ..Processing year: 2010 Almena gw-ex area fraction=  0.500000000    \n"
            " ..reading ibound\n"
            " ..reading county flags\n"
            " ..reading monthly factors by county\n"
            " Expected fields: index,may,jun,jul,aug,sep,oct,county\n"
            " ..reading almena points of diversion\n"
            " ..reading authorized acres by group\n"
            " Expected fields: grp,twnshp,range,sect,tract,authacres\n"
            " sum authorized acres by group =    560.000000    \n"
            " ..reading pumping file\n"
            "           2  nalmenapdivs: check auth area\n"
            " nalmena  grp gwretloc    acloc  authtot\n"
            "       2   11    20.00   100.00     0.00\n"
            " sums: \n"
            "   173.00  af sumgwret\n"
            "  2840.00  ac sumacres = acloc*almenafactor\n"
            "   200.00  ac almeaacres\n"
            "    55.00  af gwretnotauthorized\n"
            "   160.00  ac acresnotauthorized\n"
            "  2840.00  ac: sum over acresloc(grp)\n"
            " ..reading coordinates of 40-acre tracts\n"
            " ..writing plot files\n"
            " ..writing pmp, rcg, agw and mi files\n"
            " ..reading m&i file\n"
            "           4  m&i recs read\n"
            " ..write mi plot file\n");
}

TEST_F(Wellfluxv12Year, WritesExactlyItsFiles) {
  // Comparing the whole list also catches a stray file: twelve monthly arrays, two annual arrays,
  // four plot files and three listings.
  EXPECT_EQ(tree->outputs(),
            (std::vector<std::string>{"2010.05.pmp", "2010.05.rcg", "2010.06.pmp", "2010.06.rcg",
                                      "2010.07.pmp", "2010.07.rcg", "2010.08.pmp", "2010.08.rcg",
                                      "2010.09.pmp", "2010.09.rcg", "2010.10.pmp", "2010.10.rcg",
                                      "2010.agw", "2010.mi", "2010migrid.dat", "acresgrid2010.dat",
                                      "authacres2010.out", "check2010.out", "gwretgrid2010.dat",
                                      "output2010.dat", "pumpgrid2010.dat"}));
}

// The listing follows the passes in turn: wells, sums, tracts, reassignment to the wells' own
// cells, m&i wells. A share that falls on an inactive cell is reported with what it would have
// carried: for group 10 that is 8 x 0.5 = 4 of return flow and 1200 x 0.5 = 600 acres.
TEST_F(Wellfluxv12Year, ExceptionsListing) {
  const std::string pumping = " pumping";
  // Rows and columns count 5280-foot cells from the north-west corner (266023, 14964006), so x = 0
  // is column -49 and y = 0 is row 2835. The well at y = 14092806 stands exactly 165 cells south
  // of the corner, which puts it in row 166, one past the last. The lines of groups 9, 11 and 13
  // carry running totals, 30, 50, 55 of return flow and 100, 150, 160 acres, and end with their
  // index 1 to 3.
  EXPECT_EQ(
      tree->read("work/ks/output2010.dat"),
      " grpgwlocaclocgwrfnotauthgwacnotauthilocjlocnodenanumna\n" +
          // x = 0 lies west of the grid
          L({V(I(1)), V(I(2835)), V(I(-49)), T(pumping)}) +
          // group 9 has no authorized acres; its volume of -5 leaves its cell alone
          L({V(I(9)), V(R("30.0000000")), V(R("100.000000")), V(R("30.0000000")),
             V(R("100.000000")), V(I(1)), V(I(4)), V(I(4)), V(I(1))}) +
          // the inactive cell (5,1)
          L({V(I(1)), V(I(5)), V(R("70.0000000")), T(pumping)}) +
          // the south edge of the grid is outside
          L({V(I(3)), V(I(166)), V(I(1)), T(pumping)}) +
          // group 11's well is on the Almena list: its acres are halved
          L({V(I(11)), V(R("20.0000000")), V(R("100.000000")), V(R("50.0000000")),
             V(R("150.000000")), V(I(1)), V(I(10)), V(I(10)), V(I(2))}) +
          L({V(I(13)), V(R("5.00000000")), V(R("10.0000000")), V(R("55.0000000")),
             V(R("160.000000")), V(I(1)), V(I(11)), V(I(11)), V(I(3))}) +
          "   173.00  af sumgwret\n"
          "  2840.00  ac sumacres = acloc*almenafactor\n"
          "   200.00  ac almeaacres\n"
          "    55.00  af gwretnotauthorized\n"
          "   160.00  ac acresnotauthorized\n" +
          // a tract the coordinate table does not name is at (0, 0)
          L({V(I(4)), V(I(2835)), V(I(-49)), T(" return flow 1")}) +
          // half of group 10 on the inactive cell is lost
          L({V(I(10)), V(I(6)), V(I(1)), V(I(5)), V(R("4.00000000")), V(R("600.000000")),
             T("I")}) +
          // 6000 feet north of the grid
          L({V(I(6)), V(I(0)), V(I(11)), T("return flow ")}) +
          L({V(I(6000)), V(I(1)), V(I(1)), V(I(2)), V(I(1)), V(R("160.000000")),
             T(" tract not placed: group not authorized")}) +
          L({V(I(14)), V(I(1)), V(I(1)), V(I(2)), V(I(2)), V(R("0.00000000")),
             T(" tract not placed: group not authorized")}) +
          " reassign unauthorized place of use to pd\n"
          " idxna grpna(idxna) reassgn\n" +
          L({V(I(1)), V(I(9)), V(R("100.000000"))}) +
          // 600 acres on the cell leave room for 40
          L({V(I(2)), V(I(11)), V(R("40.0000000"))}) +
          // a full cell takes nothing
          L({V(I(3)), V(I(13)), V(R("0.00000000"))}) +
          L({V(I(7)), V(I(1)), V(I(-49)), V(I(21)), V(I(5002)), V(R("12.0000000")),
             V(R("12.0000000")), T(" miloc")}) +
          L({V(I(8)), V(I(5)), V(I(1)), T(" miloc")}));
}

// The point of a group is the mean of its wells on active cells: (268663 + 273943) / 2 = 271303
// for group 7, which is 2640 feet or 0.5 mile from both its tracts. Its other two wells, on the
// inactive cell and off the grid, enter neither this mean nor the count of 2. The tract of group
// 10 lies (316183 - 295063) / 5280 = 4 miles from its well.
TEST_F(Wellfluxv12Year, TractListingReplacesTheGroupTable) {
  const std::string y1 = R("14961366.0");
  // A tract's share is its acres over the group's authorized total, 40 / 160 = 0.25 and 120 / 160
  // = 0.75 for group 7, and it splits the group's acres: 0.25 x 150 = 37.5. Tracts that could not
  // be placed still count in the total, so the one listed tract of group 8 has 0.5, not 1.
  EXPECT_EQ(
      tree->read("work/ks/authacres2010.out"),
      "  grp twnshp range sect tract authacres fct xloc yloc row col node fct=authacres/authtot "
      "ibound(jloc,iloc) npd(grp) xpd(grp) ypd(grp) distpdpu_mi pdrange_mi acres(jloc,iloc) "
      "acresloc(grp) ntracts(grp)\n" +
          L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(1)), V(R("40.0000000")),
             V(R("0.250000000")), V(R("268663.000")), V(y1), V(I(1)), V(I(1)), V(I(1)),
             V(R("0.250000000")), V(I(1)), V(I(2)), V(R("271303.000")), V(y1),
             V(R("0.500000000")), V(R("1.00000000")), V(R("37.5000000")), V(R("150.000000")),
             V(I(1))}) +
          L({V(I(7)), V(I(1)), V(I(1)), V(I(1)), V(I(2)), V(R("120.000000")),
             V(R("0.750000000")), V(R("273943.000")), V(y1), V(I(1)), V(I(2)), V(I(2)),
             V(R("0.750000000")), V(I(1)), V(I(2)), V(R("271303.000")), V(y1),
             V(R("0.500000000")), V(R("1.00000000")), V(R("112.500000")), V(R("150.000000")),
             V(I(2))}) +
          L({V(I(8)), V(I(1)), V(I(1)), V(I(1)), V(I(3)), V(R("40.0000000")),
             V(R("0.500000000")), V(R("279223.000")), V(y1), V(I(1)), V(I(3)), V(I(3)),
             V(R("0.500000000")), V(I(1)), V(I(1)), V(R("279223.000")), V(y1),
             V(R("0.00000000")), V(R("0.00000000")), V(R("25.0000000")), V(R("50.0000000")),
             V(I(1))}) +
          // the cell of the flag -1 is active
          L({V(I(10)), V(I(1)), V(I(1)), V(I(1)), V(I(5)), V(R("40.0000000")),
             V(R("0.500000000")), V(R("316183.000")), V(y1), V(I(1)), V(I(10)), V(I(10)),
             V(R("0.500000000")), V(I(1)), V(I(1)), V(R("295063.000")), V(y1),
             V(R("4.00000000")), V(R("0.00000000")), V(R("600.000000")), V(R("1200.00000")),
             V(I(1))}) +
          L({V(I(12)), V(I(1)), V(I(1)), V(I(1)), V(I(7)), V(R("40.0000000")),
             V(R("0.500000000")), V(R("321463.000")), V(y1), V(I(1)), V(I(11)), V(I(11)),
             V(R("0.500000000")), V(I(1)), V(I(1)), V(R("326743.000")), V(y1),
             V(R("1.00000000")), V(R("0.00000000")), V(R("640.000000")), V(R("1280.00000")),
             V(I(1))}));
}

std::string plot(const std::string& x, int jloc, const std::string& value) {
  // The points stand in row 1, where the node number equals the column, so jloc is given twice.
  return L({V(R(x)), V(R("14961366.0")), V(R(value)), V(I(1)), V(I(jloc)), V(I(jloc))});
}

TEST_F(Wellfluxv12Year, PlotFilesListActiveCellsWithPositiveValues) {
  // Pumping stays on the cell of its well. Cell 4 is absent because its volume is -5, cells 11 and
  // 12 because theirs is 0.
  EXPECT_EQ(tree->read("work/ks/pumpgrid2010.dat"),
            plot("268663.000", 1, "100.000000") + plot("273943.000", 2, "200.000000") +
                plot("279223.000", 3, "50.0000000") + plot("295063.000", 6, "100000.000") +
                plot("316183.000", 10, "10.0000000"));
  // Return flow moves to the tracts: the 100 of group 7 becomes 25 and 75. Cell 10 holds 4 from
  // group 10 and the whole 20 of group 11, though only 40 of that group's 50 acres fit there. Cell
  // 11 is absent: the 5 of group 13 does not go onto the full cell.
  EXPECT_EQ(tree->read("work/ks/gwretgrid2010.dat"),
            plot("268663.000", 1, "25.0000000") + plot("273943.000", 2, "75.0000000") +
                plot("279223.000", 3, "5.00000000") + plot("284503.000", 4, "30.0000000") +
                plot("316183.000", 10, "24.0000000"));
  // No cell passes 640 acres. Cell 10 reaches it with 600 from group 10 and 40 from group 11, cell
  // 11 with group 12's half of 1280 alone.
  EXPECT_EQ(tree->read("work/ks/acresgrid2010.dat"),
            plot("268663.000", 1, "37.5000000") + plot("273943.000", 2, "112.500000") +
                plot("279223.000", 3, "25.0000000") + plot("284503.000", 4, "100.000000") +
                plot("316183.000", 10, "640.000000") + plot("321463.000", 11, "640.000000"));
  // Two m&i wells share cell 1 and add up, 7 + 5 = 12; the one off the grid and the one on
  // inactive cell (5,1) add nothing.
  EXPECT_EQ(tree->read("work/ks/2010migrid.dat"), plot("268663.000", 1, "12.0000000"));
}

// A field is the annual value times the county's factor for the month. Cell 3 lies in county 3, so
// its May pumping is 50 x 0.2 = 10 and not 25; from June on it takes 0.1 like the rest.
TEST_F(Wellfluxv12Year, MonthlyArraysOneValuePerLine) {
  // 100000 x 0.5 and 100000 x 0.1 do not fit "(f6.1)".
  EXPECT_EQ(tree->read("work/ks/2010.05.pmp"),
            values_per_line({{1, "  50.0"}, {2, " 100.0"}, {3, "  10.0"}, {6, "******"},
                             {10, "   5.0"}},
                            "   0.0"));
  // The same factors apply to return flow: 25 x 0.5 = 12.5 on cell 1, but 5 x 0.2 = 1 on cell 3.
  EXPECT_EQ(tree->read("work/ks/2010.05.rcg"),
            values_per_line({{1, "  12.5"}, {2, "  37.5"}, {3, "   1.0"}, {4, "  15.0"},
                             {10, "  12.0"}},
                            "   0.0"));
  for (const char* mm : {"06", "07", "08", "09", "10"}) {
    EXPECT_EQ(tree->read(std::string("work/ks/2010.") + mm + ".pmp"),
              values_per_line({{1, "  10.0"}, {2, "  20.0"}, {3, "   5.0"}, {6, "******"},
                               {10, "   1.0"}},
                              "   0.0"))
        << mm;
    EXPECT_EQ(tree->read(std::string("work/ks/2010.") + mm + ".rcg"),
              values_per_line({{1, "   2.5"}, {2, "   7.5"}, {3, "   0.5"}, {4, "   3.0"},
                               {10, "   2.4"}},
                              "   0.0"))
        << mm;
  }
}

TEST_F(Wellfluxv12Year, AcreageAndMiArrays) {
  // Acreage fields are seven characters wide against six in the other arrays, and no monthly
  // factor applies.
  EXPECT_EQ(tree->read("work/ks/2010.agw"),
            values_per_line({{1, "   37.5"}, {2, "  112.5"}, {3, "   25.0"}, {4, "  100.0"},
                             {10, "  640.0"}, {11, "  640.0"}},
                            "    0.0"));
  EXPECT_EQ(tree->read("work/ks/2010.mi"), values_per_line({{1, "  12.0"}}, "   0.0"));
}

TEST_F(Wellfluxv12Year, CheckFileMonthlyTableAndClosingTable) {
  // The sums come from the values and not from the printed fields: May pumping is 50 + 100 + 10 +
  // 50000 + 5 = 50165 although cell 6 prints as asterisks. May return flow is 12.5 + 37.5 + 1 + 15
  // + 12 = 78, and the closing acreage is 37.5 + 112.5 + 25 + 100 + 640 + 640 = 1555.
  EXPECT_EQ(tree->read("work/ks/check2010.out"), scenario_check_file());
}

}  // namespace
}  // namespace alloctest

namespace alloctest {
namespace {

// The authorized acres written with null items and a record over two lines
// read as the same values, and the run is the same run: the second pass then
// reads the file again instead of going through the first pass's records.
TEST(AuthorizedAcres, WrittenAnyWayTheSameValuesGiveTheSameRun) {
  Tree plain, odd;
  write_scenario(plain);
  write_scenario(odd);
  std::string content = plain.read("data/ks/gw/authacres2010.txt");
  // The lambda has to return void for ASSERT_NE, which keeps replace() from being called with npos
  // when the text is not found.
  const auto swap_line = [&](const std::string& from, const std::string& to) {
    const std::size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    content.replace(at, from.size(), to);
  };
  swap_line("7 1 1 1 2 120\n", "7,,,,2,120\n");  // township to section as on the record before
  swap_line("8 1 1 1 4 40\n", "8 1 1\n1 4 40\n");
  odd.write("data/ks/gw/authacres2010.txt", content);
  const Result a = plain.run(v12, {"2010", "0.5"});
  const Result b = odd.run(v12, {"2010", "0.5"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.out, a.out);
  // With the lists equal, the loop over one tree's names leaves no file of the other uncompared.
  ASSERT_EQ(odd.outputs(), plain.outputs());
  for (const std::string& name : plain.outputs()) EXPECT_EQ(odd.read("work/ks/" + name), plain.read("work/ks/" + name)) << name;
}

}  // namespace
}  // namespace alloctest

// Command lines, stops and the edge cases of the passes, each on a small tree
// that shows it, for the three editions where they share the rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree.h"

namespace alloctest {
namespace {

// Runs the allocator programs as separate commands on small trees written for each case, and
// compares exit status, console, error text and output files character by character. A test
// usually makes a Tree, fills it with empty_year, then overwrites the one or two inputs its rule
// depends on, runs the program and reads back files below work/ks. That order matters, because
// empty_year writes the same paths and would wipe out a test's own records if it came later.
// Expected lines are put together with the field helpers of tree.h, and the edition decides how
// many digits they show and whether an array has one value per line or one row per line.
const std::string v12 = WELLFLUXV12, v11 = WELLFLUXV11, v10 = WELLFLUXV10;

// A year with nothing in it: every input present, no records.
void empty_year(Tree& t) {
  t.write("data/ks/gw/monthlyfactorsbycounty.txt", factors());
  // The first line of this list is the number of ids that follow, so an empty list still needs its
  // 0, whereas the record files below may have no lines at all.
  t.write("data/ks/gw/almenapdivs.txt", "0\n");
  t.write("data/ks/gw/authacres2010.txt", "");
  t.write("data/ks/gw/wellflux2010.txt", "");
  t.write("data/ks/40coords.dat", "");
  t.write("data/ks/gw/2010mi.txt", "");
}

// The console from its first line up to the pumping file, for the factor 1.
const std::string console_head =
    " run for year 2010, almena factor=1         \n"
    "  real version:    1.00000000    \n"
    " ..Processing year: 2010 Almena gw-ex area fraction=   1.00000000    \n"
    " ..reading ibound\n"
    " ..reading county flags\n"
    " ..reading monthly factors by county\n"
    " Expected fields: index,may,jun,jul,aug,sep,oct,county\n"
    " ..reading almena points of diversion\n"
    " ..reading authorized acres by group\n"
    " Expected fields: grp,twnshp,range,sect,tract,authacres\n";

// Splits console or file text at its newlines, which are left out of the pieces. An empty line
// gives an empty string and an empty text gives an empty vector, so tests that index the result
// rely on the run having printed that many lines.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t nl = s.find('\n', at);
    v.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return v;
}

// ---------------------------------------------------------------------------
// Command line

TEST(CommandLine, WrongArgumentCountGivesUsageAndStatus1AndTouchesNothing) {
  for (const std::string& program : {v12, v11, v10}) {
    // One, three and no arguments: exactly two are accepted, and a count on either side of that
    // must end the same way.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"2010"}, std::vector<std::string>{"2010", "0.5", "x"},
          std::vector<std::string>{}}) {
      Tree t;
      Result r = t.run(program, args);
      EXPECT_EQ(r.status, 1) << program << " " << args.size();
      // The expected text is the same for all three programs and names wellfluxv9, so it is
      // compared literally and not built from the program's name.
      EXPECT_EQ(r.out,
                " usage: wellfluxv9 [year] [almena factor]\n"
                " ex. for 2010: wellfluxv9 2010 0.7187758\n");
      // The usage goes to standard output even though the status is 1, so standard error has to
      // stay empty.
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(t.outputs().empty());
      // Holds when the grid file is absent and when it has content; it fails just when an empty
      // file of that name is left behind.
      EXPECT_FALSE(t.exists("static/02.ibound") && t.read("static/02.ibound").empty());
    }
  }
}

TEST(CommandLine, FactorThatIsNoNumberStopsBeforeAnyFile) {
  // A sign alone is no number either: it does not read as 0.
  for (const std::string factor : {"abc", "+", " - "}) {
    Tree t;
    // Without the grid files in the tree, the run would stop on static/02.ibound if it got that
    // far. The message about the factor therefore shows that the factor is checked before the
    // first input is opened.
    t.write_grid = false;
    Result r = t.run(v12, {"2010", factor});
    EXPECT_EQ(r.status, 2) << factor;
    // The factor is echoed as text before it is read as a number, padded to ten characters: "abc"
    // gets seven blanks. A factor added to the list above must not be longer than ten characters,
    // or the unsigned subtraction wraps around.
    EXPECT_EQ(r.out, " run for year 2010, almena factor=" + factor + std::string(10 - factor.size(), ' ') + "\n");
    EXPECT_EQ(r.err, "wellfluxv12: almena factor: Bad value during floating point read\n");
    EXPECT_FALSE(t.exists("static/02.ibound"));
  }
}

TEST(CommandLine, FactorKeepsItsTextAndShowsItsFourByteValue) {
  Tree t;
  empty_year(t);
  Result r = t.run(v12, {"2010", "0.7187758"});
  EXPECT_EQ(r.status, 0);
  // The text is nine characters long and so gets one blank to fill its field of ten.
  EXPECT_EQ(lines(r.out)[0], " run for year 2010, almena factor=0.7187758 ");
  // The nearest four-byte value to 0.7187758 shows as 0.718775809 with the nine digits of
  // wellfluxv12, and as 0.71877581 with the eight of wellfluxv11 further down.
  EXPECT_EQ(lines(r.out)[1], "  real version:   0.718775809    ");
  EXPECT_EQ(lines(r.out)[2],
            " ..Processing year: 2010 Almena gw-ex area fraction=  0.718775809    ");
  Tree t11;
  empty_year(t11);
  r = t11.run(v11, {"2010", "0.7187758"});
  EXPECT_EQ(lines(r.out)[1], "  real version:   0.71877581    ");
}

TEST(CommandLine, YearIsCutOrPaddedToFourCharacters) {
  Tree t;
  empty_year(t);
  // The fifth character is dropped, so "20105" reads and writes the files of 2010, and the inputs
  // from empty_year serve unchanged.
  Result r = t.run(v12, {"20105", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(t.exists("work/ks/check2010.out"));
  EXPECT_TRUE(t.exists("work/ks/2010.05.pmp"));

  // The inputs are written one by one here because empty_year names its files for 2010. The year
  // "99" becomes "99" and two blanks, and those blanks are part of the file names, both read and
  // written.
  Tree s;
  s.write("data/ks/gw/monthlyfactorsbycounty.txt", factors());
  s.write("data/ks/gw/almenapdivs.txt", "0\n");
  s.write("data/ks/gw/authacres99  .txt", "");
  s.write("data/ks/gw/wellflux99  .txt", "");
  s.write("data/ks/40coords.dat", "");
  s.write("data/ks/gw/99  mi.txt", "");
  r = s.run(v12, {"99", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out)[0], " run for year 99  , almena factor=1         ");
  EXPECT_TRUE(s.exists("work/ks/check99  .out"));
  EXPECT_TRUE(s.exists("work/ks/99  .05.pmp"));
  EXPECT_TRUE(s.exists("work/ks/99  .mi"));
}

// ---------------------------------------------------------------------------
// Stops

struct Missing {
  std::string rel;   // below the tree's root
  // The programs run inside work/, so an input is opened through "../". The error text quotes this
  // form, not the path below the root.
  std::string name;  // as the program opens it
};

const Missing missing_inputs[] = {
    {"static/02.ibound", "../static/02.ibound"},
    {"data0/cty.flg", "../data0/cty.flg"},
    {"data/ks/gw/monthlyfactorsbycounty.txt", "../data/ks/gw/monthlyfactorsbycounty.txt"},
    {"data/ks/gw/almenapdivs.txt", "../data/ks/gw/almenapdivs.txt"},
    {"data/ks/gw/authacres2010.txt", "../data/ks/gw/authacres2010.txt"},
    {"data/ks/gw/wellflux2010.txt", "../data/ks/gw/wellflux2010.txt"},
    {"data/ks/40coords.dat", "../data/ks/40coords.dat"},
    {"data/ks/gw/2010mi.txt", "../data/ks/gw/2010mi.txt"},
};

// Takes away one input at a time from a year that otherwise runs to its end, so the message must
// name that very file. The two editions word the error differently, which is why both texts are
// spelled out.
TEST(Stops, MissingInputStopsWhenOpenedAndIsNeverCreated) {
  for (const Missing& m : missing_inputs) {
    for (const std::string& program : {v12, v11}) {
      Tree t;
      empty_year(t);
      // With write_grid on, the tree would supply both grid files, including the one that has to
      // be missing. For those two cases it is turned off and the other grid file is written by
      // hand: 165 empty lines, after a header line in the case of static/02.ibound.
      t.write_grid = m.rel != "static/02.ibound" && m.rel != "data0/cty.flg";
      if (!t.write_grid) {
        // the other grid file is still there
        t.write(m.rel == "static/02.ibound" ? "data0/cty.flg" : "static/02.ibound",
                std::string(m.rel == "static/02.ibound" ? "header\n" : "") +
                    std::string(165, '\n'));
      }
      // For the six inputs that empty_year wrote, this is what makes them missing. The two grid
      // files were never written in their own cases.
      t.remove(m.rel);
      Result r = t.run(program, {"2010", "1"});
      const bool current = program == v12;
      // The first file of a run also says where the program must be run.
      const std::string where =
          m.rel == "static/02.ibound"
              ? std::string(current ? "wellfluxv12" : "wellfluxv11") +
                    ": run it in a working folder that sits beside the model tree's static/, "
                    "data0/ and data/ folders and holds ks/ (the manual page tells the layout)\n"
              : "";
      EXPECT_EQ(r.status, 2) << m.rel;
      EXPECT_EQ(r.err, (current ? "wellfluxv12: Cannot open file '" + m.name +
                                      "': No such file or directory\n"
                                : "wellfluxv11: File '" + m.name + "' does not exist\n") +
                           where)
          << m.rel;
      // Opening an input must not create it: an empty file left here would let the next run read
      // it as an input without records.
      EXPECT_FALSE(t.exists(m.rel)) << m.rel;
    }
  }
}

TEST(Stops, MissingOutputDirectoryStopsAtTheExceptionsListing) {
  Tree t;
  empty_year(t);
  // Outputs go to ks/ below the working folder, and the run does not make that folder itself. The
  // console shows how far it gets: the authorized acres are summed and the pumping file is
  // announced before the listing fails to open.
  std::filesystem::remove_all(t.root() / "work/ks");
  Result r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, console_head +
                       " sum authorized acres by group =    0.00000000    \n"
                       " ..reading pumping file\n");
  EXPECT_EQ(r.err, "wellfluxv12: Cannot open file 'ks/output2010.dat': No such file or directory\n");
}

struct BadRecord {
  std::string rel, content, message;
};

// Each case replaces one file of an empty year with content that has a single unreadable item. The
// message must give the reason, the file, the line and the item's position, counted from 1.
TEST(Stops, UnreadableRecordStopsWithReasonFileAndLine) {
  const std::string gw = "../data/ks/gw/";
  const BadRecord cases[] = {
      {"data/ks/gw/authacres2010.txt", "7 1 1 1 1 40\n7 1 1 1 x 40\n",
       gw + "authacres2010.txt, line 2: Bad integer for item 5 in list input"},
      {"data/ks/gw/wellflux2010.txt", "7 101 268663 14961366 0.9 IRR 1a0 60 100\n",
       gw + "wellflux2010.txt, line 1: Bad real number in item 7 of list input"},
      {"data/ks/gw/2010mi.txt", "\n20 5001 268663 14961366 1 2 3 7\n20 5001 268663 1x4 1 2 3 7\n",
       gw + "2010mi.txt, line 3: Bad real number in item 4 of list input"},
      {"data/ks/gw/almenapdivs.txt", "2\n555\n55.5\n",
       gw + "almenapdivs.txt, line 3: Bad integer for item 1 in list input"},
  };
  for (const BadRecord& c : cases) {
    Tree t;
    empty_year(t);
    t.write(c.rel, c.content);
    Result r = t.run(v12, {"2010", "1"});
    EXPECT_EQ(r.status, 2) << c.rel;
    EXPECT_EQ(r.err, "wellfluxv12: " + c.message + "\n") << c.rel;
  }
}

TEST(Stops, AlmenaListHoldsFiveHundredAndStopsBeyond) {
  std::string ids;
  for (int i = 1; i <= 501; ++i) ids += std::to_string(1000 + i) + "\n";
  Tree ok;
  empty_year(ok);
  ok.write("data/ks/gw/almenapdivs.txt", "500\n" + ids);
  Result r = ok.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("         500  nalmenapdivs: check auth area\n"), std::string::npos);

  Tree over;
  empty_year(over);
  over.write("data/ks/gw/almenapdivs.txt", "501\n" + ids);
  r = over.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "wellfluxv12: ../data/ks/gw/almenapdivs.txt, line 1: the Almena list names 501 "
            "points of diversion, more than the 500 it has room for\n");
}

TEST(Stops, CountyBeyondTheFactorTableStopsOnlyWhereAFactorIsNeeded) {
  Tree t;
  empty_year(t);
  // Cell (2,1) gets a county that the factor table does not reach. The x of 268663 puts the first
  // well on cell (1,1), and 273943, which is 5280 farther east, puts the second on cell (2,1).
  t.set_county(2, 1, 45);
  t.write("data/ks/gw/wellflux2010.txt", "7 101 268663 14961366 0.9 IRR 100 0 0\n");
  Result r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 0) << r.err;  // no volume on the cell of county 45

  t.write("data/ks/gw/wellflux2010.txt", "7 101 273943 14961366 0.9 IRR 100 0 0\n");
  r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 2);
  // Just the county number is looked for, so the wording of the message stays free.
  EXPECT_NE(r.err.find("45"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Groups

TEST(Groups, GroupOutsideTheTablesPutsItsPumpingOnItsCellAndNothingElse) {
  Tree t;
  empty_year(t);
  // These tracts belong to groups outside 1 to 5000. Their acres still count in the sum over the
  // file, 40 + 40 + 80 = 160, but none of them can be placed.
  t.write("data/ks/gw/authacres2010.txt", "0 1 1 1 1 40\n-3 1 1 1 2 40\n6000 1 1 1 3 80\n");
  // The first three wells fall on cell (1,1). The fourth has coordinates 0 0, far off the grid,
  // and is listed as rejected with row 2835 and column -49. It brings no second message for group
  // 6000 on the console and no pumping to the arrays.
  t.write("data/ks/gw/wellflux2010.txt",
          "6000 1 268663 14961366 0.9 IRR 10 5 5\n"
          "0 2 268663 14961366 0.9 IRR 20 5 5\n"
          "-3 3 268663 14961366 0.9 IRR 30 5 5\n"
          "6000 4 0 0 0.9 IRR 40 5 5\n");
  Result r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, console_head +
                       " sum authorized acres by group =    160.000000    \n"
                       " ..reading pumping file\n"
                       "           0  nalmenapdivs: check auth area\n"
                       " nalmena  grp gwretloc    acloc  authtot\n"
                       " Group         6000  outside dimension limits.\n"
                       " Group            0  outside dimension limits.\n"
                       " Group           -3  outside dimension limits.\n"
                       " sums: \n"
                       "     0.00  af sumgwret\n"
                       "     0.00  ac sumacres = acloc*almenafactor\n"
                       "     0.00  ac almeaacres\n"
                       "     0.00  af gwretnotauthorized\n"
                       "     0.00  ac acresnotauthorized\n"
                       "     0.00  ac: sum over acresloc(grp)\n"
                       " ..reading coordinates of 40-acre tracts\n"
                       " ..writing plot files\n"
                       " ..writing pmp, rcg, agw and mi files\n"
                       " ..reading m&i file\n"
                       "           0  m&i recs read\n"
                       " ..write mi plot file\n");
  const std::string not_placed = " tract not placed: group not authorized";
  EXPECT_EQ(t.read("work/ks/output2010.dat"),
            " grpgwlocaclocgwrfnotauthgwacnotauthilocjlocnodenanumna\n" +
                L({V(I(1)), V(I(2835)), V(I(-49)), T(" pumping")}) +
                "     0.00  af sumgwret\n"
                "     0.00  ac sumacres = acloc*almenafactor\n"
                "     0.00  ac almeaacres\n"
                "     0.00  af gwretnotauthorized\n"
                "     0.00  ac acresnotauthorized\n" +
                L({V(I(0)), V(I(1)), V(I(1)), V(I(1)), V(I(1)), V(R("40.0000000")),
                   T(not_placed)}) +
                L({V(I(-3)), V(I(1)), V(I(1)), V(I(1)), V(I(2)), V(R("40.0000000")),
                   T(not_placed)}) +
                L({V(I(6000)), V(I(1)), V(I(1)), V(I(1)), V(I(3)), V(R("80.0000000")),
                   T(not_placed)}));
  // 10 + 20 + 30 on cell (1,1); 0.5 of it in May
  EXPECT_EQ(t.read("work/ks/2010.05.pmp"), values_per_line({{1, "  30.0"}}, "   0.0"));
}

// Not-authorized wells of group 9, which has no authorized acres: `on_a` wells
// of 1 acre-foot and 2 acres on cell (1,1), then wells on cell (2,1) of 10
// acre-feet and 300 acres each, the third of which fills the cell to 640 acres,
// and, when `full_cell_well`, one more of 7 acre-feet and 5 acres that meets the
// full cell. Returns the pumping file.
std::string not_authorized_wells(int on_a, bool full_cell_well) {
  std::string wells;
  for (int k = 1; k <= on_a; ++k) wells += "9 " + std::to_string(k) + " 268663 14961366 0.9 IRR 0 1 2\n";
  for (int k = 1; k <= 3; ++k) wells += "9 " + std::to_string(on_a + k) + " 273943 14961366 0.9 IRR 0 10 300\n";
  // This well has to come after the three above, since it is meant to find the cell already at 640
  // acres: 300 + 300 + 40.
  if (full_cell_well) wells += "9 " + std::to_string(on_a + 4) + " 273943 14961366 0.9 IRR 0 7 5\n";
  return wells;
}

// The reassignment table of those wells, from its first line to the end of the
// listing, in the edition's real fields: every entry, the 101st and later too.
std::string reassignment_table(int on_a, bool full_cell_well, bool current) {
  // Gives one value in the edition's field: nine significant digits for wellfluxv12, eight for the
  // two earlier editions. The caller passes both spellings, so no rounding happens here.
  auto real = [current](const std::string& digits9, const std::string& digits8) {
    return current ? R(digits9) : E(digits8);
  };
  std::string want =
      " reassign unauthorized place of use to pd\n"
      " idxna grpna(idxna) reassgn\n";
  for (int k = 1; k <= on_a; ++k) want += L({V(I(k)), V(I(9)), V(real("2.00000000", "2.0000000"))});
  want += L({V(I(on_a + 1)), V(I(9)), V(real("300.000000", "300.00000"))});
  want += L({V(I(on_a + 2)), V(I(9)), V(real("300.000000", "300.00000"))});
  want += L({V(I(on_a + 3)), V(I(9)), V(real("40.0000000", "40.000000"))});  // cut to the cap
  // Nothing is left of the 640 acres, so the entry is still listed, but with zero acres.
  if (full_cell_well) want += L({V(I(on_a + 4)), V(I(9)), V(real("0.00000000", "0.0000000"))});
  return want;
}

// Every not-authorized well takes part in the reassignment, however many there
// are: here 104, of which the 101st to 103rd fill cell (2,1) to 640 acres with
// their whole return flow and the 104th adds nothing to the full cell. With
// exactly 100 (97 on cell (1,1)) the run is the one the editions always made.
TEST(Groups, EveryNotAuthorizedWellTakesPartInTheReassignment) {
  const struct {
    int on_a;
    bool full_cell_well;
  } years[] = {{100, true}, {97, false}};
  for (const std::string& program : {v12, v11, v10}) {
    for (const auto& y : years) {
      SCOPED_TRACE(program + " " + std::to_string(y.on_a));
      // 100 + 3 + 1 = 104 wells in the first year and 97 + 3 = 100 in the second, one on each side
      // of the hundred.
      const int numna = y.on_a + 3 + (y.full_cell_well ? 1 : 0);
      Tree t;
      empty_year(t);
      t.write("data/ks/gw/wellflux2010.txt", not_authorized_wells(y.on_a, y.full_cell_well));
      Result r = t.run(program, {"2010", "1"});
      ASSERT_EQ(r.status, 0) << r.err;
      const bool current = program == v12;
      const std::string listing = t.read("work/ks/output2010.dat");
      const std::size_t table = listing.find(" reassign unauthorized place of use to pd\n");
      ASSERT_NE(table, std::string::npos);
      // The comparison runs to the end of the listing, so a missing entry fails it and so does an
      // extra one.
      EXPECT_EQ(listing.substr(table), reassignment_table(y.on_a, y.full_cell_well, current));
      // the last not-authorized line ends with its cell, node and count
      EXPECT_NE(listing.find(L({V(I(1)), V(I(2)), V(I(2)), V(I(numna))}).substr(1)), std::string::npos);
      // May takes half of the return flow: on_a on cell (1,1), 30 on cell (2,1)
      const std::string may_a = y.on_a == 100 ? "  50.0" : "  48.5";
      // Acres are not split by month: 100 wells of 2 acres give 200.0 and 97 give 194.0.
      const std::string acres_a = y.on_a == 100 ? "200.0" : "194.0";
      if (current) {
        EXPECT_EQ(t.read("work/ks/2010.05.rcg"), values_per_line({{1, may_a}, {2, "  15.0"}}, "   0.0"));
        // In wellfluxv12 an acres value is seven characters wide, one more than a pumping or
        // return flow value. The earlier editions use six for both, hence the shorter fields in
        // the other branch.
        EXPECT_EQ(t.read("work/ks/2010.agw"), values_per_line({{1, "  " + acres_a}, {2, "  640.0"}}, "    0.0"));
      } else {
        EXPECT_EQ(t.read("work/ks/2010.05.rcg"), rows_per_line({{1, may_a}, {2, "  15.0"}}));
        EXPECT_EQ(t.read("work/ks/2010.agw"), rows_per_line({{1, " " + acres_a}, {2, " 640.0"}}));
      }
    }
  }
}

TEST(Groups, AlmenaEntryListedTwiceMatchesTwice) {
  Tree t;
  empty_year(t);
  t.write("data/ks/gw/almenapdivs.txt", "2\n555\n555\n");
  t.write("data/ks/gw/authacres2010.txt", "7 1 1 1 1 40\n");
  t.write("data/ks/gw/wellflux2010.txt", "7 555 268663 14961366 0.9 IRR 100 10 100\n");
  t.write("data/ks/40coords.dat", "1 1 1 1 268663 14961366\n");
  Result r = t.run(v12, {"2010", "0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The factor is applied once, 100 x 0.5 = 50 acres, even though the id matches twice. The Almena
  // acres are added for each match and unscaled, 100 + 100 = 200.
  EXPECT_NE(r.out.find("    50.00  ac sumacres = acloc*almenafactor\n"
                       "   200.00  ac almeaacres\n"),
            std::string::npos)
      << r.out;
  // the pumping and the return flow are not scaled
  EXPECT_EQ(t.read("work/ks/pumpgrid2010.dat"),
            L({V(R("268663.000")), V(R("14961366.0")), V(R("100.000000")), V(I(1)), V(I(1)),
               V(I(1))}));
  // Group 7 has a single tract, so it receives all of the group's acres, and these are the scaled
  // ones: 50, not 100.
  EXPECT_EQ(t.read("work/ks/acresgrid2010.dat"),
            L({V(R("268663.000")), V(R("14961366.0")), V(R("50.0000000")), V(I(1)), V(I(1)),
               V(I(1))}));
}

// A group whose tract records add up to a tiny number of acres: not authorized
// below 1.0E-6 in wellfluxv12 and wellfluxv11, authorized unless exactly 0 in
// wellfluxv10.
TEST(Groups, TinyAuthorizedAcres) {
  struct Case {
    std::string program, acres;
    bool not_authorized;
  };
  const Case cases[] = {{v12, "0.0000005", true},  {v12, "0.000002", false},
                        {v11, "0.0000005", true},  {v10, "0.0000005", false},
                        {v10, "0", true}};
  for (const Case& c : cases) {
    Tree t;
    empty_year(t);
    t.write("data/ks/gw/authacres2010.txt", "7 1 1 1 1 " + c.acres + "\n");
    t.write("data/ks/gw/wellflux2010.txt", "7 101 268663 14961366 0.9 IRR 100 10 100\n");
    // The tract lies on cell 2 while the well is on cell 1, so the cell that receives the return
    // flow tells which way the group was treated.
    t.write("data/ks/40coords.dat", "1 1 1 1 273943 14961366\n");
    Result r = t.run(c.program, {"2010", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listing = t.read("work/ks/output2010.dat");
    EXPECT_EQ(listing.find("reassign unauthorized place of use to pd") != std::string::npos,
              c.not_authorized)
        << c.program << " " << c.acres << "\n"
        << listing;
    EXPECT_EQ(listing.find("tract not placed: group not authorized") != std::string::npos,
              c.not_authorized)
        << c.program << " " << c.acres;
    // the return flow is on the well's cell (1) or on the tract's (2)
    const std::string plot = t.read("work/ks/gwretgrid2010.dat");
    // The last field is eleven characters wide and the newline makes twelve, so this compares the
    // cell number at the end of the file's last line.
    EXPECT_EQ(plot.substr(plot.size() - 12), (c.not_authorized ? I(1) : I(2)) + "\n")
        << c.program << " " << c.acres;
  }
}

// Without the tract coordinates the run stops after the group table is written, which leaves that
// table on disk to be checked in full.
TEST(Groups, GroupTableStaysOnDiskWhenTheRunStopsBeforeTheTractPass) {
  Tree t;
  empty_year(t);
  t.write("data/ks/gw/authacres2010.txt", "7 1 1 1 1 40\n7 1 1 1 2 120\n");
  t.write("data/ks/gw/wellflux2010.txt",
          "7 101 268663 14961366 0.9 IRR 100 60 100\n"
          "7 102 273943 14961366 0.9 IRR 200 40 50\n");
  t.remove("data/ks/40coords.dat");
  Result r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.status, 2);
  // Group 7 has two wells: the mean of 268663 and 273943 is 271303, pumping is 100 + 200, return
  // flow 60 + 40, acres 100 + 50, and authorized acres 40 + 120. The table has a line for each of
  // the 5000 groups, used or not.
  std::string want =
      " group   npd      xpd_ft      ypd_ft   pumpgrp  gwretloc  acresloc   authtot\n";
  for (int g = 1; g <= 5000; ++g) {
    std::string grp = std::to_string(g);
    grp = std::string(6 - grp.size(), ' ') + grp;
    if (g == 7)
      want += grp + "     2     271303.   14961366.    300.00    100.00    150.00    160.00\n";
    else
      want += grp + "     0          0.          0.      0.00      0.00      0.00      0.00\n";
  }
  EXPECT_EQ(t.read("work/ks/authacres2010.out"), want);
}

}  // namespace
}  // namespace alloctest

namespace alloctest {
namespace {

// ---------------------------------------------------------------------------
// Editions

TEST(Editions, LargestGroupWarning) {
  struct Case {
    std::string auth, wells, warning;
  };
  const std::string placed6000 = "6000 1 268663 14961366 0.9 IRR 10 0 0\n";
  const std::string rejected6000 = "6000 1 0 0 0.9 IRR 10 0 0\n";
  // The warning names the largest group seen, in the tract records or among the wells placed on
  // the grid. A tract of 5001 is enough, a well of group 6000 counts when placed but not when
  // rejected, and 5000 is still within the limit.
  const Case cases[] = {
      {"5001 1 1 1 1 40\n", "5000 1 268663 14961366 0.9 IRR 10 0 0\n", "5001"},
      {"7 1 1 1 1 40\n", placed6000, "6000"},
      {"7 1 1 1 1 40\n", rejected6000, ""},
      {"5000 1 1 1 1 40\n", "", ""},
  };
  for (const std::string& program : {v11, v10}) {
    for (const Case& c : cases) {
      Tree t;
      empty_year(t);
      t.write("data/ks/gw/authacres2010.txt", c.auth);
      t.write("data/ks/gw/wellflux2010.txt", c.wells);
      Result r = t.run(program, {"2010", "1"});
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string line =
          c.warning.empty() ? ""
                            : L({T("WARNING: largest group no."), V(I(std::stoi(c.warning))),
                                 T(" exceeds array dimension limit nGroups,"), V(I(5000))});
      // the warning stands right after the sums
      const std::string last_sum = program == v11 ? "  ac acresnotauthorized\n" : "    \n";
      // The search starts at "sums" because the line that closes the sums differs: wellfluxv11
      // labels it, while in wellfluxv10 it ends in blanks.
      const std::size_t at = r.out.find(last_sum, r.out.find("sums"));
      ASSERT_NE(at, std::string::npos) << r.out;
      const std::string after = r.out.substr(at + last_sum.size());
      EXPECT_EQ(after.substr(0, line.size()), line) << program << " " << c.auth << c.wells;
      // With no warning expected, the comparison above has an empty string on both sides and
      // cannot fail; this line covers that case.
      EXPECT_EQ(r.out.find("WARNING") != std::string::npos, !c.warning.empty());
    }
  }
  Tree t;
  empty_year(t);
  // The same well that brings the warning in the earlier editions brings none in wellfluxv12.
  t.write("data/ks/gw/wellflux2010.txt", placed6000);
  Result r = t.run(v12, {"2010", "1"});
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
}

TEST(Editions, TiesRoundToEvenInWellfluxv12AndAwayFromZeroInTheEarlierEditions) {
  struct Case {
    std::string program, may_1_1;
  };
  // 24.5 x 0.5 = 12.25 exactly
  const Case cases[] = {{v12, "  12.2"}, {v11, "  12.3"}, {v10, "  12.3"}};
  for (const Case& c : cases) {
    Tree t;
    empty_year(t);
    t.write("data/ks/gw/wellflux2010.txt", "7 1 268663 14961366 0.9 IRR 24.5 0 0\n");
    Result r = t.run(c.program, {"2010", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string pmp = t.read("work/ks/2010.05.pmp");
    // A value takes six characters. The seventh is the newline in wellfluxv12, which writes one
    // value per line, and the leading blank of the next value in the row arrays of the earlier
    // editions.
    EXPECT_EQ(pmp.substr(0, 7), c.may_1_1 + (c.program == v12 ? "\n" : " ")) << c.program;
  }
}

TEST(Editions, RowArraysHave165LinesOf1956CharactersAndNode327StartsLine2) {
  Tree t;
  empty_year(t);
  // A y that is 5280 smaller than in the other tests moves the well one row south. A row has 326
  // cells of six characters, 1956 in all, so cell (1,2) is node 326 + 1 = 327, and half of 20
  // appears at the start of the second line.
  t.write("data/ks/gw/wellflux2010.txt", "7 1 268663 14956086 0.9 IRR 20 0 0\n");  // (1,2)
  Result r = t.run(v11, {"2010", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines(t.read("work/ks/2010.05.pmp"));
  ASSERT_EQ(rows.size(), 165u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 1956u);
  EXPECT_EQ(rows[1].substr(0, 12), "  10.0   0.0");
  EXPECT_EQ(rows[0].substr(0, 6), "   0.0");
}

// Points just west or north of the grid: column or row 1 in wellfluxv12 and
// wellfluxv11, column or row 0 and outside in wellfluxv10.
TEST(Editions, PlacementOfPointsJustOutsideTheGrid) {
  struct Case {
    std::string program, x, y, line;
  };
  // West and north lie 2740 from the inside point, slightly more than half of a 5280 cell, so they
  // are just over the edge.
  const std::string west = "265923", north = "14964106", inside_x = "268663", inside_y = "14961366";
  const Case cases[] = {
      {v12, west, inside_y, ""},
      {v11, inside_x, north, ""},
      {v10, west, inside_y, L({V(I(1)), V(I(1)), V(I(0)), T(" pumping")})},
      {v10, inside_x, north, L({V(I(1)), V(I(0)), V(I(1)), T(" pumping")})},
      // a whole cell west is outside in every edition
      {v12, "260743", inside_y, L({V(I(1)), V(I(1)), V(I(0)), T(" pumping")})},
      {v10, "260743", inside_y, L({V(I(1)), V(I(1)), V(I(0)), T(" pumping")})},
  };
  for (const Case& c : cases) {
    Tree t;
    empty_year(t);
    t.write("data/ks/gw/wellflux2010.txt", "7 1 " + c.x + " " + c.y + " 0.9 IRR 20 0 0\n");
    Result r = t.run(c.program, {"2010", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listing = t.read("work/ks/output2010.dat");
    // Skips the heading line, so that a rejected well, if there is one, comes first.
    const std::string rejected = listing.substr(listing.find('\n') + 1);
    EXPECT_EQ(rejected.substr(0, c.line.size()), c.line) << c.program << " " << c.x << " " << c.y;
    if (c.line.empty()) {
      // placed on cell (1,1): half of 20 in May
      const std::string pmp = t.read("work/ks/2010.05.pmp");
      EXPECT_EQ(pmp.substr(0, 6), "  10.0") << c.program;
    }
  }
}

}  // namespace
}  // namespace alloctest

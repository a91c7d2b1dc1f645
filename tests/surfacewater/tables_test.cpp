// The fixed tables of the surface-water return builder, the parameter file and
// the group passes on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "records/convention.h"
#include "grid/grid.h"
#include "grid/inputs.h"
#include "records/bulk.h"
#include "records/files.h"
#include "surfacewater/parameters.h"
#include "surfacewater/passes.h"
#include "surfacewater/tables.h"

namespace fs = std::filesystem;

namespace surfacewater {
namespace {

// A file in a fresh temporary folder, removed with the folder.
class Scratch {
 public:
  // mkdtemp writes the chosen name over the X's in place, so the template has to be a mutable
  // string. If it fails, the constructor throws before dir_ is set, and as the destructor of a
  // half-built object does not run, nothing is removed.
  Scratch() {
    std::string base = (fs::temp_directory_path() / "flumer-unit-XXXXXX").string();
    if (!mkdtemp(base.data())) throw std::runtime_error("cannot make a temporary directory");
    dir_ = base;
  }
  ~Scratch() {
    // The overload with an error code reports failure through ec, so a folder that cannot be
    // removed does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned. A second call with the same name replaces the content, which the loops
    // over several texts below rely on.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  fs::path dir_;
};

TEST(GroupTable, HoldsGroupsOneToThreeThousand) {
  const struct {
    int grp;
    bool held;
  } cases[] = {{0, false}, {1, true}, {2999, true}, {3000, true}, {3001, false}, {-5, false}};
  for (const auto& c : cases) EXPECT_EQ(GroupTable::holds(c.grp), c.held) << c.grp;
}

TEST(GroupTable, AccessOutsideTheTableIsAFaultOfTheProgram) {
  GroupTable t;
  t(3000) = 2.5f;
  EXPECT_EQ(t(3000), 2.5f);
  EXPECT_THROW(t(0), std::out_of_range);
  EXPECT_THROW(t(3001), std::out_of_range);
}

TEST(ReturnFlowFactors, EntryKIsTheFactorOfCodeKMinusOne) {
  ReturnFlowFactors f;
  // covers() goes by count alone: with 2 factors the codes 0 and 1 are held, and code 2 is the
  // first outside.
  f.count = 2;
  f.retfac[0] = 0.5f;
  f.retfac[1] = 0.25f;
  EXPECT_TRUE(f.covers(0));
  EXPECT_TRUE(f.covers(1));
  EXPECT_FALSE(f.covers(2));
  EXPECT_FALSE(f.covers(-1));
  EXPECT_EQ(f.factor(0), 0.5f);
  EXPECT_EQ(f.factor(1), 0.25f);
  EXPECT_THROW(f.factor(2), std::out_of_range);
}

TEST(MonthDigits, TwoDigitsOfTheMonth) {
  EXPECT_EQ(month_digits(5), "05");
  EXPECT_EQ(month_digits(10), "10");
  EXPECT_EQ(month_digits(12), "12");
  EXPECT_THROW(month_digits(13), std::out_of_range);
}

TEST(ReadParameters, EachFactorHasItsOwnRecordAndCommentsAreIgnored) {
  Scratch s;
  // Only the leading number of a record is taken, and the blank record is passed over. Reading
  // stops after three factors, so the last line, which is no number, does no harm.
  const std::string par = s.file("flumer.par", "3 factors\n\n0.5 flood\n0.6 furrow\n0.7 sprinkler\nx\n");
  ReturnFlowFactors f = read_parameters(par, records::current);
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(f.retfac[0], 0.5f);
  EXPECT_EQ(f.retfac[1], 0.6f);
  EXPECT_EQ(f.retfac[2], 0.7f);
  // An entry past the count stays zero.
  EXPECT_EQ(f.retfac[3], 0.0f);
}

TEST(ReadParameters, CountOfZeroOrLessReadsNoFactor) {
  Scratch s;
  for (const char* text : {"0\n0.5\n", "-2\n0.5\n"}) {
    ReturnFlowFactors f = read_parameters(s.file("flumer.par", text), records::current);
    EXPECT_LE(f.count, 0);
    EXPECT_FALSE(f.covers(0));
    EXPECT_EQ(f.retfac[0], 0.0f);
  }
}

TEST(DiversionPass, SumsInFileOrderAndKeepsGroupsWithoutAcreageOutOfTheCells) {
  Scratch s;
  GroupData groups;
  // Only group 7 gets authorized acreage. Group 8 keeps zero, which is what sends its return flow
  // and acreage to the "out" sums.
  groups.authtot(7) = 40.0f;
  ReturnFlowFactors f;
  f.count = 2;
  f.retfac[0] = 0.5f;
  f.retfac[1] = 0.25f;
  records::InputFile in(s.file("flumer2010.txt",
                               "7 1 100.0 40.0 0\n7 2 100.0 4.0 1\n8 3 20.0 2.0 1\n"
                               "3001 4 5.0 1.0 0\n"),
                        records::current);
  // Group 7 returns 100 * 0.5 + 100 * 0.25 = 75 on 40 + 4 = 44 acres. Group 8 returns 20 * 0.25 =
  // 5 on 2 acres. Group 3001 has no place in the table, yet its diversion counts in the total: 100
  // + 100 + 20 + 5 = 225.
  DiversionSums sums = diversion_pass(in, f, groups);
  EXPECT_EQ(groups.retgrp(7), 75.0f);
  EXPECT_EQ(groups.acgrp(7), 44.0f);
  EXPECT_EQ(groups.retgrp(8), 5.0f);
  EXPECT_EQ(groups.acgrp(8), 2.0f);
  EXPECT_EQ(sums.sumretout, 5.0f);
  EXPECT_EQ(sums.sumacreageout, 2.0f);
  EXPECT_EQ(sums.sumdiversion, 225.0f);
}

TEST(AuthorizedAcreagePass, TotalsGroupsCountsEveryRecordAndRewinds) {
  Scratch s;
  GroupData groups;
  records::InputFile in(s.file("authacres2010.txt", "2 1 1 1 1 10.5\n3001 1 1 1 2 1.0\n2 1 1 1 3 0.5\n"),
                        records::current);
  {
    // The inner block closes the console file before its text is read back below.
    records::OutputFile console(s.path("console"), records::current);
    TractRecord r;
    authorized_acreage_pass(in, r, "2010", groups, console);
  }
  // Group 2 has two records, 10.5 + 0.5 = 11. Group 3001 lies outside the table but still sets the
  // highest group number and adds its 1.0 to the total of 12.
  EXPECT_EQ(groups.authtot(2), 11.0f);
  EXPECT_EQ(groups.maxgrp, 3001);
  EXPECT_EQ(groups.authorized_total, 12.0f);
  std::int32_t grp = 0;
  in.read_or_stop({grp});
  EXPECT_EQ(grp, 2);  // the file was rewound
  // Only the first 47 characters, one whole line with its line end, are compared; what follows on
  // the console is left open.
  EXPECT_EQ(s.read("console").substr(0, 47), " Group         3001  outside dimension limits.\n");
}

// The distribution pass reads into the record the first pass left: a null
// item on the first record keeps the first pass's last value.
TEST(DistributionPass, NullItemOnTheFirstRecordKeepsTheValueTheFirstPassLeft) {
  Scratch s;
  grid::TractTable tracts;
  // The two tracts lie on the centres of cells (10,5) and (11,5), which are made active below.
  tracts.read(s.file("40coords.dat", "1 1 1 1 316183 14940246\n1 1 1 2 321463 14940246\n"), records::current);
  grid::IntArray ibound;
  ibound(10, 5) = 1;
  ibound(11, 5) = 1;
  const struct {
    const char* authacres;
    float first_cell_ret, first_cell_acres;  // cell (10,5), tract 1
  } cases[] = {
      {",1 1 1 1 30.0\n7 1 1 1 2 10.0\n", 150.0f, 120.0f},  // group 7 from the first pass's last record
      {"7 1 1 1 1 /\n7 1 1 1 2 10.0\n", 50.0f, 40.0f},     // 10 acres from it: f = 10 / 10
      {"7 1 1 1 1 30.0\n7 1 1 1 2 10.0\n", 37.5f, 30.0f},  // no null item
  };
  // With groups and r new for each case, nothing is carried over from the case before. A tract's
  // share is f = its acres / authtot(7). In the first case the 30 acres miss group 7 in the first
  // pass, so f = 30 / 10 = 3 and the cell gets 150 and 120. In the last, f = 30 / 40 gives 37.5
  // and 30.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authacres);
    GroupData groups;
    records::InputFile in(s.file("authacres2010.txt", c.authacres), records::current);
    // The same record and the same kept records must go to both passes, since the second pass
    // starts from what the first left in them.
    TractRecord r;
    records::KeptRecords kept;
    {
      records::OutputFile console(s.path("console"), records::current);
      authorized_acreage_pass(in, r, "2010", groups, console, &kept);
    }
    // These two values take the place of the sums that diversion_pass would have made.
    groups.retgrp(7) = 50.0f;
    groups.acgrp(7) = 40.0f;
    grid::RealArray swret, acres;
    records::OutputFile listing(s.path("listing"), records::current);
    EXPECT_EQ(distribution_pass(in, r, tracts, ibound, groups, swret, acres, listing, &kept), 0);
    EXPECT_EQ(swret(10, 5), c.first_cell_ret);
    EXPECT_EQ(acres(10, 5), c.first_cell_acres);
    EXPECT_EQ(swret(11, 5), 10.0f / groups.authtot(7) * 50.0f);
  }
}

}  // namespace
}  // namespace surfacewater

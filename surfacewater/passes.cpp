/*
 * Carries a year's volumes from group totals to grid cells in three passes that share one
 * GroupData. The first pass fills the authorized acres, which the second needs to tell whether a
 * group's return flow can reach any tract. The third divides by those acres and spreads the
 * finished group sums, so it must come after both. When a ledger is given, the second and third
 * passes also book there what came in, what was spread and what was lost.
 */
#include "surfacewater/passes.h"

#include <algorithm>
#include <cstdint>

#include "records/bulk.h"
#include "records/stop.h"
#include "surfacewater/account.h"

namespace surfacewater {
namespace {

// Calls each() after every record of the file, read into r.
template <class Each>
void each_tract(records::InputFile& in, TractRecord& r, Each&& each, records::KeptRecords* keep = nullptr) {
  // The items are bound by position to the members of r, so their order here is the field order of
  // the record. The callback finds the current record in r.
  records::RecordReader::read_each(in, {r.grp, r.twnshp, r.range, r.sect, r.tract, r.authacres}, each, keep);
}

// The words of the three conditions under which a tract cannot be placed.
constexpr const char* condition_text[] = {
    " (i,row,col) condition 1 (column outside model grid):",
    " (i,row,col) condition 2 (row outside model grid):",
    " (i,row,col) condition 3 (inactive grid cell, ibound=0):",
};

void list_unplaced(records::OutputFile& listing, int ncond, int condition, const grid::Located& cell,
                   float authacres) {
  // Conditions count from 1 and the texts from 0, hence the subtraction.
  listing.list({ncond, cell.iloc, cell.jloc, condition_text[condition - 1], authacres, "acres"});
}

// A diversion of a group within the tables: its return flow and acres reach
// the tracts, or nothing when the group has no authorized acres.
void account_diversion(grid::Ledger& ledger, bool authorized, float diversion, float r, float acloc) {
  // The incoming acres are not booked here, because diversion_pass books them before it checks the
  // group. For an authorized group the spread or lost shares follow later, tract by tract, from
  // account_tract.
  ledger.add_off_grid(DivTurned, diversion);
  ledger.add_off_grid(RetIn, r);
  if (authorized) return;
  ledger.add_off_grid(RetNoAuthorizedAcres, r);
  ledger.add_off_grid(AcNoAuthorizedAcres, acloc);
}

// A tract's shares of its group's return flow and acres on lines ret and ac.
void account_tract(grid::Ledger* ledger, const GroupData& groups, const TractRecord& r, int ret, int ac,
                   const grid::Located& cell) {
  if (!ledger) return;
  // Column and row are passed on just for a tract inside the grid, which includes one on an
  // inactive cell; otherwise both are given as 0.
  const bool on = cell.where == grid::Where::Inside;
  // Tests the group number before the table is indexed, and the acres before they are used as a
  // divisor below.
  if (!GroupTable::holds(r.grp) || !(groups.authtot(r.grp) > 0.0f)) {
    // A tract of a group with nothing to spread: listed all the same, so
    // counted, with no volume.
    if (ret != RetOverTracts) ledger->add(ret, 0.0, on ? cell.jloc : 0, on ? cell.iloc : 0);
    if (ac != AcOverTracts) ledger->add(ac, 0.0, on ? cell.jloc : 0, on ? cell.iloc : 0);
    return;
  }
  // Repeats the arithmetic of distribution_pass in the same order, so that the booked amounts
  // equal those added to the cells. A change to one has to be made in both.
  const float f = r.authacres / groups.authtot(r.grp);
  ledger->add(ret, f * groups.retgrp(r.grp), on ? cell.jloc : 0, on ? cell.iloc : 0);
  ledger->add(ac, f * groups.acgrp(r.grp), on ? cell.jloc : 0, on ? cell.iloc : 0);
}

}  // namespace

void authorized_acreage_pass(records::InputFile& authacres, TractRecord& r, const std::string& year,
                             GroupData& groups, records::OutputFile& console,
                             records::KeptRecords* keep) {
  float total = 0.0f;
  each_tract(authacres, r, [&] {
    // The largest group number counts also when it is beyond the tables.
    if (r.grp > groups.maxgrp) groups.maxgrp = r.grp;
    // A record of group 3001 is reported and left out of the group tables, but its acres still
    // enter the year's total below.
    if (!GroupTable::holds(r.grp)) {
      console.list({"Group ", r.grp, " outside dimension limits."});
    } else {
      groups.authtot(r.grp) = groups.authtot(r.grp) + r.authacres;
    }
    total = total + r.authacres;
  }, keep);
  groups.authorized_total = total;

  console.list({"year, sum authorized acres over groups: "});
  console.list({year, total});
  console.list({"list groups with total authorized acres <= zero: "});
  // Keeps the loop inside the tables: a largest group of 3500 ends it at 3000, and a largest group
  // of 0 lists nothing.
  const int last = std::min<std::int32_t>(groups.maxgrp, nGroups);
  for (int g = 1; g <= last; ++g) {
    // Numbers that never occur in the file are listed too, as their total is still 0: with groups
    // 1 and 4 alone, 2 and 3 appear.
    if (groups.authtot(g) <= 0.0f) console.list({"Group", g, groups.authtot(g), " auth. acres"});
  }
  // Lets distribution_pass read the file from its first record again.
  authacres.rewind();
}

DiversionSums diversion_pass(records::InputFile& diversions, const ReturnFlowFactors& factors,
                             GroupData& groups, grid::Ledger* ledger) {
  DiversionSums sums;
  // Declared outside the callback because the reader fills the same variables for each record.
  // pdiv enters no sum, but holds its place in the field order.
  std::int32_t grp = 0, isystype = 0;
  float pdiv = 0, diversion = 0, acloc = 0;
  records::RecordReader::read_each(diversions, {grp, pdiv, diversion, acloc, isystype}, [&] {
    // Summed ahead of the group check, so diversions of groups outside the tables count as well.
    sums.sumdiversion = sums.sumdiversion + diversion;
    if (ledger) {
      ledger->add_off_grid(DivIn, diversion);
      ledger->add_off_grid(AcIn, acloc);
    }
    // This check precedes the one on the system type, so a record of a group outside the tables is
    // passed over even if its code has no factor.
    if (!GroupTable::holds(grp)) {
      if (ledger) {
        ledger->add_off_grid(DivGroupOutside, diversion);
        ledger->add_off_grid(AcGroupOutside, acloc);
      }
      return;
    }
    // An uncovered code ends the run instead of counting as no return flow. With 3 factors, codes
    // 0 to 2 are covered and code 3 stops here.
    if (!factors.covers(isystype)) {
      const std::string covered =
          factors.count > 0 ? "factors for codes 0 to " + std::to_string(factors.count - 1)
                            : "no factor";
      records::stop(diversions.name(), diversions.line(),
                    "system type code " + std::to_string(isystype) +
                        " has no return-flow factor (the parameter file gives " + covered + ")");
    }
    // A diversion of 100 with a factor of 0.2 adds 20 to the group's return flow.
    const float r = diversion * factors.factor(isystype);
    groups.retgrp(grp) = groups.retgrp(grp) + r;
    groups.acgrp(grp) = groups.acgrp(grp) + acloc;
    // A group without authorized acreage: its return flow and acres reach no cell.
    if (!(groups.authtot(grp) > 0.0f)) {
      sums.sumretout = sums.sumretout + r;
      sums.sumacreageout = sums.sumacreageout + acloc;
    }
    if (ledger) account_diversion(*ledger, groups.authtot(grp) > 0.0f, diversion, r, acloc);
  });
  return sums;
}

// Needs maxgrp from the authorized-acres pass. Group 3000 still fits and gives no warning, 3001
// does; the run goes on either way.
void warn_group_limit(const GroupData& groups, records::OutputFile& console) {
  if (groups.maxgrp > nGroups) {
    console.list({"WARNING: largest group no.", groups.maxgrp,
                  " exceeds array dimension limit nGroups,", nGroups});
  }
}

int distribution_pass(records::InputFile& authacres, TractRecord& r, const grid::TractTable& tracts,
                      const grid::IntArray& ibound, const GroupData& groups,
                      grid::RealArray& swret, grid::RealArray& acres,
                      records::OutputFile& listing, const records::KeptRecords* kept,
                      grid::Ledger* ledger) {
  int ncond = 0;
  // Handles the tract whose record is currently in r, given its coordinates. The branches exclude
  // one another, so a tract is listed at most once, and ncond doubles as its running number in the
  // listing.
  const auto place = [&](float x, float y) {
    const grid::Located cell = grid::locate(x, y, grid::Placement::AddOneFirst);
    if (cell.where == grid::Where::OffColumn) {
      list_unplaced(listing, ++ncond, 1, cell, r.authacres);
      account_tract(ledger, groups, r, RetTractOffGrid, AcTractOffGrid, cell);
    } else if (cell.where == grid::Where::OffRow) {
      list_unplaced(listing, ++ncond, 2, cell, r.authacres);
      account_tract(ledger, groups, r, RetTractOffGrid, AcTractOffGrid, cell);
    } else if (!grid::active(ibound, cell.jloc, cell.iloc)) {
      list_unplaced(listing, ++ncond, 3, cell, r.authacres);
      account_tract(ledger, groups, r, RetTractInactive, AcTractInactive, cell);
    } else if (GroupTable::holds(r.grp) && groups.authtot(r.grp) > 0.0f) {
      // A tract with 40 of its group's 160 acres gets 0.25 of both sums; a group return flow of 12
      // gives it 3. Tracts that could not be placed stay in the divisor, so their shares are not
      // moved to the others.
      const float f = r.authacres / groups.authtot(r.grp);
      const float ret = f * groups.retgrp(r.grp);
      const float ac = f * groups.acgrp(r.grp);
      // Added rather than assigned, because several tracts can fall on one cell. The arrays must
      // have been cleared before the pass.
      swret(cell.jloc, cell.iloc) = swret(cell.jloc, cell.iloc) + ret;
      acres(cell.jloc, cell.iloc) = acres(cell.jloc, cell.iloc) + ac;
      account_tract(ledger, groups, r, RetOverTracts, AcOverTracts, cell);
    }
  };
  grid::each_tract_again(tracts, authacres, kept, r, place);
  return ncond;
}

}  // namespace surfacewater

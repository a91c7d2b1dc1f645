// The three passes over the group data: the authorized-acreage pass, the
// diversion pass and the distribution of each group's return flow and acres
// over its authorized tracts onto the cells.
#pragma once
#include <cstdint>
#include <string>

#include "grid/grid.h"
#include "grid/inputs.h"
#include "records/files.h"
#include "records/bulk.h"
#include "grid/ledger.h"
#include "surfacewater/tables.h"

namespace surfacewater {

// One record of the authorized-acres file, read by both passes over it: an item
// left empty on a record keeps the value it had, also from the first pass into
// the second.
struct TractRecord {
  std::int32_t grp = 0, twnshp = 0, range = 0, sect = 0, tract = 0;
  float authacres = 0;
};

// Totals the authorized acres of each group (`authtot`), the largest group
// number (`maxgrp`) and the acres of all records; writes the console lines of
// groups outside the table, the year's total and the groups without authorized
// acreage; leaves the file rewound and open. With `keep`, the records are kept
// there for the distribution pass.
void authorized_acreage_pass(records::InputFile& authacres, TractRecord& r, const std::string& year,
                             GroupData& groups, records::OutputFile& console,
                             records::KeptRecords* keep = nullptr);

// Turns each diversion record into the return flow of its group (`retgrp`) with
// the factor of its system type, and totals the group's acres (`acgrp`) and the
// run sums. Reads the diversion file to its end. With a ledger, each record's
// volumes are accounted for there.
DiversionSums diversion_pass(records::InputFile& diversions, const ReturnFlowFactors& factors,
                             GroupData& groups, grid::Ledger* ledger = nullptr);

// The console warning when the largest group number is beyond the group tables.
void warn_group_limit(const GroupData& groups, records::OutputFile& console);

// Spreads each group's return flow and acres over its authorized tracts, in
// proportion to their acres, adding into `swret` and `acres`; lists each tract
// that cannot be placed. Reads the rewound authorized-acres file to its end (or
// goes through the records kept by the first pass, when they are complete) and
// returns `ncond`, the number of listed tracts. With a ledger, each tract's
// shares are accounted for there.
int distribution_pass(records::InputFile& authacres, TractRecord& r, const grid::TractTable& tracts,
                      const grid::IntArray& ibound, const GroupData& groups,
                      grid::RealArray& swret, grid::RealArray& acres,
                      records::OutputFile& listing, const records::KeptRecords* kept = nullptr,
                      grid::Ledger* ledger = nullptr);

}  // namespace surfacewater

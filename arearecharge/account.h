// rgen's ledger: the lines in which a run's monthly returns and its areas'
// acres are accounted for when the run is replayed for its budget.
#pragma once
#include <ostream>
#include <span>
#include <string>

#include "assemble.h"
#include "grid/ledger.h"
#include "messages.h"
#include "model.h"
#include "records/folders.h"

namespace rgen {

enum Quantity { Recharge, AreaAcres, nquantities };

enum Line {
  RchIn, RchOverCells, RchMonthAddsToZero, RchOutside, RchNoAcreage, RchInactive,
  AreaIn, AreaOnCells, AreaInactive,
  nlines
};

std::span<const grid::LineInfo> rgen_lines();
const char* quantity_name(int quantity);
const char* quantity_unit(int quantity);

// Accounts for every year of the run, as buildyears() builds them.
void account(const settings& run, grid::Ledger& ledger);
// The same for one year, with the areas as prepare(run) makes them; whether
// the run builds that year at all.
void account_year(const settings& run, const std::vector<spread>& areas, int year, grid::Ledger& ledger);
bool accounted_year(const settings& run, int year);

// The run of a parameter file again, the parameter file and the files it
// names taken from the working folder of `where`: its warnings go to
// `console`, its arrays into the output folder of `where` in place of its
// output directory (given back in `run`).
status replay(const std::string& parfile, const records::Folders& where, std::ostream& console, settings& run);

}  // namespace rgen

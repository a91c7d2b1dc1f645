/*
 * Enters a run's monthly returns and area acres in a ledger, each amount once as it comes in and
 * again where it ends up, on the grid or lost. The yearly pass takes the spreads from prepare(),
 * whose entry k belongs to run.areas[k], and repeats the skip tests of the array builder so that
 * both treat the same months and areas alike. The settings must be filled before accounting, which
 * replay() does while it builds the arrays again.
 */
#include "account.h"

#include <iterator>

#include "assemble.h"
#include "output.h"
#include "params.h"

namespace rgen {

namespace {

using grid::Entry;
using grid::Told;

// In the order of enum Line.
constexpr grid::LineInfo lines[] = {
    {Recharge, Entry::In, "returns of the run's years", Told::WithVolume},
    {Recharge, Entry::OnGrid, "spread over the areas' active cells", Told::WithVolume},
    {Recharge, Entry::Lost, "month whose returns add up to 0 (no file)", Told::Silent},
    {Recharge, Entry::Lost, "area at a point outside the domain", Told::WithoutVolume},
    {Recharge, Entry::Lost, "area whose acres add to 0 (an all-zero acreage grid, or a point of 0 acres)",
     Told::Silent},
    {Recharge, Entry::Lost, "acres on inactive cells", Told::Silent},
    {AreaAcres, Entry::In, "acres of the areas with returns, each year", Told::WithVolume},
    {AreaAcres, Entry::OnGrid, "on active cells", Told::WithVolume},
    {AreaAcres, Entry::Lost, "on inactive cells", Told::Silent},
};
// Catches a missing or extra row, but not two rows swapped: the order must be kept by hand.
static_assert(std::size(lines) == nlines);

// Undoes the index (row - 1) * 326 + (column - 1): c = 326 gives iloc 2, jloc 1.
void cell_of(std::uint32_t c, int& jloc, int& iloc) {
  iloc = int(c / ncol) + 1;
  jloc = int(c % ncol) + 1;
}

// One area's return of one month: on its active cells by their share, and
// the share of its inactive cells lost there.
void account_return(const settings& run, const area& a, const spread& s, double ret, grid::Ledger& ledger) {
  // Without a total there are no usable shares, so the whole return is entered at once, off the
  // grid.
  if (s.total == 0.0) {
    ledger.add_off_grid(a.outside ? RchOutside : RchNoAcreage, ret);
    return;
  }
  int jloc = 0, iloc = 0;
  for (std::size_t j = 0; j < s.cell.size(); ++j) {
    cell_of(s.cell[j], jloc, iloc);
    ledger.add(RchOverCells, s.share[j] * ret, jloc, iloc, j == 0 ? 1 : 0);
  }
  long first = 1;  // the area-month counts once on each line
  for (std::size_t j = 0; j < a.cell.size(); ++j) {
    if (run.ibound[a.cell[j]] != 0) continue;
    cell_of(a.cell[j], jloc, iloc);
    // The spread holds active cells only, so this share is formed here. With 30 of 120 acres
    // inactive, a return of 40 enters 10 here and 30 above.
    ledger.add(RchInactive, a.acres[j] / s.total * ret, jloc, iloc, first);
    first = 0;
  }
}

void account_acres(const settings& run, const area& a, grid::Ledger& ledger) {
  int jloc = 0, iloc = 0;
  long first_on = 1, first_off = 1;  // the area-year counts once on each line
  for (std::size_t j = 0; j < a.cell.size(); ++j) {
    cell_of(a.cell[j], jloc, iloc);
    ledger.add_off_grid(AreaIn, a.acres[j], j == 0 ? 1 : 0);
    // A reference, so that clearing it below ends the count of this cell's line only.
    long& first = run.ibound[a.cell[j]] != 0 ? first_on : first_off;
    ledger.add(run.ibound[a.cell[j]] != 0 ? AreaOnCells : AreaInactive, a.acres[j], jloc, iloc, first);
    first = 0;
  }
}

}  // namespace

std::span<const grid::LineInfo> rgen_lines() { return lines; }

const char* quantity_name(int quantity) { return quantity == Recharge ? "recharge" : "area acres"; }
const char* quantity_unit(int quantity) { return quantity == Recharge ? "af" : "ac"; }

// The table's index is not range-checked, so years outside it must be turned away before any
// lookup.
bool accounted_year(const settings& run, int year) {
  return year >= firstyear && year <= lastyear && run.returns;
}

void account(const settings& run, grid::Ledger& ledger) {
  const std::vector<spread> areas = prepare(run);
  for (int year = run.first; year <= run.last; ++year) account_year(run, areas, year, ledger);
}

void account_year(const settings& run, const std::vector<spread>& areas, int year, grid::Ledger& ledger) {
  if (!accounted_year(run, year)) return;
  {
    for (int month = 1; month <= 12; ++month) {
      // Summed over all areas first: returns of 5 and -5 cancel, no array is written, and both are
      // entered as lost.
      double total = 0.0;
      for (std::size_t k = 0; k < areas.size(); ++k) total += run.retaf.at(year, month, k);
      for (std::size_t k = 0; k < areas.size(); ++k) {
        const double ret = run.retaf.at(year, month, k);
        if (ret == 0.0) continue;
        ledger.add_off_grid(RchIn, ret);
        if (total == 0.0)
          ledger.add_off_grid(RchMonthAddsToZero, ret);
        else
          account_return(run, run.areas[k], areas[k], ret, ledger);
      }
    }
    for (std::size_t k = 0; k < areas.size(); ++k) {
      double sum = 0.0;
      for (int m = 1; m <= 12; ++m) sum += run.retaf.at(year, m, k);
      if (sum != 0.0) account_acres(run, run.areas[k], ledger);
    }
  }
}

status replay(const std::string& parfile, const records::Folders& where, std::ostream& console, settings& run) {
  if (status s = readpar(parfile, run, console, where)) return s;
  if (status s = endchecks(run)) return s;
  // A copy takes the new folder, so the caller's settings keep the directory the parameter file
  // named.
  settings elsewhere = run;
  elsewhere.dir = where.output("");
  while (elsewhere.dir.size() > 1 && elsewhere.dir.back() == '/') elsewhere.dir.pop_back();
  arraywriter out(where.memory);
  return buildyears(elsewhere, out);
}

}  // namespace rgen

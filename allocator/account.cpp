/*
 * Holds the constant descriptions behind the allocator's ledger: for each line its quantity, its
 * kind of entry, its wording and a grid::Told value, plus the name and unit of each quantity. The
 * passes book volumes under a Line value, and that value is also the row's index in the table
 * here, so the two orders have to stay the same. Each row's quantity in turn selects the name and
 * unit. Nothing here changes during a run.
 */
#include "allocator/account.h"

#include <iterator>

namespace allocator {

namespace {

using grid::Entry;
using grid::Told;

// In the order of enum Line.
constexpr grid::LineInfo lines[] = {
    {PumpedVolume, Entry::In, "pumping records", Told::WithVolume},
    {PumpedVolume, Entry::OnGrid, "placed at wells", Told::WithVolume},
    {PumpedVolume, Entry::Lost, "well off the grid", Told::WithoutVolume},
    {PumpedVolume, Entry::Lost, "well on an inactive cell", Told::WithVolume},
    {PumpedVolume, Entry::Lost, "zero or negative volume, not put on the cell", Told::Silent},
    {ReturnFlow, Entry::In, "pumping records", Told::WithVolume},
    {ReturnFlow, Entry::OnGrid, "spread over tracts", Told::WithVolume},
    {ReturnFlow, Entry::OnGrid, "put back at wells", Told::WithVolume},
    {ReturnFlow, Entry::Lost, "well off the grid", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "well on an inactive cell", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "group beyond the tables (above 5000)", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "tract off the grid or without coordinates", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "tract on an inactive cell", Told::WithVolume},
    {ReturnFlow, Entry::Lost, "group with no tract record", Told::Silent},
    {ReturnFlow, Entry::Lost, "well cell already at 640 acres (put back)", Told::WithVolume},
    {IrrigatedAcres, Entry::In, "pumping records, after the Almena factor", Told::WithVolume},
    {IrrigatedAcres, Entry::InBeforeFactor, "pumping records, before the Almena factor", Told::WithVolume},
    {IrrigatedAcres, Entry::OnGrid, "spread over tracts", Told::WithVolume},
    {IrrigatedAcres, Entry::OnGrid, "put back at wells", Told::WithVolume},
    {IrrigatedAcres, Entry::Lost, "well off the grid", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "well on an inactive cell", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "group beyond the tables (above 5000)", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "tract off the grid or without coordinates", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "tract on an inactive cell", Told::WithVolume},
    {IrrigatedAcres, Entry::Lost, "group with no tract record", Told::Silent},
    {IrrigatedAcres, Entry::Lost, "above the 640-acre cap of the put-back", Told::WithoutVolume},
    {MiPumping, Entry::In, "m&i records", Told::WithVolume},
    {MiPumping, Entry::OnGrid, "placed at wells", Told::WithVolume},
    {MiPumping, Entry::Lost, "well off the grid", Told::WithVolume},
    {MiPumping, Entry::Lost, "well on an inactive cell", Told::WithoutVolume},
    {MiPumping, Entry::Lost, "zero or negative volume, not put on the cell", Told::Silent},
};
// This compares counts only: a row forgotten or added stops the build, but two rows swapped still
// compile and would describe each other's volumes. A new Line value therefore needs its row at the
// same position, as RetIn, value 5, has the sixth row.
static_assert(std::size(lines) == nlines);

}  // namespace

// The span views an array that lasts as long as the program, so callers may keep it without
// copying.
std::span<const grid::LineInfo> allocator_lines() { return lines; }

// The quantity indexes the names directly and unchecked, so it must be 0 to 3; nquantities itself
// is already one past the end.
const char* quantity_name(int quantity) {
  static const char* const names[] = {"pumping", "return flow", "irrigated acres", "m&i pumping"};
  return names[quantity];
}

// Only IrrigatedAcres, value 2, is in acres; any other number gives "af".
const char* quantity_unit(int quantity) { return quantity == IrrigatedAcres ? "ac" : "af"; }

}  // namespace allocator

/*
 * Describes the lines of the surface-water ledger and gives its three quantities their names and
 * units. The passes book volumes under values of enum Line, so a value and the position of its
 * entry in this table have to mean the same line.
 */
#include "surfacewater/account.h"

#include <iterator>

namespace surfacewater {

namespace {

using grid::Entry;
using grid::Told;

// In the order of enum Line.
constexpr grid::LineInfo lines[] = {
    {Diversions, Entry::In, "diversion records", Told::WithVolume},
    {Diversions, Entry::OnGrid, "turned into return flow (see return flow)", Told::WithVolume},
    {Diversions, Entry::Lost, "group outside 1 to 3000", Told::Silent},
    {ReturnFlow, Entry::In, "diversions times return-flow factor", Told::WithVolume},
    {ReturnFlow, Entry::OnGrid, "spread over tracts", Told::WithVolume},
    {ReturnFlow, Entry::Lost, "group without authorized acres", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "tract off the grid or without coordinates", Told::WithoutVolume},
    {ReturnFlow, Entry::Lost, "tract on an inactive cell", Told::WithoutVolume},
    {IrrigatedAcres, Entry::In, "diversion records", Told::WithVolume},
    {IrrigatedAcres, Entry::OnGrid, "spread over tracts", Told::WithVolume},
    {IrrigatedAcres, Entry::Lost, "group outside 1 to 3000", Told::Silent},
    {IrrigatedAcres, Entry::Lost, "group without authorized acres", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "tract off the grid or without coordinates", Told::WithoutVolume},
    {IrrigatedAcres, Entry::Lost, "tract on an inactive cell", Told::WithoutVolume},
};
// Stops the build when a line is added to the enum or to the table alone. Two swapped entries
// still compile, so their order has to be compared by eye.
static_assert(std::size(lines) == nlines);

}  // namespace

// The span views a table with static storage, so it stays valid for the whole program.
std::span<const grid::LineInfo> surfacewater_lines() { return lines; }

const char* quantity_name(int quantity) {
  static const char* const names[] = {"diversions", "return flow", "irrigated acres"};
  // The argument indexes the array directly and must be 0 to 2, a Quantity below nquantities.
  return names[quantity];
}

const char* quantity_unit(int quantity) { return quantity == IrrigatedAcres ? "ac" : "af"; }

}  // namespace surfacewater

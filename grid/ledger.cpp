/*
 * Each volume is added to its line's totals and to that line's entry for the node, which a
 * per-line table finds without a search, so repeated entries at a node merge into one.
 */
#include "grid/ledger.h"

#include <algorithm>
#include <cmath>

namespace grid {

Ledger::Ledger(std::size_t nlines) : lines_(nlines) {}

void Ledger::add(int line, double volume, int jloc, int iloc, long records) {
  Line& l = lines_.at(std::size_t(line));
  l.volume += volume;
  l.magnitude += std::fabs(volume);
  l.records += records;
  const bool on_grid = jloc >= 1 && jloc <= ncol && iloc >= 1 && iloc <= nrow;
  // Node 0 gathers whatever is off the grid, hence the table's nnode + 1 places.
  const int n = on_grid ? node(jloc, iloc) : 0;
  if (l.slot.empty()) l.slot.assign(std::size_t(nnode) + 1, -1);
  std::int32_t& k = l.slot[std::size_t(n)];
  if (k < 0) {
    k = std::int32_t(l.at.size());
    l.at.push_back({n, 0.0, 0});
  }
  AtNode& a = l.at[std::size_t(k)];
  a.volume += volume;
  a.records += records;
}

std::vector<Ledger::AtNode> Ledger::by_node(int line) const {
  const Line& l = lines_.at(std::size_t(line));
  // A line of few nodes is sorted; one of many read off its table.
  if (l.at.size() * 64 < l.slot.size()) {
    std::vector<AtNode> out = l.at;
    std::sort(out.begin(), out.end(), [](const AtNode& a, const AtNode& b) { return a.node < b.node; });
    return out;
  }
  std::vector<AtNode> out;
  out.reserve(l.at.size());
  // Walking the table by node gives node order without a sort, and stops once all entries are out.
  for (std::size_t n = 0; n < l.slot.size() && out.size() < l.at.size(); ++n)
    if (l.slot[n] >= 0) out.push_back(l.at[std::size_t(l.slot[n])]);
  return out;
}

}  // namespace grid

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
  const int n = on_grid ? node(jloc, iloc) : 0;
  const auto [it, added] = l.slot.try_emplace(n, l.at.size());
  if (added) l.at.push_back({n, 0.0, 0});
  AtNode& a = l.at[it->second];
  a.volume += volume;
  a.records += records;
}

std::vector<Ledger::AtNode> Ledger::by_node(int line) const {
  std::vector<AtNode> out = lines_.at(std::size_t(line)).at;
  std::sort(out.begin(), out.end(), [](const AtNode& a, const AtNode& b) { return a.node < b.node; });
  return out;
}

}  // namespace grid

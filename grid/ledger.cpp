#include "grid/ledger.h"

#include <algorithm>
#include <cmath>

namespace grid {

Ledger::Ledger(std::size_t nlines) : lines_(nlines) {}

void Ledger::clear() {
  for (Line& l : lines_) {
    l.volume = l.magnitude = 0;
    l.records = 0;
    std::fill(l.by_node.begin(), l.by_node.end(), 0.0);
    std::fill(l.records_by_node.begin(), l.records_by_node.end(), 0);
  }
}

void Ledger::add(int line, double volume, int jloc, int iloc, long records) {
  Line& l = lines_.at(std::size_t(line));
  l.volume += volume;
  l.magnitude += std::fabs(volume);
  l.records += records;
  if (l.by_node.empty()) {
    l.by_node.assign(std::size_t(nnode) + 1, 0.0);
    l.records_by_node.assign(std::size_t(nnode) + 1, 0);
  }
  const bool on_grid = jloc >= 1 && jloc <= ncol && iloc >= 1 && iloc <= nrow;
  const std::size_t n = on_grid ? std::size_t(node(jloc, iloc)) : 0;
  l.by_node[n] += volume;
  l.records_by_node[n] += records;
}

}  // namespace grid

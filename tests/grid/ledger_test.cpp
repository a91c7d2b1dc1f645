// The ledger of a run: a line's entries by node, summed in the order they
// came, for lines of a few nodes and of many.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "grid/grid.h"
#include "grid/ledger.h"

namespace {

TEST(Ledger, ALinesEntriesComeByNodeSummedInTheOrderTheyCame) {
  for (const int nodes : {3, 5000}) {
    SCOPED_TRACE(nodes);
    grid::Ledger ledger(2);
    // The same node entered again and again, out of node order, with volumes
    // whose sum depends on the order of adding; and off the grid.
    std::map<int, double> sum;
    std::map<int, long> records;
    for (int round = 0; round < 3; ++round)
      for (int k = nodes; k >= 1; --k) {
        const int n = (k * 7919) % grid::nnode + 1;
        int jloc = 0, iloc = 0;
        grid::node_cell(n, jloc, iloc);
        const double v = round == 1 ? 1e-17 * k : 1.0 + 0.1 * k;
        ledger.add(1, v, jloc, iloc, round);
        sum[n] += v;
        records[n] += round;
      }
    ledger.add(1, 2.5, 0, 0);
    ledger.add_off_grid(1, 0.25);
    sum[0] = 2.5 + 0.25;
    records[0] = 2;
    const std::vector<grid::Ledger::AtNode> at = ledger.by_node(1);
    ASSERT_EQ(at.size(), sum.size());
    auto s = sum.begin();
    for (const grid::Ledger::AtNode& a : at) {
      EXPECT_EQ(a.node, s->first);
      EXPECT_EQ(a.volume, s->second) << a.node;  // exactly: the same order of adding
      EXPECT_EQ(a.records, records[a.node]);
      ++s;
    }
    EXPECT_TRUE(ledger.by_node(0).empty());
  }
}

}  // namespace

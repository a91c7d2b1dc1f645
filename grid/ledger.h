// The account of a run: what the passes read, placed on cells and dropped,
// by quantity and by line (a way of placing, or a reason for a loss), with
// the cell where it happened. A pass that is handed a ledger reports to it;
// without one (the programs' own runs) it does nothing more than before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/grid.h"

namespace grid {

// What a line of the ledger says.
enum class Entry {
  In,              // read from an input record
  InBeforeFactor,  // the same, before a factor that the pass applies (the Almena factor)
  OnGrid,          // put on a cell
  Lost,            // reached no cell
};

// Whether the program says anything of a lost volume.
enum class Told {
  WithVolume,     // a listing or console line shows the volume
  WithoutVolume,  // a line names the record, not this volume
  Silent,         // nothing anywhere
};

// One line of a program's ledger: the program describes its lines in a table
// of these, and the passes name a line by its place in that table.
struct LineInfo {
  int quantity;      // the program's quantity index
  Entry entry;
  const char* name;  // in the modeller's words ("well off the grid")
  Told told;
};

class Ledger {
 public:
  explicit Ledger(std::size_t nlines);

  // `volume` at the cell (jloc, iloc), or off the grid when the cell is not
  // on it; `records` the number of input records it stands for.
  void add(int line, double volume, int jloc, int iloc, long records = 1);
  void add_off_grid(int line, double volume, long records = 1) { add(line, volume, 0, 0, records); }

  std::size_t lines() const { return lines_.size(); }
  double volume(int line) const { return lines_[std::size_t(line)].volume; }
  long records(int line) const { return lines_[std::size_t(line)].records; }
  double magnitude(int line) const { return lines_[std::size_t(line)].magnitude; }
  // A line's volume and records at one node (0: off the grid). A record
  // counts at the cell where it was entered.
  struct AtNode {
    int node = 0;
    double volume = 0;
    long records = 0;
  };
  // The nodes a line has had entries at, in node order; each node's volume
  // the sum of its entries in the order they came.
  std::vector<AtNode> by_node(int line) const;

 private:
  struct Line {
    double volume = 0, magnitude = 0;  // the sum, and the sum of magnitudes
    long records = 0;
    // Only the nodes entered: a line touches few of the grid's cells.
    std::vector<AtNode> at;
    // By node, its index in `at` (-1: none yet); made at the line's first
    // entry, 4 bytes a node.
    std::vector<std::int32_t> slot;
  };
  std::vector<Line> lines_;
};

}  // namespace grid

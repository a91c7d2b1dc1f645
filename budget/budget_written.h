// The second stage of a budget: from the cell totals on the grid to what the
// arrays the model reads hold as written. Each array is read back with the
// suite's reader and held cell by cell against what the run put into it; what
// differs is put down to a cause: the monthly factors, rounding to the
// written digits, fields written as asterisks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "budget/budget.h"
#include "grid/arrayfile.h"
#include "grid/grid.h"
#include "grid/inputs.h"
#include "grid/ledger.h"

namespace arraytool {

// An array of the second stage as read: its cells, or why it cannot be read.
struct ReadArray {
  grid::ArrayFile array;
  std::string trouble;  // "" when read
};

// Reads the array file at `path`. `same`, when given, holds the bytes the file
// is known to hold (proven byte for byte the same): they are read instead of
// the file, which gives the same cells and the same messages.
ReadArray read_written(const std::string& path, const std::string_view* same = nullptr);

class WrittenStageBuilder {
 public:
  // `on_grid` and `bound`: the quantity's first stage (its on-grid volume and
  // the 4-byte rounding its passes allow); `files` names the arrays.
  // `by_zone`: keep the lines cell by cell, to split them by zone at the end.
  WrittenStageBuilder(double on_grid, double bound, std::string files, bool by_zone);

  // The monthly split of 4-byte cell totals as the programs make it: every
  // cell above 0 times its county's factor of the month, in 4 bytes; a cell
  // of 0 or less is written as 0. Adds the lines of the factors that do not
  // add to 1 and of the cells not split.
  void split_by_months(const grid::RealArray& cells, const grid::IntArray& county,
                       const grid::MonthlyFactors& factors);
  // What the cells of month m (5..10) hold before they are written, by node - 1.
  std::vector<double> month_of(const grid::RealArray& cells, const grid::IntArray& county,
                               const grid::MonthlyFactors& factors, int month) const;

  // Holds each cell of an array read by read_written (shown as `shown`)
  // against `expected` (by node - 1); `month` names it in the asterisks'
  // detail (0 for none). False, with the stage's trouble set, when the file
  // could not be read.
  bool add_array(ReadArray read, const std::string& shown, const std::vector<double>& expected, int month = 0);
  // The trouble that keeps the stage from being made.
  void fail(const std::string& trouble);

  // The stage, its lines split by the zone of their cells when `zone` is given.
  WrittenStage finish(const grid::IntArray* zone);

 private:
  struct Line {
    std::string name;
    std::vector<double> volume;  // by node (0: off the grid)
    std::vector<long> records;
    std::string detail;
    bool used = false;
    double total() const;
  };
  Line& line(std::size_t k);
  // Where node n counts in a line: itself, or one slot without zones.
  std::size_t slot(std::size_t n) const { return by_zone_ ? n : 0; }
  bool by_zone_;
  WrittenStage stage_;
  double bound_;
  std::vector<Line> lines_;  // written, then the causes in the order shown
  std::vector<int> asterisk_months_;
};

// The parts of a by-node line in each zone (node 0: zone -1), in zone order.
std::vector<ZonePart> zone_parts(const std::vector<double>& volume, const std::vector<long>& records,
                                 const grid::IntArray& zone);
// The same of a ledger line's nodes (in node order).
std::vector<ZonePart> zone_parts(const std::vector<grid::Ledger::AtNode>& at, const grid::IntArray& zone);

}  // namespace arraytool

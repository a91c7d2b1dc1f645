// The figures of the arrays of files and run folders, as the totals table
// shows them: one row per array file, and after the months of a kind in a run
// folder the year's total of that kind.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "grid/arrayfile.h"
#include "runs/kinds.h"
#include "arrays/stats.h"

namespace arraytool {

struct TotalsRow {
  std::string file, what, unit, layout;
  ArrayStats s;
  int decimals = -1;
  std::optional<ArrayKind> kind;  // what the name tells
  bool year_total = false;        // the cell-by-cell sum of a kind's months
};

// The rows of the named array files and run folders, in the table's order;
// of a folder, only the files whose path below it holds `only`. Names in the
// rows are printable (control characters escaped). A file that cannot be read
// is told on err and gives status 2; else 0.
// Each array read is handed to `keep` with its row (before the row's name is
// made printable) when given, which may take the array: a caller that draws
// or sums the arrays again needs not read them twice.
// What `arraytool totals` is asked: the array files and run folders, and
// whether the table is written as comma-separated values.
struct TotalsOptions {
  std::vector<std::string> names;
  bool csv = false;
};

// The totals table of the files and folders on out (a file's trouble on
// err); 0, or 2 when a file could not be read or a sum overflows.
int totals(const TotalsOptions& o, std::ostream& out, std::ostream& err);

using KeepArray = std::function<void(const TotalsRow& row, grid::ArrayFile& array)>;
int collect_totals(const std::vector<std::string>& names, std::vector<TotalsRow>& rows, std::ostream& err,
                   const std::string& only = "", const KeepArray& keep = nullptr);

}  // namespace arraytool

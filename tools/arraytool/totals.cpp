// arraytool totals FILE...|DIR [--csv]: one line per array file, and for a run
// folder a year's total line after the months of each kind.
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "commands.h"
#include "folder.h"
#include "grid/arrayfile.h"
#include "stats.h"
#include "totals.h"

namespace arraytool {

namespace {

using Row = TotalsRow;

// Writes the rows in one of two forms. CSV rows go out as they are added; table rows wait in
// table_ until finish, so a caller who leaves out finish gets no table. The CSV has the layout as
// an extra field and splits the place of the largest value into column, row and node. The stream
// is held by reference and must outlive the object.
class Report {
 public:
  Report(std::ostream& out, bool csv)
      : out_(out),
        csv_(csv),
        table_({"file", "what", "unit", "sum", "cells not 0", "smallest", "largest", "largest at", "asterisks"},
               {false, false, false, true, true, true, true, false, true}) {
    if (csv_)
      out_ << csv_line({"file", "what", "unit", "layout", "sum", "nonzero", "smallest", "largest", "column", "row",
                        "node", "asterisks"})
           << '\n';
  }
  void add(const Row& r) {
    const ArrayStats& s = r.s;
    // Without any value there is no smallest, largest or place to show: the CSV fields stay empty
    // and the table shows dashes.
    const bool v = s.any_value;
    if (csv_) {
      out_ << csv_line({r.file, r.what, r.unit, r.layout, show_number(s.sum, r.decimals, true),
                        std::to_string(s.nonzero), v ? show_number(s.smallest, r.decimals, true) : "",
                        v ? show_number(s.largest, r.decimals, true) : "",
                        v ? std::to_string(s.largest_at.jloc) : "", v ? std::to_string(s.largest_at.iloc) : "",
                        v ? std::to_string(s.largest_at.node()) : "", std::to_string(s.asterisks)})
           << '\n';
      return;
    }
    table_.add({r.file, r.what, r.unit, show_number(s.sum, r.decimals), std::to_string(s.nonzero),
                v ? show_number(s.smallest, r.decimals) : "-", v ? show_number(s.largest, r.decimals) : "-",
                v ? "col " + std::to_string(s.largest_at.jloc) + ", row " + std::to_string(s.largest_at.iloc) +
                        ", node " + std::to_string(s.largest_at.node())
                  : "-",
                std::to_string(s.asterisks)});
  }
  // Nothing is printed for a table without rows, whereas the CSV heading has already gone out from
  // the constructor.
  void finish() {
    if (!csv_ && !table_.empty()) table_.print(out_);
  }

 private:
  std::ostream& out_;
  bool csv_;
  Table table_;
};

// The cell-by-cell sum of the months of one kind and year.
class YearTotal {
 public:
  using Key = std::tuple<std::string, int, std::string>;  // folder, year, kind
  // The first month sets the key, the kind and the size of the total. Each later month must have
  // as many cells as the first, since its cells are added by index.
  void add(const Key& key, const ArrayKind& kind, const grid::ArrayFile& a) {
    if (months_ == 0) {
      key_ = key;
      kind_ = kind;
      total_.value.assign(a.value.size(), 0.0);
      total_.mark.assign(a.mark.size(), grid::CellMark::Unlisted);
      total_.decimals = a.decimals;
    }
    // Months that differ in their decimals leave -1, and it stays: 1, 1, 2 gives -1 whatever
    // follows. close then skips the rounding.
    if (a.decimals != total_.decimals) total_.decimals = -1;
    for (std::size_t k = 0; k < a.value.size(); ++k) {
      // One month of asterisks marks the cell for the whole year, because its true sum is unknown;
      // later months no longer add to it. A cell that no month lists stays Unlisted.
      if (a.mark[k] == grid::CellMark::Asterisks) {
        total_.mark[k] = grid::CellMark::Asterisks;
      } else if (a.mark[k] == grid::CellMark::Value && total_.mark[k] != grid::CellMark::Asterisks) {
        total_.value[k] += a.value[k];
        total_.mark[k] = grid::CellMark::Value;
      }
    }
    ++months_;
  }
  bool open() const { return months_ > 0; }
  const Key& key() const { return key_; }
  // Makes the row and empties the total for the next key. Callers test open() first, as the name
  // and the kind come from the months added.
  Row close() {
    Row r;
    const std::string folder = std::get<0>(key_);
    r.file = (folder.empty() ? "" : folder + "/") + kind_.year_total_name();
    r.what = std::to_string(kind_.year) + " " + kind_.what + ", year total (" + std::to_string(months_) +
             (months_ == 1 ? " month)" : " months)");
    r.unit = kind_.unit;
    r.layout = "year total";
    r.kind = kind_;
    r.year_total = true;
    r.decimals = total_.decimals;
    // Sums of one-decimal values are shown with one decimal: the cell sums
    // are rounded back to tenths so that the figures read as the files do.
    if (r.decimals >= 0)
      for (double& v : total_.value) v = std::round(v * 10) / 10;
    // Taken after the rounding, so that a cell of 0.1 + 0.2, held as 0.30000000000000004, counts
    // as 0.3 in the sum.
    r.s = stats_of(total_);
    // Comes after the month count has gone into r.what; the next add sees 0 and starts the arrays
    // afresh.
    months_ = 0;
    return r;
  }

 private:
  Key key_;
  ArrayKind kind_;
  grid::ArrayFile total_;
  int months_ = 0;
};

}  // namespace

// Trouble with one name or file is told on err and makes the result 2, but the others are still
// read and their rows kept.
int collect_totals(const std::vector<std::string>& names, std::vector<TotalsRow>& rows, std::ostream& err,
                   const std::string& only) {
  int status = 0;
  YearTotal year;
  for (const std::string& name : names) {
    std::vector<FolderFile> files;
    const bool folder = is_directory(name);
    if (folder) {
      try {
        files = folder_files(name);
      } catch (const std::exception& e) {
        err << "arraytool: " << e.what() << '\n';
        status = 2;
        continue;
      }
      // The year totals rest on this order: a total is closed as soon as the key changes, so the
      // months of one kind and year must stand together.
      sort_run_order(files);
    } else {
      FolderFile f;
      f.rel = f.path = name;
      std::size_t s = name.rfind('/');
      // The kind is read from the last part of the path; a name that gives none is still read, as
      // a plain array.
      f.kind = kind_of(s == std::string::npos ? name : name.substr(s + 1));
      files.push_back(std::move(f));
    }
    for (const FolderFile& f : files) {
      if (folder && !f.kind) continue;  // listings and other files of the run
      if (folder && f.rel.find(only) == std::string::npos) continue;
      std::optional<grid::ArrayFile> a;
      try {
        a = grid::read_array_file(f.path);
      } catch (const grid::ArrayFileError& e) {
        // In a folder, a file only shaped like an array's name is not one.
        if (folder && !f.kind->known) continue;
        err << "arraytool: " << e.what() << '\n';
        status = 2;
        continue;
      }
      const YearTotal::Key key{parent_of(f.rel), f.kind ? f.kind->year : 0, f.kind ? f.kind->ext : ""};
      // Closed before this file's own row is pushed, which puts the total right after the last
      // month of its kind.
      if (year.open() && year.key() != key) rows.push_back(year.close());
      Row r;
      r.file = f.rel;
      r.what = f.kind ? f.kind->title() : "array";
      r.unit = f.kind ? f.kind->unit : "";
      r.layout = grid::layout_name(a->layout);
      r.decimals = a->decimals;
      r.s = stats_of(*a);
      r.kind = f.kind;
      rows.push_back(r);
      // Only files of a single month count towards the year, and plot files are left out. Files
      // named one by one get no total.
      if (folder && f.kind->month > 0 && !f.kind->plot) year.add(key, *f.kind, *a);
    }
    // Closes the last total of this folder, which no change of key has closed, and keeps the
    // months of two folders with equal keys apart.
    if (year.open()) rows.push_back(year.close());
  }
  return status;
}

int totals_command(const Args& args, std::ostream& out, std::ostream& err) {
  bool csv = false;
  std::vector<std::string> names;
  for (const std::string& a : args) {
    if (a == "--csv")
      csv = true;
    else if (a.starts_with("--"))
      throw UsageError{"totals: unknown option " + a};
    else
      names.push_back(a);
  }
  if (names.empty()) throw UsageError{"totals: name at least one array file or a run folder"};

  std::vector<TotalsRow> rows;
  // All files are read before the first row is printed, so messages on err come ahead of the rows.
  const int status = collect_totals(names, rows, err);
  Report report(out, csv);
  for (const TotalsRow& r : rows) report.add(r);
  report.finish();
  return status;
}

}  // namespace arraytool

// arraytool totals FILE...|DIR [--csv]: one line per array file, and for a run
// folder a year's total line after the months of each kind.
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "commands.h"
#include "runs/folder.h"
#include "grid/arrayfile.h"
#include "records/printable.h"
#include "arrays/stats.h"
#include "arrays/totals.h"

namespace arraytool {

namespace {

using Row = TotalsRow;

class Report {
 public:
  Report(std::ostream& out, bool csv)
      : out_(out),
        csv_(csv),
        table_({"file", "what", "unit", "sum", "cells not 0", "smallest", "largest", "largest at", "asterisks",
                "NaN/Inf"},
               {false, false, false, true, true, true, true, false, true, true}) {
    if (csv_)
      out_ << csv_line({"file", "what", "unit", "layout", "sum", "nonzero", "smallest", "largest", "column", "row",
                        "node", "asterisks", "nonfinite"})
           << '\n';
  }
  void add(const Row& r) {
    const ArrayStats& s = r.s;
    const bool v = s.any_value;
    if (csv_) {
      out_ << csv_line({r.file, r.what, r.unit, r.layout, show_sum(s.sum, r.decimals, true),
                        std::to_string(s.nonzero), v ? show_number(s.smallest, r.decimals, true) : "",
                        v ? show_number(s.largest, r.decimals, true) : "",
                        v ? std::to_string(s.largest_at.jloc) : "", v ? std::to_string(s.largest_at.iloc) : "",
                        v ? std::to_string(s.largest_at.node()) : "", std::to_string(s.asterisks),
                        std::to_string(s.not_finite)})
           << '\n';
      return;
    }
    table_.add({r.file, r.what, r.unit, show_sum(s.sum, r.decimals), std::to_string(s.nonzero),
                v ? show_number(s.smallest, r.decimals) : "-", v ? show_number(s.largest, r.decimals) : "-",
                v ? "col " + std::to_string(s.largest_at.jloc) + ", row " + std::to_string(s.largest_at.iloc) +
                        ", node " + std::to_string(s.largest_at.node())
                  : "-",
                std::to_string(s.asterisks), std::to_string(s.not_finite)});
  }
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
  void add(const Key& key, const ArrayKind& kind, const grid::ArrayFile& a) {
    if (months_ == 0) {
      key_ = key;
      kind_ = kind;
      total_.value.assign(a.value.size(), 0.0);
      total_.mark.assign(a.mark.size(), grid::CellMark::Unlisted);
      total_.decimals = a.decimals;
    }
    if (a.decimals != total_.decimals) total_.decimals = -1;
    using grid::CellMark;
    for (std::size_t k = 0; k < a.value.size(); ++k) {
      CellMark& t = total_.mark[k];
      if (a.mark[k] == CellMark::Asterisks) {
        t = CellMark::Asterisks;
        total_.value[k] = 0;
      } else if (a.mark[k] == CellMark::NotFinite && t != CellMark::Asterisks) {
        total_.value[k] = t == CellMark::NotFinite ? total_.value[k] + a.value[k] : a.value[k];
        t = CellMark::NotFinite;
      } else if (a.mark[k] == CellMark::Value && t != CellMark::Asterisks && t != CellMark::NotFinite) {
        total_.value[k] += a.value[k];
        t = CellMark::Value;
      }
    }
    if (kind.month >= 1 && kind.month <= 12) seen_[std::size_t(kind.month - 1)] = true;
    ++months_;
  }
  bool open() const { return months_ > 0; }
  const Key& key() const { return key_; }
  Row close() {
    Row r;
    const std::string folder = std::get<0>(key_);
    r.file = (folder.empty() ? "" : folder + "/") + kind_.year_total_name();
    r.what = std::to_string(kind_.year) + " " + kind_.what + ", year total (" + std::to_string(months_) +
             (months_ == 1 ? " month" : " months") + missing_months() + ")";
    r.unit = kind_.unit;
    r.layout = "year total";
    r.kind = kind_;
    r.year_total = true;
    r.decimals = total_.decimals;
    // Sums of one-decimal values are shown with one decimal: the cell sums
    // are rounded back to tenths so that the figures read as the files do.
    if (r.decimals >= 0)
      for (double& v : total_.value) v = std::round(v * 10) / 10;
    r.s = stats_of(total_);
    months_ = 0;
    seen_ = {};
    return r;
  }

 private:
  // The months May to October that the programs write for a kind of theirs,
  // and that the folder lacks or that could not be read: ", July missing".
  std::string missing_months() const {
    if (!kind_.known) return "";
    std::vector<std::string> missing;
    for (int m = 5; m <= 10; ++m)
      if (!seen_[std::size_t(m - 1)]) missing.push_back(month_name(m));
    if (missing.empty()) return "";
    std::string t = ", ";
    for (std::size_t i = 0; i < missing.size(); ++i)
      t += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return t + " missing";
  }
  std::array<bool, 12> seen_{};
  Key key_;
  ArrayKind kind_;
  grid::ArrayFile total_;
  int months_ = 0;
};

// The files of a folder that totals leaves out, and why.
class Skipped {
 public:
  // A name that is no array's; said at once when it ends in the extension of
  // a model array (x.pmp, 2010.7.pmp, copy_2010.07.pmp).
  void not_named(const FolderFile& f, std::ostream& err) {
    ++not_named_;
    const std::string ext = f.rel.substr(f.rel.rfind('.') + 1);
    if (!is_model_array_extension(ext)) return;
    err << "arraytool: " << records::printable(f.rel)
        << ": skipped: the name is not an array's (YEAR.MM." << records::printable(ext) << " for a month, YEAR."
        << records::printable(ext) << " for a year)\n";
  }
  // A name shaped like an array's whose content is none.
  void not_an_array(const FolderFile& f) {
    if (example_.empty()) example_ = f.rel;
    ++not_arrays_;
  }
  // Nothing of the folder was read: what was there instead.
  void nothing_read(const std::string& dir, std::ostream& err) const {
    err << "arraytool: " << records::printable(dir) << ": no array file read: ";
    if (not_named_ > 0)
      err << not_named_ << (not_named_ == 1 ? " file is" : " files are")
          << " not named as arrays (YEAR.MM.EXT, YEAR.EXT or a plot file's name)";
    if (not_named_ > 0 && not_arrays_ > 0) err << ", and ";
    if (not_arrays_ > 0)
      err << not_arrays_ << (not_arrays_ == 1 ? " file" : " files") << " named like arrays hold none (such as "
          << records::printable(example_) << ")";
    err << '\n';
  }

 private:
  long not_named_ = 0, not_arrays_ = 0;
  std::string example_;
};

// The row as it reaches a terminal or a CSV reader: names (of files, folders
// and the kinds their extensions tell) with their control characters escaped.
Row shown(Row r) {
  r.file = records::printable(r.file);
  r.what = records::printable(r.what);
  return r;
}

}  // namespace

int collect_totals(const std::vector<std::string>& names, std::vector<TotalsRow>& rows, std::ostream& err,
                   const std::string& only, const KeepArray& keep) {
  int status = 0;
  YearTotal year;
  for (const std::string& name : names) {
    std::vector<FolderFile> files;
    const bool folder = is_directory(name);
    Skipped skipped;
    if (folder) {
      try {
        files = folder_files(name);
      } catch (const std::exception& e) {
        err << "arraytool: " << records::printable(e.what()) << '\n';
        status = 2;
        continue;
      }
      sort_run_order(files);
    } else {
      FolderFile f;
      f.rel = f.path = name;
      std::size_t s = name.rfind('/');
      f.kind = kind_of(s == std::string::npos ? name : name.substr(s + 1));
      files.push_back(std::move(f));
    }
    int read = 0;
    for (const FolderFile& f : files) {
      if (folder && !f.kind) {  // listings and other files of the run
        skipped.not_named(f, err);
        continue;
      }
      if (folder && f.rel.find(only) == std::string::npos) continue;
      std::optional<grid::ArrayFile> a;
      try {
        a = grid::read_array_file(f.path, f.kind && f.kind->plot);
      } catch (const grid::ArrayFileError& e) {
        // In a folder, a file only shaped like an array's name may be none.
        if (folder && !f.kind->known) {
          skipped.not_an_array(f);
          continue;
        }
        err << "arraytool: " << e.what() << '\n';
        status = 2;
        continue;
      } catch (const std::bad_alloc&) {
        err << "arraytool: " << records::printable(f.path) << ": not enough memory to read it\n";
        status = 2;
        continue;
      }
      ++read;
      const YearTotal::Key key{parent_of(f.rel), f.kind ? f.kind->year : 0, f.kind ? f.kind->ext : ""};
      if (year.open() && year.key() != key) rows.push_back(shown(year.close()));
      Row r;
      r.file = f.rel;
      r.what = f.kind ? f.kind->title() : "array";
      r.unit = f.kind ? f.kind->unit : "";
      r.layout = grid::layout_name(a->layout);
      r.decimals = a->decimals;
      r.s = stats_of(*a);
      r.kind = f.kind;
      rows.push_back(shown(r));
      if (folder && f.kind->month > 0 && !f.kind->plot) year.add(key, *f.kind, *a);
      if (keep) keep(r, *a);
    }
    if (year.open()) rows.push_back(shown(year.close()));
    if (folder && read == 0 && !files.empty() && status == 0 && only.empty()) {
      skipped.nothing_read(name, err);
      status = 2;
    } else if (folder && files.empty()) {
      err << "arraytool: " << records::printable(name) << ": an empty folder: no array file to read\n";
      status = 2;
    }
  }
  return status;
}

int totals(const TotalsOptions& o, std::ostream& out, std::ostream& err) {
  std::vector<TotalsRow> rows;
  int status = collect_totals(o.names, rows, err);
  Report report(out, o.csv);
  for (const TotalsRow& r : rows) {
    report.add(r);
    if (r.s.overflows()) {
      err << "arraytool: " << r.file << ": the sum is beyond the largest number that can be held (about 1.8E+308);"
          << " shown as overflow\n";
      status = 2;
    }
  }
  report.finish();
  return status;
}

int totals_command(const Args& args, std::ostream& out, std::ostream& err) {
  TotalsOptions o;
  for (const std::string& a : args) {
    if (a == "--csv")
      o.csv = true;
    else if (a.starts_with("--"))
      throw UsageError{"totals: unknown option " + a};
    else
      o.names.push_back(a);
  }
  if (o.names.empty()) throw UsageError{"totals: name at least one array file or a run folder"};
  return totals(o, out, err);
}

}  // namespace arraytool

// The budget's tables, for reading and as CSV.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "budget/budget.h"
#include "runs/folder.h"

namespace arraytool {

namespace {

// Zero of either sign becomes plain 0.0 first, so negative zero prints as "0.00". A value that
// only rounds to zero keeps its sign: -0.001 at two decimals prints "-0.00", which zone_table
// avoids by clearing such values beforehand.
std::string number(double v, int decimals = 2) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v == 0.0 ? 0.0 : v);
  return buf;
}

const char* reported_words(Reported r) {
  switch (r) {
    case Reported::WithVolume: return "listed with its volume";
    case Reported::WithoutVolume: return "listed without this volume";
    case Reported::NotReported: return "NOT REPORTED by the program";
  }
  // The switch has no default because each case returns; this line is reached only by a value
  // outside the three enumerators and gives an empty cell.
  return "";
}

// These short words fill the "reported" column of the CSV, apart from the sentences of the text
// table, so that either wording can change without the other.
const char* reported_key(Reported r) {
  switch (r) {
    case Reported::WithVolume: return "with volume";
    case Reported::WithoutVolume: return "without volume";
    case Reported::NotReported: return "not reported";
  }
  return "";
}

std::string title(const BudgetResult& r) {
  return r.program + (r.year.empty() ? "" : ", year " + r.year) + ", " + r.folder;
}

// Prints nothing when the quantity has no written stage. With trouble set, only the reason is
// printed, since WrittenStageBuilder::finish then returns before it fills the lines and the bound.
void write_written(const QuantityBudget& q, std::ostream& out) {
  if (!q.written) return;
  const WrittenStage& w = *q.written;
  out << "  as written: " << w.files << "\n";
  if (!w.trouble.empty()) {
    out << "    the files cannot be read: " << w.trouble << "\n";
    return;
  }
  Table t({"  ", "volume", "cells", ""}, {false, true, true, false});
  t.add({"  on the grid", number(w.on_grid), "", ""});
  for (const StageLine& l : w.not_written)
    t.add({"    " + l.name, number(l.volume), std::to_string(l.records), l.detail});
  t.add({"  in the files as written", number(w.written.volume), std::to_string(w.written.records), ""});
  t.add({"  discrepancy (on the grid - not written - written)", number(w.discrepancy, 4), "", ""});
  t.print(out);
  // A cell counted here makes finish report that the stage does not close, even where the
  // discrepancy is within the bound, so the count has to be shown beside the verdict.
  if (w.unexplained_cells > 0)
    out << "    " << w.unexplained_cells << " cells hold what no cause explains\n";
  out << "    rounding allows " << number(w.bound, 4) << " " << q.unit << ": "
      << (w.closes ? "closes" : "DOES NOT CLOSE") << "\n";
}

// The table runs in the order of the sum it proves: in, less on the grid, less lost, leaves the
// discrepancy. The indented rows are the parts of the total above them, except the volume before
// the Almena factor, which is shown for information and is not in the sum.
void write_quantity(const QuantityBudget& q, std::ostream& out) {
  out << "\n" << q.quantity << (q.year.empty() ? "" : ", " + q.year) << " (" << q.unit << ")\n";
  Table t({"", "volume", "records", ""}, {false, true, true, false});
  t.add({"in", number(q.in), std::to_string(q.in_records), ""});
  if (q.in_before_factor) t.add({"  before the Almena factor", number(*q.in_before_factor), "", ""});
  t.add({"on the grid", number(q.on_grid_total), "", ""});
  for (const OnGridLine& l : q.on_grid) t.add({"  " + l.route, number(l.volume), std::to_string(l.records), ""});
  t.add({"lost", number(q.lost_total), "", ""});
  for (const LostLine& l : q.lost)
    t.add({"  " + l.reason, number(l.volume), std::to_string(l.records), reported_words(l.reported)});
  // Four decimals, as for the bound below, because the two are compared and may both vanish at
  // two.
  t.add({"discrepancy (in - on the grid - lost)", number(q.discrepancy, 4), "", ""});
  t.print(out);
  char line[200];
  std::snprintf(line, sizeof line, "  percent discrepancy %.6f %%; rounding allows %s %s: %s\n",
                q.percent, number(q.bound, 4).c_str(), q.unit.c_str(),
                q.closes ? "closes" : "DOES NOT CLOSE");
  out << line;
  if (!q.program_figures.empty()) {
    out << "  the program's own 4-byte sums:\n";
    Table f({"    sum", "program", "budget"}, {false, true, true});
    for (const ProgramFigure& p : q.program_figures)
      f.add({"    " + p.label, number(p.value), number(p.budget_value)});
    f.print(out);
  }
  write_written(q, out);
}

// A table by zone of two columns per quantity, the members `first` and
// `second` of the rows, with the total of each column; only the quantities
// that `made` marks when it is given.
using ZoneColumn = std::vector<double> ZoneRow::*;
void zone_table(const BudgetResult& r, const std::string& heading, ZoneColumn first, const std::string& first_name,
                ZoneColumn second, const std::string& second_name, const std::vector<bool>* made, std::ostream& out) {
  // Holds indexes into zone_columns, not table positions: shown[k] selects the quantity, while k
  // places its pair of columns. With columns 0 and 2 shown, quantity 2 has k = 1 and its totals
  // are total[2] and total[3].
  std::vector<std::size_t> shown;
  for (std::size_t c = 0; c < r.zone_columns.size(); ++c)
    if (!made || (c < made->size() && (*made)[c])) shown.push_back(c);
  if (shown.empty()) return;
  out << "\nby zone (" << r.zone_source << "): " << heading << "\n";
  std::vector<std::string> header{"zone"};
  std::vector<bool> right{false};
  for (std::size_t c : shown) {
    header.push_back(r.zone_columns[c].first + " " + first_name);
    // Only the first column of a pair carries the quantity's name; the second is read as belonging
    // to the column on its left.
    header.push_back(second_name);
    right.insert(right.end(), {true, true});
  }
  Table t(header, right);
  // A zone's vector may be shorter than zone_columns; a quantity it does not reach counts as 0
  // instead of being read past the end.
  auto at = [](const std::vector<double>& v, std::size_t c) { return c < v.size() ? v[c] : 0.0; };
  // A part that rounds to 0 shows as 0, whichever its sign.
  auto cell = [](double v) { return number(std::fabs(v) < 0.005 ? 0.0 : v); };
  std::vector<double> total(2 * shown.size(), 0.0);
  for (const ZoneRow& z : r.zones) {
    std::vector<std::string> row{z.name};
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const double a = at(z.*first, shown[k]), b = at(z.*second, shown[k]);
      // Totals add the unrounded values, so they can differ from the sum of the printed cells:
      // three parts of 0.004 each print 0.00, but their total of 0.012 prints 0.01.
      total[2 * k] += a;
      total[2 * k + 1] += b;
      row.push_back(cell(a));
      row.push_back(cell(b));
    }
    t.add(row);
  }
  std::vector<std::string> row{"total"};
  for (double v : total) row.push_back(cell(v));
  t.add(row);
  t.print(out);
}

// The first table shows every quantity; the second passes zone_written as its mask, so a quantity
// without written figures gets no columns of zeros, and the table is left out when none is marked.
void write_zones(const BudgetResult& r, std::ostream& out) {
  if (r.zones.empty()) return;
  zone_table(r, "on the grid / lost", &ZoneRow::on_grid, "on grid", &ZoneRow::lost, "lost", nullptr, out);
  zone_table(r, "in the files as written / on the grid but not as written", &ZoneRow::written, "written",
             &ZoneRow::not_written, "not written", &r.zone_written, out);
}

void write_reconciliation(const Reconciliation& c, std::ostream& out) {
  if (!c.done) return;
  out << "\nfiles of the run: ";
  if (c.matches) {
    out << c.files_compared << " files compared, all as the inputs give them\n";
    return;
  }
  out << "DO NOT MATCH the inputs: " << c.file;
  // Line, column and row count from 1 here, so 0 means the place is not known and is not printed.
  if (c.line > 0) out << ", line " << c.line;
  if (c.jloc > 0) out << " (column " << c.jloc << ", row " << c.iloc << ")";
  out << ": " << c.detail << "\n";
}

}  // namespace

// The warning about files that do not match comes before the tables, since it changes what their
// figures stand for; the details of the mismatch follow after them.
void write_budget_text(const BudgetResult& r, std::ostream& out) {
  out << "budget of " << title(r) << "\n";
  if (r.reconciliation.done && !r.reconciliation.matches)
    out << "the run's files DO NOT MATCH its inputs: the tables show the figures of the inputs as they are now\n";
  for (const QuantityBudget& q : r.quantities) write_quantity(q, out);
  write_zones(r, out);
  write_reconciliation(r.reconciliation, out);
  out << "\n" << r.verdict() << "\n";
}

// The ten names must stay in the order in which the row lambda of write_budget_csv gives its
// fields; a column added to one has to be added to the other.
std::string budget_csv_header() {
  return csv_line({"program", "year", "quantity", "unit", "stage", "line", "zone", "records", "volume", "reported"}) +
         "\n";
}

// With `header` false only rows are written, so the results of several runs can follow one another
// under a single header.
void write_budget_csv(const BudgetResult& r, std::ostream& out, bool header) {
  if (header) out << budget_csv_header();
  for (const QuantityBudget& q : r.quantities) {
    // A quantity's own year wins over the run's. Both choices are existing strings, so the
    // reference binds to one of them and stays valid through the loop.
    const std::string& year = q.year.empty() ? r.year : q.year;
    auto row = [&](const char* stage, const std::string& line, const std::string& zone, long records, double volume,
                   const std::string& reported) {
      out << csv_line({r.program, year, q.quantity, q.unit, stage, line, zone, std::to_string(records),
                       number(volume, 4), reported})
          << '\n';
    };
    // A line, or its parts by zone when the run has zones.
    auto line = [&](const char* stage, const std::string& name, long records, double volume,
                    const std::vector<ZonePart>& by_zone, const std::string& reported, bool on_grid) {
      // A line split by zone gets no row for its total: rows of one stage can be added up without
      // counting a volume twice. An empty zone field therefore marks a line that was not split.
      if (by_zone.empty()) return row(stage, name, "", records, volume, reported);
      for (const ZonePart& z : by_zone) row(stage, name, zone_name(r, z.zone, on_grid), z.records, z.volume, reported);
    };
    row("in", "records as read", "", q.in_records, q.in, "");
    if (q.in_before_factor) row("before-factor", "records before the Almena factor", "", q.in_records, *q.in_before_factor, "");
    for (const OnGridLine& l : q.on_grid) line("on-grid", l.route, l.records, l.volume, l.by_zone, "", true);
    for (const LostLine& l : q.lost) line("lost", l.reason, l.records, l.volume, l.by_zone, reported_key(l.reported), false);
    // Files that are absent or could not be read give no written rows at all; rows of zeros would
    // look like files that hold nothing.
    if (!q.written || !q.written->trouble.empty()) continue;
    const WrittenStage& w = *q.written;
    line("written", w.written.name, w.written.records, w.written.volume, w.written.by_zone, "", true);
    for (const StageLine& l : w.not_written) line("not-written", l.name, l.records, l.volume, l.by_zone, "", true);
  }
}

// Returns the text of write_reconciliation without its surrounding newlines, for a caller that
// places it in a line of its own; empty when the comparison was not done.
std::string file_check(const BudgetResult& r) {
  const Reconciliation& c = r.reconciliation;
  if (!c.done) return "";
  std::ostringstream out;
  write_reconciliation(c, out);
  std::string s = out.str();
  while (!s.empty() && (s.front() == '\n')) s.erase(0, 1);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace arraytool

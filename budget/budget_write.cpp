// The budget's tables, for reading and as CSV.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "budget/budget.h"
#include "runs/folder.h"

namespace arraytool {

namespace {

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
  return "";
}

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

void write_quantity(const QuantityBudget& q, std::ostream& out) {
  out << "\n" << q.quantity << " (" << q.unit << ")\n";
  Table t({"", "volume", "records", ""}, {false, true, true, false});
  t.add({"in", number(q.in), std::to_string(q.in_records), ""});
  if (q.in_before_factor) t.add({"  before the Almena factor", number(*q.in_before_factor), "", ""});
  t.add({"on the grid", number(q.on_grid_total), "", ""});
  for (const OnGridLine& l : q.on_grid) t.add({"  " + l.route, number(l.volume), std::to_string(l.records), ""});
  t.add({"lost", number(q.lost_total), "", ""});
  for (const LostLine& l : q.lost)
    t.add({"  " + l.reason, number(l.volume), std::to_string(l.records), reported_words(l.reported)});
  t.add({"discrepancy (in - on the grid - lost)", number(q.discrepancy, 4), "", ""});
  t.print(out);
  char line[200];
  std::snprintf(line, sizeof line, "  percent discrepancy %.6f %%; rounding allows %s %s: %s\n",
                q.percent, number(q.bound, 4).c_str(), q.unit.c_str(),
                q.closes ? "closes" : "DOES NOT CLOSE");
  out << line;
  if (q.program_figures.empty()) return;
  out << "  the program's own 4-byte sums:\n";
  Table f({"    sum", "program", "budget"}, {false, true, true});
  for (const ProgramFigure& p : q.program_figures)
    f.add({"    " + p.label, number(p.value), number(p.budget_value)});
  f.print(out);
}

void write_zones(const BudgetResult& r, std::ostream& out) {
  if (r.zones.empty()) return;
  out << "\nby zone (" << r.zone_source << "): on the grid / lost\n";
  std::vector<std::string> header{"zone"};
  std::vector<bool> right{false};
  for (const QuantityBudget& q : r.quantities) {
    header.push_back(q.quantity + " on grid");
    header.push_back("lost");
    right.push_back(true);
    right.push_back(true);
  }
  Table t(header, right);
  for (const ZoneRow& z : r.zones) {
    std::vector<std::string> row{z.name};
    for (std::size_t k = 0; k < r.quantities.size(); ++k) {
      row.push_back(number(z.on_grid[k]));
      row.push_back(number(z.lost[k]));
    }
    t.add(row);
  }
  t.print(out);
}

void write_reconciliation(const Reconciliation& c, std::ostream& out) {
  if (!c.done) return;
  out << "\nfiles of the run: ";
  if (c.matches) {
    out << c.files_compared << " files compared, all as the inputs give them\n";
    return;
  }
  out << "DO NOT MATCH the inputs: " << c.file;
  if (c.line > 0) out << ", line " << c.line;
  if (c.jloc > 0) out << " (column " << c.jloc << ", row " << c.iloc << ")";
  out << ": " << c.detail << "\n";
}

}  // namespace

void write_budget_text(const BudgetResult& r, std::ostream& out) {
  out << "budget of " << title(r) << "\n";
  for (const QuantityBudget& q : r.quantities) write_quantity(q, out);
  write_zones(r, out);
  write_reconciliation(r.reconciliation, out);
  out << "\n" << (r.closes() ? "the budget closes" : "the budget DOES NOT CLOSE") << "\n";
}

std::string budget_csv_header() {
  return csv_line({"program", "year", "table", "quantity", "unit", "line", "reported", "volume", "records"}) + "\n";
}

void write_budget_csv(const BudgetResult& r, std::ostream& out, bool header) {
  if (header) out << budget_csv_header();
  auto row = [&](const std::string& table, const QuantityBudget* q, const std::string& line,
                 const std::string& reported, const std::string& volume, const std::string& records) {
    out << csv_line({r.program, r.year, table, q ? q->quantity : "", q ? q->unit : "", line, reported, volume,
                     records})
        << '\n';
  };
  for (const QuantityBudget& q : r.quantities) {
    row("in", &q, "in", "", number(q.in, 4), std::to_string(q.in_records));
    if (q.in_before_factor) row("in", &q, "before the Almena factor", "", number(*q.in_before_factor, 4), "");
    for (const OnGridLine& l : q.on_grid) row("on grid", &q, l.route, "", number(l.volume, 4), std::to_string(l.records));
    for (const LostLine& l : q.lost)
      row("lost", &q, l.reason, reported_key(l.reported), number(l.volume, 4), std::to_string(l.records));
    row("total", &q, "on grid", "", number(q.on_grid_total, 4), "");
    row("total", &q, "lost", "", number(q.lost_total, 4), "");
    row("total", &q, "discrepancy", q.closes ? "closes" : "does not close", number(q.discrepancy, 6), "");
    row("total", &q, "percent discrepancy", "", number(q.percent, 6), "");
    row("total", &q, "rounding bound", "", number(q.bound, 6), "");
    for (const ProgramFigure& p : q.program_figures) row("program sum", &q, p.label, "", number(p.value, 4), "");
  }
  for (const ZoneRow& z : r.zones)
    for (std::size_t k = 0; k < r.quantities.size(); ++k) {
      row("zone on grid", &r.quantities[k], z.name, "", number(z.on_grid[k], 4), "");
      row("zone lost", &r.quantities[k], z.name, "", number(z.lost[k], 4), "");
    }
  const Reconciliation& c = r.reconciliation;
  if (c.done) {
    std::string where = c.matches ? "" : c.file + ":" + std::to_string(c.line);
    if (c.jloc > 0) where += " col " + std::to_string(c.jloc) + " row " + std::to_string(c.iloc);
    row("files", nullptr, c.matches ? "match" : "differ", where, std::to_string(c.files_compared), "");
  }
}

}  // namespace arraytool

/*
 * Builds the HTML section that a run's page shows for its budget, and hands back the losses, a
 * short closing word and the budget itself beside it. Both public functions only fill a
 * BudgetOptions and pass it to view_of, which obtains a BudgetResult through budget_of and then
 * appends to one string: verdict, check of the files, a table per quantity, zone tables. Nothing
 * is balanced here: apart from the column totals of the zone tables, the figures come ready from
 * the result. A std::exception raised while the budget is made ends as a paragraph in the section.
 */
#include "budgetview/budget_view.h"

#include <cmath>

#include "html.h"
#include "arrays/stats.h"

#include "budget/budget.h"
#include "budget/budget_store.h"

namespace arraytool {

namespace {

std::string figure(double v, const std::string& unit) { return show_number(v, 2) + " " + unit; }

const char* reported_text(Reported r) {
  switch (r) {
    case Reported::WithVolume: return "listed with its volume";
    case Reported::WithoutVolume: return "listed without its volume";
    case Reported::NotReported: return "not reported by the program";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler that checks switches can point here when Reported gains a value.
  return "";
}

std::string quantity_table(const QuantityBudget& q) {
  HtmlTable t("Budget of " + q.quantity + " (" + q.unit + ")", {"line", "records", "volume", "how the program tells it"},
              {false, true, true, false});
  if (q.in_before_factor) t.add({"in, before the Almena factor", "", figure(*q.in_before_factor, q.unit), ""});
  t.add({"in", std::to_string(q.in_records), figure(q.in, q.unit), ""}, true);
  for (const OnGridLine& l : q.on_grid)
    t.add({"on the grid: " + l.route, std::to_string(l.records), figure(l.volume, q.unit), ""});
  t.add({"on the grid", "", figure(q.on_grid_total, q.unit), ""}, true);
  for (const LostLine& l : q.lost)
    t.add({"lost: " + l.reason, std::to_string(l.records), figure(l.volume, q.unit), reported_text(l.reported)});
  t.add({"lost", "", figure(q.lost_total, q.unit), ""}, true);
  // The wording follows q.closes, not the printed figure: with two decimals, a discrepancy of
  // 0.004 reads as 0.00 whether or not it is within the bound.
  t.add({"discrepancy (in - on the grid - lost)", "", figure(q.discrepancy, q.unit) + " (" + show_number(q.percent, 4) + " %)",
         q.closes ? "within what 4-byte rounding allows (" + figure(q.bound, q.unit) + ")"
                  : "MORE than 4-byte rounding allows (" + figure(q.bound, q.unit) + ")"},
        !q.closes);
  for (const ProgramFigure& f : q.program_figures)
    t.add({"the program's own figure: " + f.label, "", figure(f.value, q.unit), "budget: " + figure(f.budget_value, q.unit)});
  // A second balance, present only when the result has this stage. It starts from the on-the-grid
  // total above and ends at what the files hold. When the files could not be read, one row with
  // the reason replaces all its figures.
  if (q.written) {
    const WrittenStage& w = *q.written;
    if (!w.trouble.empty()) {
      t.add({"as written (" + w.files + ")", "", "", "the files cannot be read: " + w.trouble}, true);
    } else {
      for (const StageLine& l : w.not_written)
        t.add({"not as written: " + l.name, std::to_string(l.records), figure(l.volume, q.unit), l.detail});
      t.add({"as written (" + w.files + ")", std::to_string(w.written.records), figure(w.written.volume, q.unit), ""},
            true);
      t.add({"discrepancy (on the grid - not written - written)", "", figure(w.discrepancy, q.unit),
             w.closes ? "within what rounding allows (" + figure(w.bound, q.unit) + ")"
                      : "MORE than rounding allows (" + figure(w.bound, q.unit) + ")"},
            !w.closes);
    }
  }
  return t.html();
}

// One row per zone, two columns (the members `first` and `second` of the
// rows) per quantity, only those that `made` marks when it is given; above
// the columns, each quantity over its two columns; last, each column's total.
using ZoneColumn = std::vector<double> ZoneRow::*;
std::string zone_table(const BudgetResult& r, const std::string& caption, ZoneColumn first, const std::string& first_name,
                       ZoneColumn second, const std::string& second_name, const std::vector<bool>* made) {
  // Holds the original column numbers, while the loops below count by place in this list. With
  // made = {true, false, true} it is {0, 2}, and the sums of column 2 go to total[2] and total[3].
  // A column beyond the end of made counts as not made.
  std::vector<std::size_t> shown;
  for (std::size_t c = 0; c < r.zone_columns.size(); ++c)
    if (!made || (c < made->size() && (*made)[c])) shown.push_back(c);
  if (shown.empty()) return "";
  std::string s = "<table>\n<caption>" + escape(caption + " (" + r.zone_source + ")") + "</caption>\n<thead><tr><td></td>";
  for (std::size_t c : shown)
    s += "<th scope=\"colgroup\" colspan=\"2\">" + escape(r.zone_columns[c].first + " (" + r.zone_columns[c].second + ")") +
         "</th>";
  s += "</tr>\n<tr><th scope=\"col\">zone</th>";
  for (std::size_t k = 0; k < shown.size(); ++k)
    s += "<th scope=\"col\" class=\"num\">" + escape(first_name) + "</th><th scope=\"col\" class=\"num\">" +
         escape(second_name) + "</th>";
  s += "</tr></thead>\n<tbody>\n";
  // A zone whose vector is shorter than the list of columns counts as 0 there, so every row keeps
  // the same number of cells.
  auto at = [](const std::vector<double>& v, std::size_t c) { return c < v.size() ? v[c] : 0.0; };
  // Values that would round to nothing become a plain 0, so that -0.003 does not keep its minus
  // sign.
  auto cell = [](double v) { return "<td class=\"num\">" + show_number(std::fabs(v) < 0.005 ? 0.0 : v, 2) + "</td>"; };
  std::vector<double> total(2 * shown.size(), 0.0);
  for (const ZoneRow& z : r.zones) {
    s += "<tr><th scope=\"row\">" + escape(z.name) + "</th>";
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const double a = at(z.*first, shown[k]), b = at(z.*second, shown[k]);
      // Totals add the unrounded values: three zones of 0.004 each show 0.00, yet their total
      // shows 0.01.
      total[2 * k] += a;
      total[2 * k + 1] += b;
      s += cell(a) + cell(b);
    }
    s += "</tr>\n";
  }
  s += "<tr class=\"marked\"><th scope=\"row\">total</th>";
  for (double v : total) s += cell(v);
  return s + "</tr>\n</tbody>\n</table>\n";
}

}  // namespace

namespace {

// The budget of the run: the one its runyears job stored where that is
// proven the one a replay would make now, else the replay's.
BudgetResult budget_of(const BudgetOptions& o) {
  std::string why_not;
  if (std::optional<BudgetResult> stored = stored_budget(o, why_not)) return std::move(*stored);
  return budget(o);
}

BudgetView view_of(const BudgetOptions& o) {
  BudgetView v;
  BudgetResult r;
  // On failure the view goes back with available false, no losses and no result; only html is
  // filled, with the reason escaped.
  try {
    r = budget_of(o);
  } catch (const std::exception& e) {
    v.html = "<p class=\"plain\">No budget: " + escape(e.what()) + "</p>\n";
    return v;
  }
  v.available = true;
  v.discrepancy = r.closes() ? "closes" : "does not close";
  std::string verdict = r.verdict();
  verdict[0] = 'T';  // "the budget ..."
  v.html = "<p class=\"plain\">" + escape(verdict) + ".</p>\n";
  // A reference into r, so r must stay whole until the text is built. Without a finished check
  // nothing is said about the files. A jloc or line of 0 means the mismatch has no such place, and
  // that part is left out.
  const Reconciliation& rc = r.reconciliation;
  if (rc.done)
    v.html += rc.matches ? "<p>The run's files are those its inputs give (" + std::to_string(rc.files_compared) +
                               " files held against the replay).</p>\n"
                         : "<p class=\"plain\">The run's files are NOT those its inputs give: " + escape(rc.file) +
                               (rc.jloc > 0 ? ", column " + std::to_string(rc.jloc) + ", row " + std::to_string(rc.iloc)
                                            : std::string()) +
                               (rc.line > 0 ? ", line " + std::to_string(rc.line) : std::string()) + ": " +
                               escape(rc.detail) + ".</p>\n";
  for (const QuantityBudget& q : r.quantities) {
    v.html += quantity_table(q);
    v.losses.push_back({q.quantity, q.unit, q.lost_total});
  }
  if (!r.zones.empty()) {
    v.html += zone_table(r, "By zone", &ZoneRow::on_grid, "on the grid", &ZoneRow::lost, "lost", nullptr);
    v.html += zone_table(r, "By zone, as written", &ZoneRow::written, "in the files as written", &ZoneRow::not_written,
                         "not as written", &r.zone_written);
  }
  // Moving comes last, because everything above reads r or refers into it.
  v.result = std::move(r);
  return v;
}

}  // namespace

BudgetView budget_view(const std::string& workdir, const std::string& program, const std::string& year,
                       const std::string& factor, const std::string& zones) {
  BudgetOptions o;
  o.workdir = workdir;
  o.program = program;
  o.year = year;
  o.factor = factor;
  o.zones = zones;
  return view_of(o);
}

// Only the parameter file and the zones are set; workdir, program, year and factor keep the
// defaults of BudgetOptions.
BudgetView rgen_budget_view(const std::string& parfile, const std::string& zones) {
  BudgetOptions o;
  o.rgen_parfile = parfile;
  o.zones = zones;
  return view_of(o);
}

}  // namespace arraytool

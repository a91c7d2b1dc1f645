/*
 * Builds the closing table, the console notes and the joined budget file from what each job left
 * in its program's working folder. Both public functions walk the jobs through table_order, so
 * table and budget rows come in the same sequence. summarize reads each job's record, derives a
 * status from it, fills a row of cells and lets row() lay it out as text or CSV.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "budget.h"
#include "record.h"

namespace runyears {

namespace {

// The columns of the table, as the text table heads them and the CSV names them.
struct Column {
  const char* head;
  const char* csv;
  int width;  // right-aligned in this many characters; below 0: left-aligned
};
// The order here must match the order of the cells that summarize fills by index.
const Column kColumns[] = {
    {"year", "year", -4},           {"program", "program", -11},
    {"status", "status", -9},       {"seconds", "seconds", 7},
    {"console-warnings", "console_warnings", 16}, {"exception-lines", "exception_lines", 15},
    {"pumping", "pumping", 12},     {"recharge", "recharge", 12},
    {"acres", "acres", 12},
    {"lost-af", "lost_af", 10},     {"discrepancy-%", "discrepancy_percent", 13},
};
constexpr std::size_t kCount = sizeof kColumns / sizeof kColumns[0];

// One row of the table; in CSV a "-" (no such value) is an empty field.
std::string row(const std::vector<std::string>& cells, TableStyle style) {
  std::string line;
  for (std::size_t c = 0; c < kCount; ++c) {
    const std::string& v = cells[c];
    if (style == TableStyle::csv) {
      if (c > 0) line += ',';
      if (v != "-") line += v;
      continue;
    }
    if (c > 0) line += "  ";
    const int w = kColumns[c].width;
    // A width of 7 with "12.34" gives two blanks in front; a width of -4 with "1990" gives none.
    const std::size_t width = std::size_t(w < 0 ? -w : w), pad = v.size() < width ? width - v.size() : 0;
    if (w > 0) line.append(pad, ' ');
    line += v;
    // The last column gets no padding after it, so lines do not end in blanks.
    if (w < 0 && c + 1 < kCount) line.append(pad, ' ');
  }
  return line + "\n";
}

std::string count_or_dash(int n) { return n < 0 ? "-" : std::to_string(n); }

// The jobs by year, in the order of the table.
std::vector<const Job*> table_order(const std::vector<Job>& jobs) {
  std::vector<const Job*> order;
  for (const Job& j : jobs) order.push_back(&j);
  std::stable_sort(order.begin(), order.end(),
                   [](const Job* a, const Job* b) { return a->year.year < b->year.year; });
  return order;
}

}  // namespace

bool write_period_budget(const std::vector<Job>& jobs, const std::filesystem::path& tree,
                         const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::trunc);
  out << arraytool::budget_csv_header();
  for (const Job* j : table_order(jobs)) {
    std::ifstream in(tree / workdir(j->program) / budget_file(j->year.year));
    // Inserting an empty buffer would set failbit on out and make the whole write count as failed,
    // so empty budgets are passed over, as are absent ones.
    if (in && in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  }
  // Closing flushes the last data, so the check must come after it to notice a late write error.
  out.close();
  return bool(out);
}

Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, int64_t started_ns,
                  bool engine_ran, TableStyle style) {
  const std::vector<const Job*> order = table_order(jobs);

  Summary s;
  std::string failures;
  std::vector<std::string> head;
  for (const Column& c : kColumns) head.push_back(style == TableStyle::csv ? c.csv : c.head);
  s.table += row(head, style);
  for (const Job* j : order) {
    const std::string dir = workdir(j->program);
    std::optional<YearRecord> r = read_record((tree / dir / status_file(j->year.year)).string());
    std::string status;
    if (!r) {
      status = "not run";
      ++s.not_run;
    } else if (!r->ok) {
      status = "FAILED";
      ++s.failed;
      failures += "  " + j->year.year + " " + j->program.name + ": " + r->stop + "\n      (console in " + dir + "/" +
                  log_file(j->year.year) + ")\n";
    } else if (r->finished_ns < started_ns) {
      status = "unchanged";
      ++s.unchanged;
    } else {
      status = "ok";
      ++s.ran;
    }
    // One cell for each column, with "-" standing until a value is known. A failed year fills only
    // seconds and warnings; a year without a record fills neither.
    std::vector<std::string> cells{j->year.year, j->program.name, status, "-", "-", "-", "-", "-", "-", "-", "-"};
    if (r) {
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.2f", r->seconds);
      cells[3] = secs;
      cells[4] = std::to_string(r->warnings);
      if (r->ok) {
        cells[5] = count_or_dash(r->exceptions);
        cells[6] = r->totals.pumping;
        cells[7] = r->totals.recharge;
        cells[8] = r->totals.acres;
        cells[9] = r->lost;
        cells[10] = r->discrepancy;
      }
    }
    s.table += row(cells, style);
  }
  if (!failures.empty()) s.notes += "failed:\n" + failures;
  if (s.not_run > 0)
    s.notes += engine_ran ? std::string("not run: the engine stopped before these years ran (its messages are in ") +
                                engine_log + ")\n"
                          : std::string("not run: no run of these years has left its record\n");
  return s;
}

}  // namespace runyears

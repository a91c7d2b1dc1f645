#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "budget.h"
#include "record.h"

namespace runyears {

namespace {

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
    if (in) out << in.rdbuf();
  }
  out.close();
  return bool(out);
}

Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, int64_t started_ns,
                  bool engine_ran) {
  const std::vector<const Job*> order = table_order(jobs);

  Summary s;
  std::string failures;
  char line[256];
  std::snprintf(line, sizeof line, "%-4s  %-11s  %-9s  %7s  %8s  %12s  %12s  %12s  %10s  %12s\n", "year", "program",
                "status", "seconds", "warnings", "pumping", "recharge", "acres", "lost af", "discrepancy%");
  s.text += line;
  for (const Job* j : order) {
    const std::string dir = workdir(j->program);
    std::optional<YearRecord> r = read_record((tree / dir / status_file(j->year.year)).string());
    const char* status;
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
    if (r) {
      const bool totals = r->ok;
      std::snprintf(line, sizeof line, "%-4s  %-11s  %-9s  %7.2f  %8d  %12s  %12s  %12s  %10s  %12s\n",
                    j->year.year.c_str(), j->program.name.c_str(), status, r->seconds, r->warnings,
                    totals ? r->totals.pumping.c_str() : "-", totals ? r->totals.recharge.c_str() : "-",
                    totals ? r->totals.acres.c_str() : "-", totals ? r->lost.c_str() : "-",
                    totals ? r->discrepancy.c_str() : "-");
    } else {
      std::snprintf(line, sizeof line, "%-4s  %-11s  %-9s  %7s  %8s  %12s  %12s  %12s  %10s  %12s\n",
                    j->year.year.c_str(), j->program.name.c_str(), status, "-", "-", "-", "-", "-", "-", "-");
    }
    s.text += line;
  }
  if (!failures.empty()) s.text += "failed:\n" + failures;
  if (s.not_run > 0)
    s.text += engine_ran ? "not run: the engine stopped before these years ran (see its messages above)\n"
                         : "not run: no run of these years has left its record\n";
  return s;
}

}  // namespace runyears

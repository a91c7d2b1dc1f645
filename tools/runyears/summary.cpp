/*
 * Turns the records that jobs left in the tree into the closing table, its notes and the period's
 * combined budget. summarize reads each job's record, weighs it against the facts of the run and
 * settles on one status, which decides the counter, the note and whether the job's name enters the
 * good set. write_period_budget takes such a set and joins those jobs' budget files. Both walk the
 * jobs through table_order, so table and budget agree in order, and job_name is the key that ties
 * facts, good set and jobs together.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "budget/budget.h"
#include "engine.h"
#include "runs/record.h"
#include "records/atomic_file.h"
#include "records/tool_files.h"
#include "records/printable.h"

namespace runyears {

namespace {

// The columns of the table, as the text table heads them and the CSV names them.
struct Column {
  const char* head;
  const char* csv;
  int width;  // right-aligned in this many characters; below 0: left-aligned
};
// The order matters: summarize fills its cells by number and row treats index 2 as the status, so
// moving a column means changing both.
const Column kColumns[] = {
    {"year", "year", -4},           {"program", "program", -11},
    {"status", "status", -9},       {"seconds", "seconds", 7},
    {"console-warnings", "console_warnings", 16}, {"exception-lines", "exception_lines", 15},
    {"pumping", "pumping", 12},     {"recharge", "recharge", 12},
    {"acres", "acres", 12},
    {"lost-af", "lost_af", 10},     {"discrepancy-%", "discrepancy_percent", 13},
    {"unwritten-af", "unwritten_af", 12},
};
constexpr std::size_t kCount = sizeof kColumns / sizeof kColumns[0];

// One row of the table; in CSV a "-" (no such value) is an empty field. The
// status column is as wide as its longest status.
std::string row(const std::vector<std::string>& cells, TableStyle style, std::size_t status_width) {
  std::string line;
  for (std::size_t c = 0; c < kCount; ++c) {
    const std::string& v = cells[c];
    if (style == TableStyle::csv) {
      if (c > 0) line += ',';
      if (v != "-") line += v;
      continue;
    }
    if (c > 0) line += "  ";
    // With "changed since its run" in the table the status column becomes 21 wide; with only "ok"
    // it stays at 9.
    const int w = c == 2 ? -int(std::max<std::size_t>(status_width, 9)) : kColumns[c].width;
    // A cell longer than its column is printed whole with no padding; the comparison keeps the
    // unsigned subtraction from wrapping.
    const std::size_t width = std::size_t(w < 0 ? -w : w), pad = v.size() < width ? width - v.size() : 0;
    if (w > 0) line.append(pad, ' ');
    line += v;
    if (w < 0 && c + 1 < kCount) line.append(pad, ' ');
  }
  return line + "\n";
}

// Zero is a real count and prints as 0; only a negative number means there is none.
std::string count_or_dash(int n) { return n < 0 ? "-" : std::to_string(n); }

// The jobs by year, in the order of the table.
std::vector<const Job*> table_order(const std::vector<Job>& jobs) {
  // The pointers refer into the caller's vector, which must outlive them unchanged. The stable
  // sort keeps jobs of the same year in the order they were given.
  std::vector<const Job*> order;
  for (const Job& j : jobs) order.push_back(&j);
  std::stable_sort(order.begin(), order.end(),
                   [](const Job* a, const Job* b) { return a->year.year < b->year.year; });
  return order;
}

}  // namespace

std::string job_name(const Job& job) {
  return (job.realization.empty() ? "" : job.realization + " ") + job.program.name + " " + job.year.year;
}

bool write_period_budget(const std::vector<Job>& jobs, const std::set<std::string>& good,
                         const std::filesystem::path& tree, const std::filesystem::path& path) {
  // A year's budget is a few hundred lines of CSV.
  constexpr std::uint64_t budget_most = std::uint64_t(16) << 20;
  std::ostringstream out;
  out << arraytool::budget_csv_header();
  for (const Job* j : table_order(jobs)) {
    if (!good.count(job_name(*j))) continue;
    const std::string file = (tree / (job_root(*j) + workdir(j->program)) / budget_file(j->year.year)).string();
    try {
      out << records::read_bounded(file, budget_most);
    } catch (const records::ToolFileError& e) {
      // A budget reported as missing is passed over and the rest still go in. Any other read error
      // ends the function before anything is written to path.
      if (!e.missing()) {
        std::fprintf(stderr, "runyears: %s\n", e.what());
        return false;
      }
    }
  }
  try {
    records::write_file_atomically(path.string(), out.str());
  } catch (const records::AtomicFileError&) {
    return false;
  }
  return true;
}

Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, const RunFacts& facts,
                  TableStyle style) {
  const std::vector<const Job*> order = table_order(jobs);

  Summary s;
  std::string failures, changes;
  std::vector<std::vector<std::string>> rows;
  for (const Job* j : order) {
    const std::string dir = job_root(*j) + workdir(j->program);
    std::optional<YearRecord> r = read_record((tree / dir / status_file(j->year.year)).string());
    // A record finished exactly at the start time counts as this run's.
    const bool fresh = r && r->finished_ns >= facts.started_ns;
    // When the engine could not be asked, no year counts as behind, so an older good record can
    // still show as unchanged.
    const bool behind = facts.out_of_date && facts.out_of_date->count(job_name(*j)) > 0;
    const auto failure = facts.failures.find(job_name(*j));
    const std::string console = "\n      (console in " + dir + "/" + log_file(j->year.year) + ")\n";
    std::string status;
    if (failure != facts.failures.end() && !fresh) {
      // A reported failure counts only without a fresh record. Dropping the older record keeps its
      // figures out of the row.
      status = "FAILED";
      r.reset();
      ++s.failed;
      failures += "  " + j->year.year + " " + j->program.name + ": " + records::printable(failure->second) + console;
    } else if (!r || (!fresh && behind && facts.engine_ran) || (fresh && r->ok && !r->checked)) {
      // Reached with no record, with an older one the engine ran but did not replace, or with a
      // fresh good one that was never checked.
      status = "not run";
      r.reset();
      ++s.not_run;
    } else if (!r->ok) {
      // An older failed record lands here too, unless the case above took it.
      status = "FAILED";
      ++s.failed;
      failures += "  " + j->year.year + " " + j->program.name + ": " + records::printable(r->stop) + console;
    } else if (fresh) {
      status = "ok";
      ++s.ran;
      s.good.insert(job_name(*j));
    } else if (const std::string change = facts.check_outputs ? changed_outputs(*r, tree / dir) : std::string();
               !change.empty()) {
      // Tested before being behind, so a year that is both is reported as changed.
      status = "changed since its run";
      ++s.changed;
      changes += "  " + j->year.year + " " + j->program.name + ": " + records::printable(change) + "\n";
    } else if (behind) {
      status = "out of date";
      ++s.out_of_date;
    } else {
      status = "unchanged";
      ++s.unchanged;
      s.good.insert(job_name(*j));
    }
    // row reads kCount cells, so this list must have one for every column.
    std::vector<std::string> cells{j->year.year, j->program.name, status, "-", "-", "-", "-", "-", "-", "-", "-", "-"};
    if (r) {
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.2f", r->seconds);
      cells[3] = secs;
      cells[4] = std::to_string(r->warnings);
      // A failed year shows its seconds and warnings but no totals.
      if (r->ok) {
        cells[5] = count_or_dash(r->exceptions);
        cells[6] = r->totals.pumping;
        cells[7] = r->totals.recharge;
        cells[8] = r->totals.acres;
        cells[9] = r->lost;
        cells[10] = r->discrepancy;
        cells[11] = r->unwritten;
      }
    }
    rows.push_back(std::move(cells));
  }
  std::size_t status_width = 0;
  // The width needs every status first, which is why the rows are gathered before any is
  // formatted.
  for (const auto& cells : rows) status_width = std::max(status_width, cells[2].size());
  std::vector<std::string> head;
  for (const Column& c : kColumns) head.push_back(style == TableStyle::csv ? c.csv : c.head);
  s.table += row(head, style, status_width);
  for (const auto& cells : rows) s.table += row(cells, style, status_width);

  if (!failures.empty()) s.notes += "failed:\n" + failures;
  if (!changes.empty()) s.notes += "changed since their run (run them again):\n" + changes;
  if (s.not_run > 0) {
    // The signal is tested first because the engine may also have run before the stop.
    if (facts.signal != 0)
      s.notes += "not run: runyears was stopped by " + signal_name(facts.signal) +
                 " before these years ran to their end\n";
    else if (facts.engine_ran)
      s.notes += std::string("not run: the engine stopped before these years ran (its messages are in ") +
                 engine_log + ")\n";
    else
      s.notes += "not run: no run of these years has left its record\n";
  }
  if (s.out_of_date > 0)
    s.notes += "out of date: an input, the program or the factor changed since the year's last run\n";
  return s;
}

}  // namespace runyears

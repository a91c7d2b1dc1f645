#include "summary.h"

#include <algorithm>
#include <cstdio>

#include "engine.h"
#include "record.h"
#include "records/printable.h"

namespace runyears {

std::string job_name(const Job& job) { return job.program.name + " " + job.year.year; }

namespace {

struct Line {
  const Job* job;
  std::optional<YearRecord> record;
  std::string status;
};

}  // namespace

Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, const RunFacts& facts) {
  std::vector<const Job*> order;
  for (const Job& j : jobs) order.push_back(&j);
  std::stable_sort(order.begin(), order.end(),
                   [](const Job* a, const Job* b) { return a->year.year < b->year.year; });

  Summary s;
  std::string failures, changes;
  std::vector<Line> lines;
  for (const Job* j : order) {
    const std::string dir = workdir(j->program);
    Line l{j, read_record((tree / dir / status_file(j->year.year)).string()), ""};
    const bool fresh = l.record && l.record->finished_ns >= facts.started_ns;
    const bool behind = facts.out_of_date && facts.out_of_date->count(job_name(*j)) > 0;
    const auto failure = facts.failures.find(job_name(*j));
    if (failure != facts.failures.end() && !fresh) {
      l.status = "FAILED";
      l.record.reset();
      ++s.failed;
      failures += "  " + j->year.year + " " + j->program.name + ": " + records::printable(failure->second) +
                  "\n      (console in " + dir + "/" + log_file(j->year.year) + ")\n";
    } else if (!l.record || (!fresh && behind && facts.engine_ran)) {
      l.status = "not run";
      ++s.not_run;
    } else if (!l.record->ok) {
      l.status = "FAILED";
      ++s.failed;
      failures += "  " + j->year.year + " " + j->program.name + ": " + records::printable(l.record->stop) +
                  "\n      (console in " + dir + "/" + log_file(j->year.year) + ")\n";
    } else if (fresh) {
      l.status = "ok";
      ++s.ran;
    } else if (const std::string change = changed_outputs(*l.record, tree / dir); !change.empty()) {
      l.status = "changed since its run";
      ++s.changed;
      changes += "  " + j->year.year + " " + j->program.name + ": " + records::printable(change) + "\n";
    } else if (behind) {
      l.status = "out of date";
      ++s.out_of_date;
    } else {
      l.status = "unchanged";
      ++s.unchanged;
    }
    lines.push_back(std::move(l));
  }

  int width = 9;
  for (const Line& l : lines) width = std::max(width, int(l.status.size()));
  char line[512];
  std::snprintf(line, sizeof line, "%-4s  %-11s  %-*s  %7s  %8s  %12s  %12s  %12s\n", "year", "program", width,
                "status", "seconds", "warnings", "pumping", "recharge", "acres");
  s.text += line;
  for (const Line& l : lines) {
    const Job* j = l.job;
    const std::optional<YearRecord>& r = l.record;
    if (r) {
      const bool totals = r->ok;
      std::snprintf(line, sizeof line, "%-4s  %-11s  %-*s  %7.2f  %8d  %12s  %12s  %12s\n", j->year.year.c_str(),
                    j->program.name.c_str(), width, l.status.c_str(), r->seconds, r->warnings,
                    totals ? r->totals.pumping.c_str() : "-", totals ? r->totals.recharge.c_str() : "-",
                    totals ? r->totals.acres.c_str() : "-");
    } else {
      std::snprintf(line, sizeof line, "%-4s  %-11s  %-*s  %7s  %8s  %12s  %12s  %12s\n", j->year.year.c_str(),
                    j->program.name.c_str(), width, l.status.c_str(), "-", "-", "-", "-", "-");
    }
    s.text += line;
  }
  if (!failures.empty()) s.text += "failed:\n" + failures;
  if (!changes.empty()) s.text += "changed since their run (run them again):\n" + changes;
  if (s.not_run > 0) {
    if (facts.signal != 0)
      s.text += "not run: runyears was stopped by " + signal_name(facts.signal) + " before these years ran to their end\n";
    else if (facts.engine_ran)
      s.text += "not run: the engine stopped before these years ran (see its messages above)\n";
    else
      s.text += "not run: no run of these years has left its record\n";
  }
  if (s.out_of_date > 0)
    s.text += "out of date: an input, the program or the factor changed since the year's last run\n";
  return s;
}

}  // namespace runyears

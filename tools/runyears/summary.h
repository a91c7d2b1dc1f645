// The closing table of a run: one line for each program-year with its status,
// seconds, console warnings, exceptions-listing lines and main totals; then
// the failed years with the first line of their stop message.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "buildfile.h"

namespace runyears {

enum class TableStyle { text, csv };

struct Summary {
  std::string table;  // the table: aligned columns, or comma-separated values with a header line
  std::string notes;  // the failed years, the years changed or not run, for the console
  int ran = 0, unchanged = 0, failed = 0, not_run = 0, out_of_date = 0, changed = 0;
  // The program-years ("wellfluxv12 2010") shown as ok or unchanged.
  std::set<std::string> good;
};

// What is known of this run besides the records the jobs left.
struct RunFacts {
  int64_t started_ns = 0;  // a record finished before belongs to an earlier run
  bool engine_ran = false;
  // Program-years ("wellfluxv12 2010") the engine would still run; nothing
  // when it could not be asked.
  std::optional<std::set<std::string>> out_of_date;
  // Years whose job could not leave a record, with the reason.
  std::map<std::string, std::string> failures;
  int signal = 0;  // the signal that stopped the run, 0 when none
  // Compare each earlier year's outputs with its record (--table; a run has
  // done so before the engine started).
  bool check_outputs = false;
};

// From the records the jobs left in the tree. A year is "ok" when it ran now,
// "unchanged" when its record is older and it is up to date, "out of date"
// (--table) or "not run" when the engine would still run it, and "changed
// since its run" when an output differs from what its run left.
Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, const RunFacts& facts,
                  TableStyle style = TableStyle::text);

// "wellfluxv12 2010": the name of a job in the engine's messages and in the
// facts.
std::string job_name(const Job& job);

// Writes the budgets of the good years (header, then each program-year's
// lines in the order of the table) to `path`; false when it cannot be
// written. A year that failed or did not run has no budget in it, whatever an
// earlier run left.
bool write_period_budget(const std::vector<Job>& jobs, const std::set<std::string>& good,
                         const std::filesystem::path& tree, const std::filesystem::path& path);

}  // namespace runyears

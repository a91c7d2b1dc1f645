// The closing table of a run: one line for each program-year with its status,
// seconds, console warnings, exceptions-listing lines and main totals; then
// the failed years with the first line of their stop message.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "buildfile.h"

namespace runyears {

enum class TableStyle { text, csv };

struct Summary {
  std::string table;  // the table: aligned columns, or comma-separated values with a header line
  std::string notes;  // the failed years and the years not run, for the console
  int ran = 0, unchanged = 0, failed = 0, not_run = 0;
};

// From the records the jobs left in the tree; a record finished before
// started_ns belongs to an earlier run (the year was up to date). engine_ran
// tells whether the engine ran this time, for the note on years never run.
Summary summarize(const std::vector<Job>& jobs, const std::filesystem::path& tree, int64_t started_ns,
                  bool engine_ran, TableStyle style = TableStyle::text);

// Writes the budgets of the years (header, then each program-year's lines in
// the order of the table) to `path`; false when it cannot be written.
bool write_period_budget(const std::vector<Job>& jobs, const std::filesystem::path& tree,
                         const std::filesystem::path& path);

}  // namespace runyears

// The record that a job leaves of one program-year beside its console log:
// how the run ended, how long it took, its warnings and its main totals.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "totals.h"

namespace runyears {

struct YearRecord {
  bool ok = false;
  std::string ended;  // "exit status 2", "signal 9", ...
  double seconds = 0;
  int warnings = 0;     // console lines that warn
  int exceptions = -1;  // lines of the exceptions listing; -1 when not known
  Totals totals;
  // The year's budget (arraytool budget): acre-feet lost off the grid, and
  // the largest percent discrepancy of its tables ("-" when not made).
  std::string lost = "-", discrepancy = "-";
  int64_t finished_ns = 0;  // wall clock, nanoseconds since the epoch
  std::string stop;         // first line of the stop message of a failed run
};

std::string record_text(const YearRecord& r);
// The record in a file; nothing when the file is absent or not a record.
std::optional<YearRecord> read_record(const std::string& path);

// Wall clock in nanoseconds since the epoch.
int64_t now_ns();

}  // namespace runyears

// The record that a job leaves of one program-year beside its console log:
// how the run ended, how long it took, its warnings and its main totals.
#pragma once
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "runs/totals.h"

namespace runyears {

// What a year's run left in one of its outputs: its size and a checksum of
// its bytes, so that a file emptied or edited afterwards is told from it.
struct OutputSum {
  std::string path;  // below the working folder ("ks/2010.05.pmp")
  std::uintmax_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const OutputSum&) const = default;
};

// The sum of a file as it is now; nothing when it cannot be read.
std::optional<OutputSum> sum_of(const std::filesystem::path& dir, const std::string& rel);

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
  std::vector<OutputSum> outputs;  // of a good run: every output as the run left it
};

// How the outputs of a good run differ from the record ("ks/2010.07.pmp is 0
// bytes, was 376530"); "" when they are as the run left them.
std::string changed_outputs(const YearRecord& r, const std::filesystem::path& dir);

std::string record_text(const YearRecord& r);
// The record in a file; nothing when the file is absent or not a record.
std::optional<YearRecord> read_record(const std::string& path);

// Wall clock in nanoseconds since the epoch.
int64_t now_ns();

}  // namespace runyears

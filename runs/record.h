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

// The sum of a file as it is now; nothing when it is missing, is no regular
// file or cannot be read (`why`, when given, then says which).
std::optional<OutputSum> sum_of(const std::filesystem::path& dir, const std::string& rel, std::string* why = nullptr);

struct YearRecord {
  bool ok = false;
  // A good year's record as its job leaves it is not yet checked ("status
  // ran"): runyears checks it ("status ok") once the engine has ended and the
  // year's outputs are still those the job found.
  bool checked = false;
  std::string ended;  // "exit status 2", "signal 9", ...
  double seconds = 0;
  int warnings = 0;     // console lines that warn
  int exceptions = -1;  // lines of the exceptions listing; -1 when not known
  Totals totals;
  // The year's budget (arraytool budget): acre-feet lost off the grid, and
  // the largest percent discrepancy of its tables ("-" when not made).
  std::string lost = "-", discrepancy = "-";
  // Acre-feet on the grid that the arrays do not hold as the model reads them
  // (monthly factors, rounding to the written digits, fields written as
  // asterisks); "-" when not made.
  std::string unwritten = "-";
  int64_t finished_ns = 0;  // wall clock, nanoseconds since the epoch
  std::string stop;         // first line of the stop message of a failed run
  std::vector<OutputSum> outputs;  // of a good run: every output as the run left it
};

// How the outputs of a good run differ from the record ("ks/2010.07.pmp is 0
// bytes, was 376530"); "" when they are as the run left them. A size that
// differs tells without reading the file; a file that is no longer a regular
// file (a pipe, a link to a device) is named as such and never read.
std::string changed_outputs(const YearRecord& r, const std::filesystem::path& dir);

std::string record_text(const YearRecord& r);
// The record in a file; nothing when the file is absent or not a record
// (`why`, when given, then says what is wrong with a file that is there).
// No record is larger than record_most.
inline constexpr std::uint64_t record_most = std::uint64_t(1) << 16;
// A record whose year took this many seconds or more (some thirty years) is
// damaged, and is read as no record.
inline constexpr double seconds_most = 1e9;
std::optional<YearRecord> read_record(const std::string& path, std::string* why = nullptr);
// The record in a text, as read_record reads it from a file.
std::optional<YearRecord> parse_record(const std::string& text);

// Wall clock in nanoseconds since the epoch.
int64_t now_ns();

}  // namespace runyears

// What a working folder tells of one year's run of an allocator edition or of
// flumerv3: the program, the year and factor, when it ran and how it ended,
// the console's warnings and the exceptions listing summed up by reason.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runs/record.h"

namespace arraytool {

struct ListingReason {
  std::string reason;               // "well off the grid (pumping)"
  std::vector<std::string> lines;   // the listing's lines of that reason, in file order
};

struct RunFacts {
  std::string workdir;
  std::string year;          // four digits
  std::string program;       // "wellfluxv12", ..., "flumerv3"; "" when the folder holds no run of the year
  std::string factor;        // the Almena factor as the console gives it, or ""
  std::string ran_at;        // "2026-12-14 16:20 UTC", from the check file, or ""
  bool ended_normally = false;
  std::string status;        // one line: how the run ended
  std::string console;       // the console log read, or ""
  std::string console_trouble;  // why the console log there could not be read (too large, ...), or ""
  std::vector<std::string> warnings;  // the console lines that warn
  std::string listing;       // the exceptions listing read, or ""
  std::string listing_trouble;  // why the listing there could not be read, or ""
  std::vector<ListingReason> reasons;  // the listing summed up, in order of first appearance
};

// The years of which the folder holds a run, in order.
std::vector<std::string> run_years(const std::string& workdir);

// The facts of the run of `year` (the latest year of the folder when empty) in
// workdir. The console is `console` when given, else log/YEAR.log or
// console.log of the folder when there; the status comes from log/YEAR.status
// when that record is there (`record`: the record as the caller read it, the
// period page's). Throws std::runtime_error when the folder holds no run of
// that year.
RunFacts run_facts(const std::string& workdir, const std::string& year, const std::string& console = "",
                   const std::optional<runyears::YearRecord>* record = nullptr);

// The reason of one line of an exceptions listing, or "" for a line that
// lists no dropped record (headers, sums, the reassignment table).
std::string listing_reason(const std::string& line);

// A figure of a record or of a table of years as a number; nothing where the
// field is empty, a dash, or not wholly a number (asterisks, a mark).
std::optional<double> figure_value(const std::string& text);

}  // namespace arraytool

/*
 * Gathers what one year's run left in its working folder and sums it up for a page. run_facts
 * drives the rest: it settles the year, finds that year's check file in ks, and draws from its
 * text the program and whether the run ended. The console log then gives the factor and the
 * warnings, and the exceptions listing is grouped by reason through listing_reason. A status
 * record, where there is one, comes after the check file and overrides its verdict. A missing
 * check file throws, while a log or listing that cannot be read leaves empty text and a line of
 * trouble.
 */
#include "report/runfacts.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <sys/stat.h>

#include "grid/arrayfile.h"
#include "runs/record.h"
#include "runs/totals.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// Looks at the characters only and converts nothing: -3.5E+02 passes, and so does 1-2, while a
// lone dash fails for want of a digit.
bool is_number(const std::string& t) {
  return !t.empty() && t.find_first_not_of("0123456789+-.Ee") == std::string::npos &&
         t.find_first_of("0123456789") != std::string::npos;
}

bool has_file(const fs::path& p) {
  // With an error code the query does not throw on a file system error; the file then counts as
  // not there.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The console logs and listings a page reads: larger ones are said, not read.
constexpr std::size_t most_text_bytes = std::size_t(256) << 20;

// The text of a regular file, read in bounded pieces; "" when there is none,
// and then `trouble` says why when the file is there but cannot be read or
// is too large.
std::string text_of(const fs::path& p, std::string* trouble = nullptr) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return "";
  if (!has_file(p)) {
    if (trouble) *trouble = p.string() + ": not a regular file";
    return "";
  }
  try {
    const grid::FileBytes bytes(p.string(), most_text_bytes);
    return std::string(bytes.view());
  } catch (const grid::ArrayFileError& e) {
    if (trouble) *trouble = e.what();
    return "";
  }
}

std::string utc_time(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  // gmtime_r fills the caller's tm instead of a shared static one, so pages made at the same time
  // do not overwrite each other's times.
  gmtime_r(&t, &tm);
  char s[40];
  std::strftime(s, sizeof s, "%Y-%m-%d %H:%M UTC", &tm);
  return s;
}

std::string modified_at(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "";
  return utc_time(st.st_mtime);
}

// The check file of the year and the program family it belongs to.
struct CheckFile {
  fs::path path;
  // Set for a flumer_check file; it decides both the program's name and which closing line
  // check_complete looks for.
  bool surfacewater = false;
};

// The allocator's check file is tried first and wins when the folder holds both for the year.
std::optional<CheckFile> check_file_of(const fs::path& ks, const std::string& year) {
  if (has_file(ks / ("check" + year + ".out"))) return CheckFile{ks / ("check" + year + ".out"), false};
  if (has_file(ks / ("flumer_check" + year + ".out"))) return CheckFile{ks / ("flumer_check" + year + ".out"), true};
  return std::nullopt;
}

// The allocator edition by what its files hold: edition 10 writes the year's
// totals in its check file instead of the month table; edition 11 writes its
// arrays one grid row per line.
std::string allocator_edition(const fs::path& ks, const std::string& year, const std::string& check) {
  if (check.find("sum(pump)") == std::string::npos) return "wellfluxv10";
  try {
    const grid::ArrayFile a = grid::read_array_file((ks / (year + ".05.pmp")).string());
    return a.layout == grid::ArrayFileLayout::ValuePerLine ? "wellfluxv12" : "wellfluxv11";
  } catch (const grid::ArrayFileError&) {
    // An array file that cannot be read settles nothing about its layout, so this name is then a
    // default and not a finding.
    return "wellfluxv12";
  }
}

// The closing line of the check file, written last by a run that ended normally.
bool check_complete(const std::string& check, bool surfacewater) {
  if (surfacewater) return check.find("Annual sum") != std::string::npos;
  return check.find("sum(m&i)") != std::string::npos || check.find("m&i pumping") != std::string::npos;
}

std::string factor_of(const std::string& console) {
  const std::string key = "almena factor=";
  const std::size_t at = console.find(key);
  if (at == std::string::npos) return "";
  // Takes the first word after the key on the same line. On a last line without a newline the
  // count is merely very large, and substr stops at the end of the text.
  const std::vector<std::string> w = words_of(console.substr(at + key.size(), console.find('\n', at) - at - key.size()));
  return w.empty() ? "" : w[0];
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    // Logs with CRLF line ends would otherwise keep the return character in the warnings and in
    // the listing's lines.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

}  // namespace

// The tests run from the most telling text to the mere shape of a line, and the first that fits
// wins. Lines without a telling phrase are told apart by their last word and their number of
// words, so a change in a program's listing format must be followed here.
std::string listing_reason(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  if (w.empty()) return "";
  const std::string& last = w.back();
  if (line.find("condition 1") != std::string::npos) return "tract in a column outside the model grid";
  if (line.find("condition 2") != std::string::npos) return "tract in a row outside the model grid";
  if (line.find("condition 3") != std::string::npos) return "tract on an inactive cell";
  if (const std::size_t at = line.find("tract not placed:"); at != std::string::npos) {
    // 17 is the length of the phrase with its colon; what follows, trimmed of blanks, is the
    // program's own reason and becomes part of the group's name.
    std::string why = line.substr(at + 17);
    why.erase(0, why.find_first_not_of(' '));
    while (!why.empty() && why.back() == ' ') why.pop_back();
    return "tract not placed: " + why;
  }
  if (last == "pumping" && w.size() == 4)
    return w[2].find('.') != std::string::npos ? "well on an inactive cell (its pumping, return flow and acres are lost)"
                                               : "well off the grid (its pumping, return flow and acres are lost)";
  if (line.find("return flow") != std::string::npos) return "tract off the grid (its return flow and acres are lost)";
  if (last == "I" && w.size() == 7) return "tract on an inactive cell (its return flow and acres are lost)";
  if (last == "miloc")
    return w.size() == 4 ? "m&i well on an inactive cell" : "m&i well off the grid";
  // The weakest test, and so the last: nine words, all of them numeric.
  if (w.size() == 9 && std::all_of(w.begin(), w.end(), is_number))
    return "pumping of a group without authorized acres (put back at its well)";
  return "";
}

std::vector<std::string> run_years(const std::string& workdir) {
  std::vector<std::string> years;
  std::error_code ec;
  // A missing ks folder sets ec, which ends the loop before it starts and gives an empty list
  // instead of an exception.
  for (fs::directory_iterator it(fs::path(workdir) / "ks", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    for (const std::string prefix : {"check", "flumer_check"})
      if (n.size() == prefix.size() + 8 && n.starts_with(prefix) && n.ends_with(".out")) {
        const std::string y = n.substr(prefix.size(), 4);
        if (std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; })) years.push_back(y);
      }
  }
  // unique drops only equal neighbours, so the sort must come first; a year with both kinds of
  // check file then appears once. Sorting as text is right because each year has four digits.
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());
  return years;
}

RunFacts run_facts(const std::string& workdir, const std::string& year_asked, const std::string& console,
                   const std::optional<runyears::YearRecord>* given_record) {
  RunFacts f;
  f.workdir = workdir;
  const fs::path dir(workdir), ks = dir / "ks";
  f.year = year_asked;
  if (f.year.empty()) {
    const std::vector<std::string> years = run_years(workdir);
    if (years.empty()) throw std::runtime_error(workdir + ": no run here (no check file in " + ks.string() + ")");
    f.year = years.back();
  }
  const std::optional<CheckFile> check = check_file_of(ks, f.year);
  if (!check)
    throw std::runtime_error(workdir + ": no run of " + f.year + " here (no check file of " + f.year + " in " +
                             ks.string() + ")");
  const std::string check_text = text_of(check->path);
  f.program = check->surfacewater ? "flumerv3" : allocator_edition(ks, f.year, check_text);
  f.ran_at = modified_at(check->path);

  fs::path log = console;
  // console.log is taken without a look whether it is there; text_of turns a missing file into
  // empty text with no trouble noted.
  if (log.empty()) log = has_file(dir / ("log/" + f.year + ".log")) ? dir / ("log/" + f.year + ".log") : dir / "console.log";
  f.console = text_of(log, &f.console_trouble);
  f.factor = factor_of(f.console);
  for (const std::string& l : lines_of(f.console))
    if (runyears::is_warning(l)) f.warnings.push_back(l);

  f.ended_normally = check_complete(check_text, check->surfacewater);
  f.status = f.ended_normally ? "ended normally" : "stopped before the end: the check file " +
                                                       check->path.filename().string() + " is not complete";
  // A null pointer means that the record is still to be read from the folder. A pointer to an
  // empty optional means that the caller looked and found none, and the file is not tried again.
  const std::optional<runyears::YearRecord> record =
      given_record ? *given_record : runyears::read_record((dir / ("log/" + f.year + ".status")).string());
  // The record outranks the check file: a run whose check file looks complete is still shown as
  // failed when its record says so.
  if (record) {
    f.ended_normally = record->ok;
    f.status = !record->ok       ? "failed (" + record->ended + "): " + record->stop
               : record->checked ? "ended normally"
                                 : "ended normally; runyears was stopped before it checked the outputs";
    // Nanoseconds cut to whole seconds; a record without a finish time leaves the check file's
    // modification time in place.
    if (record->finished_ns > 0) f.ran_at = utc_time(record->finished_ns / 1000000000);
  }

  f.listing = text_of(ks / ("output" + f.year + ".dat"), &f.listing_trouble);
  // Holds positions and not pointers, because f.reasons may move its elements as it grows.
  std::unordered_map<std::string, std::size_t> place;  // reason -> its place in f.reasons
  for (const std::string& l : lines_of(f.listing)) {
    std::string why = listing_reason(l);
    if (why.empty()) continue;
    // The size is taken before the push, so it is the position the new reason gets. Lines with
    // reasons A, B, A give A at 0 with two lines and B at 1 with one. The map copies its key,
    // which leaves why free to be moved from below.
    const auto [it, added] = place.try_emplace(why, f.reasons.size());
    if (added) f.reasons.push_back(ListingReason{std::move(why), {}});
    f.reasons[it->second].lines.push_back(l);
  }
  return f;
}

std::optional<double> figure_value(const std::string& text) {
  if (text.empty() || text == "-" || text.find('*') != std::string::npos) return std::nullopt;
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    // stod stops at the first character it cannot use, so 12x would read as 12; the count used, 2
    // of 3, shows the rest and the text is refused.
    return used == text.size() ? std::optional<double>(v) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace arraytool

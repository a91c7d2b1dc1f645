/*
 * Stores the outcome of one program-year as plain text, one "key value" pair a line, and reads it
 * back. record_text and read_record share the key names, so a key changed in one must be changed
 * in the other. The reader takes lines in any order and skips unknown keys.
 */
#include "record.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace runyears {

// Uses the system clock because the value is stored in a record and compared later with the start
// time of another run.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each value must stay on one line, since the reader splits the text at line ends.
std::string record_text(const YearRecord& r) {
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.2f", r.seconds);
  std::ostringstream t;
  t << "status " << (r.ok ? "ok" : "failed") << "\n"
    << "ended " << r.ended << "\n"
    << "seconds " << secs << "\n"
    << "warnings " << r.warnings << "\n"
    << "exceptions " << r.exceptions << "\n"
    << "pumping " << r.totals.pumping << "\n"
    << "recharge " << r.totals.recharge << "\n"
    << "acres " << r.totals.acres << "\n"
    << "lost " << r.lost << "\n"
    << "discrepancy " << r.discrepancy << "\n"
    << "finished " << r.finished_ns << "\n"
    << "stop " << r.stop << "\n";
  return t.str();
}

std::optional<YearRecord> read_record(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  YearRecord r;
  bool status = false;
  std::string line;
  try {
    while (std::getline(in, line)) {
      size_t sp = line.find(' ');
      // Only the first space separates, so "ended exit status 2" gives the key "ended" and the
      // value "exit status 2". A line without a space is all key with an empty value.
      std::string key = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (key == "status") {
        status = true;
        r.ok = value == "ok";
      } else if (key == "ended") {
        r.ended = value;
      } else if (key == "seconds") {
        r.seconds = std::stod(value);
      } else if (key == "warnings") {
        r.warnings = std::stoi(value);
      } else if (key == "exceptions") {
        r.exceptions = std::stoi(value);
      } else if (key == "pumping") {
        r.totals.pumping = value;
      } else if (key == "recharge") {
        r.totals.recharge = value;
      } else if (key == "acres") {
        r.totals.acres = value;
      } else if (key == "lost") {
        r.lost = value;
      } else if (key == "discrepancy") {
        r.discrepancy = value;
      } else if (key == "finished") {
        r.finished_ns = std::stoll(value);
      } else if (key == "stop") {
        r.stop = value;
      }
    }
  } catch (const std::exception&) {
    // std::stod, std::stoi and std::stoll throw on text that is no number or is out of range; one
    // such value rejects the whole record.
    return std::nullopt;
  }
  // The status line is what marks a file as a record; other missing keys just keep their defaults.
  if (!status) return std::nullopt;
  return r;
}

}  // namespace runyears

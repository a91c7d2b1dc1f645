// Shared by the rgen fuzz targets: a scratch directory to work in, the fuzz
// bytes as a file there, and the check that a fatal message is one of rgen's.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "messages.h"

namespace rgenfuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Makes a scratch directory and works in it for the rest of the process.
inline void enter_scratch() {
  char dir[] = "/tmp/rgen-fuzz-XXXXXX";
  check(::mkdtemp(dir) != nullptr);
  check(::chdir(dir) == 0);
}

inline void put(const char* name, std::string_view bytes) {
  std::FILE* f = std::fopen(name, "wb");
  check(f != nullptr);
  if (!bytes.empty()) check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  check(std::fclose(f) == 0);
}

// Every fatal message a run can end with, as its first text part.
inline bool known(const rgen::fatal& f) {
  static const char* const texts[] = {
      "Usage: rgen <parameter file>", "Error opening parameter file", "Invalid command ",
      "Unknown parameter ", "Invalid FILE directory", "Invalid FILE recharge extension",
      "Invalid FILE area/rate extension", "Unknown FILE option ", "Invalid TRANSIENT start year",
      "Invalid TRANSIENT end year", "Invalid TRANSIENT period", "Invalid IBOUND file name ",
      "Specify AREAs before RETURNs", "Too many AREAs", "Invalid AREA name ", "Invalid AREA file ",
      "Invalid AREA X coordinate", "Invalid AREA Y coordinate", "Invalid AREA acres",
      "Invalid RETURNs file ", "No FILE specified", "No AREAs specified", "No RETURNs specified",
      "Error opening file", "Error reading file", "Error reading file header", "Cannot open file",
      "Cannot read file", "Invalid time label", "Invalid data label", "Data label out of order ",
      "Invalid year-mo in file", "Invalid data in file", "Invalid year-month",
  };
  const std::string& m = f.message;
  if (m.empty() || m[0] != ' ' || m.back() != '\n') return false;
  for (const char* t : texts) {
    std::string_view text(t);
    // A message that is only its text loses the trailing blank of the text.
    while (!text.empty() && text.back() == ' ' && m.size() < text.size() + 2) text.remove_suffix(1);
    if (std::string_view(m).substr(1, text.size()) == text) return true;
  }
  return false;
}

}  // namespace rgenfuzz

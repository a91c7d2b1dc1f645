// Two files or two run folders compared, files paired by name: arrays cell by
// cell, other files line by line.
#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "pictures/pictures.h"

namespace arraytool {

// What may count as equal besides identical bytes.
struct Leeway {
  double tolerance = -1;      // cells differing by at most this much (below 0: none)
  std::string tolerance_text;  // as given on the command line
  bool values = false;         // the same values written differently
  // Values that differ by at most half a unit of the last digit written (of
  // the coarser file of the two: its decimals, or the most significant digits
  // any of its numbers has) count as the same.
  bool last_digit = false;
  bool crop = false;           // difference maps of the differing area only
  bool any() const { return tolerance >= 0 || values || last_digit; }
  // The end of the summary line: what counted as equal.
  std::string note() const {
    std::string n;
    if (values) n = "the same values written differently";
    if (last_digit) n += (n.empty() ? "" : "; ") + std::string("differences of at most half a unit of the last digit written");
    if (tolerance >= 0) n += (n.empty() ? "" : "; ") + std::string("differences of at most ") + tolerance_text;
    return n.empty() ? n : " (counted as equal: " + n + ")";
  }
};

struct CompareOptions {
  std::string a, b;
  Leeway leeway;
  bool pictures = false;  // a difference map of each differing array
  MapOptions map;         // where and how the maps are drawn
  std::string only;       // folders: only the files whose path below the folder holds this text
};

// Writes what differs to out and trouble to err; returns 0 when all is
// identical, 1 when anything differs, 2 on trouble.
int compare(const CompareOptions& o, std::ostream& out, std::ostream& err);

// The most significant digits of any number in the text (0 when none).
int significant_digits(std::string_view text);

}  // namespace arraytool

// Two files or two run folders compared, files paired by name: arrays cell by
// cell, other files line by line.
#pragma once
#include <ostream>
#include <string>

#include "pictures.h"

namespace arraytool {

struct CompareOptions {
  std::string a, b;
  bool pictures = false;  // a difference map of each differing array
  MapOptions map;         // where and how the maps are drawn
  std::string only;       // folders: only the files whose path below the folder holds this text
};

// Writes what differs to out and trouble to err; returns 0 when all is
// identical, 1 when anything differs, 2 on trouble.
int compare(const CompareOptions& o, std::ostream& out, std::ostream& err);

}  // namespace arraytool

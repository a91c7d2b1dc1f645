// What an array file is, told by its name: the kind of values, the year and
// the month, the unit; and the order in which a run folder's arrays are shown.
#pragma once
#include <optional>
#include <string>

namespace arraytool {

struct ArrayKind {
  std::string ext;     // grouping key of the kind: "pmp", "agw", "pumpgrid", or the extension of other arrays
  std::string what;    // "groundwater pumping"
  std::string unit;    // "acre-feet", "acres", or "" when not known
  int year = 0;        // 0 when the name holds none
  int month = 0;       // 1..12 for a monthly array, 0 for an annual one
  bool plot = false;   // a plot file
  bool known = false;  // a name that one of the programs gives; false for names only shaped like one
  int order = 0;       // place of the kind among the arrays of a year

  // "May 2010 groundwater pumping", "2010 irrigated acres (groundwater)".
  std::string title() const;
  // The name of the year's total of a monthly kind: "2010.*.pmp".
  std::string year_total_name() const;
};

// The kind of a file by its name (without its directory); nothing for names
// that no array file has.
std::optional<ArrayKind> kind_of(const std::string& filename);

const char* month_name(int month);

// One of the extensions of the model arrays: pmp, rcg, agw, mi, rcs, asw.
bool is_model_array_extension(const std::string& ext);

}  // namespace arraytool

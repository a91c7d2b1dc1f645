// A year's main totals, read from the check file its program wrote, and the
// warnings of its console.
#pragma once
#include <string>

#include "runs/programs.h"

namespace runyears {

// Each total as text with two decimals; "-" where the check file gives none
// (flumerv3 has no pumping) or cannot be read, "*" where a field overflowed.
struct Totals {
  std::string pumping = "-";
  std::string recharge = "-";
  std::string acres = "-";
};

// From the text of a check file: for the allocators the six months' pumping and
// recharge sums added up (or the year's totals that wellfluxv10 writes) and the
// acreage total; for flumerv3 the annual recharge sum and the acreage total.
Totals read_totals(Kind kind, const std::string& check_text);

// A console line that warns: "WARNING: ...", "... outside dimension limits."
// or the note on floating-point exceptions.
bool is_warning(const std::string& line);

// The number of console lines that warn: "WARNING: ...", "... outside dimension
// limits." and the note on floating-point exceptions.
int count_warnings(const std::string& console);

}  // namespace runyears

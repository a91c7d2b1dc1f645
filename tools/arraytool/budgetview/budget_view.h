// The budget of a run as a section of its page, and the figures of it that
// the period's table shows.
#pragma once
#include <string>
#include <vector>

namespace arraytool {

struct BudgetLoss {
  std::string quantity, unit;
  double lost = 0;
};

struct BudgetView {
  bool available = false;
  std::string html;              // the section's content
  std::vector<BudgetLoss> losses;  // one per quantity
  std::string discrepancy;       // "closes" or what does not
};

// The budget of the year's run in workdir; when none can be made, the
// section says why.
BudgetView budget_view(const std::string& workdir, const std::string& program, const std::string& year);

}  // namespace arraytool

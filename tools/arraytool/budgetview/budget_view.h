// The budget of a run as a section of its page, and the figures of it that
// the period's table shows.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "budget/budget.h"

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
  std::optional<BudgetResult> result;  // the budget itself, when made
};

// The budget of the year's run in workdir (factor: the Almena factor, "" to
// take it from the console log; zones: a zone file, "" for the counties);
// when none can be made, the section says why.
BudgetView budget_view(const std::string& workdir, const std::string& program, const std::string& year,
                       const std::string& factor = "", const std::string& zones = "");
// The same for the run of an rgen parameter file.
BudgetView rgen_budget_view(const std::string& parfile, const std::string& zones = "");

}  // namespace arraytool

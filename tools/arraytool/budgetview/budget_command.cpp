// The command line of `arraytool budget`.
#include "budget/budget.h"
#include "commands.h"
#include "options.h"

namespace arraytool {

int budget_command(const Args& args, std::ostream& out, std::ostream& err) {
  BudgetOptions o;
  bool csv = false, folder_given = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--csv") {
      csv = true;
    } else if (a.starts_with("--")) {  // --flag value or --flag=value
      const auto [flag, value] =
          take_valued_option(args, k, "budget", {"--rgen", "--program", "--year", "--factor", "--zones"});
      std::string& to = flag == "--rgen"      ? o.rgen_parfile
                        : flag == "--program" ? o.program
                        : flag == "--year"    ? o.year
                        : flag == "--factor"  ? o.factor
                                              : o.zones;
      to = value;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"budget: unknown option " + a};
    } else if (folder_given) {
      throw UsageError{"budget: one working folder only"};
    } else {
      o.workdir = a;
      folder_given = true;
    }
  }
  try {
    const BudgetResult r = budget(o);
    if (csv) {
      // The table holds budget lines only: the verdict and the check of the
      // files go beside it, where the status goes.
      write_budget_csv(r, out);
      const std::string files = file_check(r);
      if (!files.empty()) err << "arraytool budget: " << files << '\n';
      err << "arraytool budget: " << r.verdict() << '\n';
    } else {
      write_budget_text(r, out);
    }
    return r.status();
  } catch (const BudgetError& e) {
    err << "arraytool budget: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace arraytool

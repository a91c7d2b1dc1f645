// The plot files, the monthly pumping and recharge arrays for May to October, the
// acreage array, and their lines in the check file.
#include <string>

#include "allocator/run.h"
#include "grid/outputs.h"
#include "records/format.h"

namespace allocator {

namespace {

// Two digits per month with no separators, so month m starts at offset 2m - 2: month 5 starts at 8
// and gives "05".
const std::string monthno = "010203040506070809101112";

void write_plot_file(Run& run, const std::string& name, const grid::RealArray& values) {
  records::OutputFile out(run.folders, name, run.ed.conv);
  grid::write_plot_lines(out, values, run.ibound);
  out.close();
}

// One month's array of an annual cell array, under `name` in the output directory;
// returns the month's total.
float write_month(Run& run, const std::string& name, const grid::RealArray& annual, int month) {
  static const records::Format f61("(f6.1)");
  run.check->list({name});
  records::OutputFile out(run.folders, name, run.ed.conv);
  // The annual array goes in whole each month; the county flags and the monthly county factors go
  // with it to make that month's share.
  const float total =
      grid::write_monthly_array(out, annual, run.icty, run.cntyfac, month, run.work, run.ed.array_layout, f61);
  out.close();
  return total;
}

// Called after both arrays of the month are written, since their totals are known only then. In
// either layout write_month has already listed the two file names, so those lines stand above this
// one in the check file.
void check_month_line(Run& run, int month, const std::string& pumpfile,
                      const std::string& gwrechfile, float sumpump, float sumrech) {
  static const records::Format line("(i6,2(1x,a11),2f10.2)");
  if (run.ed.check_layout == CheckLayout::MonthlyTable)
    run.check->formatted(line, {month, pumpfile, gwrechfile, sumpump, sumrech});
  else
    run.check->list({month, sumpump, sumrech});
}

}  // namespace

// Reads the cell arrays as they stand, so it has to follow the reassignment, which puts volumes
// back at wells.
void write_plot_files(Run& run) {
  run.console.list({"..writing plot files"});
  write_plot_file(run, "pumpgrid" + run.year + ".dat", run.pump);
  write_plot_file(run, "gwretgrid" + run.year + ".dat", run.gwret);
  write_plot_file(run, "acresgrid" + run.year + ".dat", run.acres);
}

// Needs the check file that pumping_pass opens, and has to run before mi_pass, which adds the
// closing lines to that file.
void write_monthly_grids(Run& run) {
  static const records::Format text("(a)");
  static const records::Format f71("(f7.1)");
  run.console.list({run.ed.arrays_progress});
  if (run.ed.check_layout == CheckLayout::MonthlyTable)
    run.check->formatted(text, {" month pumpfile    gwrechfile  sum(pump) sum(rech)"});

  // Under MonthlyTable these two stay 0, because the loop adds to them only for YearTotals.
  run.pump_total = run.rech_total = 0.0f;
  for (int m = 5; m <= 10; ++m) {
    const std::string mm = monthno.substr(std::size_t(2 * m - 2), 2);
    const std::string pumpfile = run.year + "." + mm + ".pmp";
    const float sumpump = write_month(run, pumpfile, run.pump, m);
    const std::string gwrechfile = run.year + "." + mm + ".rcg";
    const float sumrech = write_month(run, gwrechfile, run.gwret, m);
    check_month_line(run, m, pumpfile, gwrechfile, sumpump, sumrech);
    if (run.ed.check_layout == CheckLayout::YearTotals) {
      // Single-precision sums taken from May to October; another order could change the last
      // digits printed.
      run.pump_total = run.pump_total + sumpump;
      run.rech_total = run.rech_total + sumrech;
    }
  }

  records::OutputFile agw(run.folders, run.year + ".agw", run.ed.conv);
  // Kept in the run and not in a local, because under MonthlyTable the acres total is printed only
  // later, in the closing table of mi_pass.
  run.acres_total = 0.0f;
  grid::write_model_array(agw, run.acres, run.ed.array_layout, f71, &run.acres_total);
  agw.close();

  // The m&i total that completes these lines is not known yet; mi_pass appends it.
  if (run.ed.check_layout == CheckLayout::YearTotals) {
    run.check->list({"pumping"});
    run.check->list({run.pump_total});
    run.check->list({"gw returns"});
    run.check->list({run.rech_total});
    run.check->list({"gw acres"});
    run.check->list({run.acres_total});
  }
}

}  // namespace allocator

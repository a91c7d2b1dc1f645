/*
 * Writes the final cell arrays to plot files, monthly recharge files and the acreage file, and
 * adds the matching tables to the check file. The plot files are filled in the background, while
 * the other outputs are written in the caller's thread. The sums returned by the monthly and
 * acreage functions are handed on to the closing lines, so those come last.
 */
#include "surfacewater/outputs.h"

#include "grid/outputs.h"
#include "records/format.h"

namespace surfacewater {
namespace {

const records::Format& fmt_a() {
  static const records::Format f("(a)");
  return f;
}
const records::Format& fmt_value() {
  static const records::Format f("(f6.1)");
  return f;
}

}  // namespace

// The fill functions hold references to swret, acres and ibound, not copies. The three arrays must
// stay alive and unchanged until the caller has closed the files.
void write_plot_files(const records::Folders& where, const std::string& year, const grid::RealArray& swret,
                      const grid::RealArray& acres, const grid::IntArray& ibound,
                      const records::Convention& conv, records::FilesBehind& files) {
  // Each plot file is filled on a thread of its own while the run goes on: the
  // arrays it reads are final.
  files.open_filled(where, "swretgrid" + year + ".dat", conv, [&swret, &ibound](records::OutputFile& f) {
    f.list({"x_ft", "y_ft", "swret", "row", "col", "node"});
    grid::write_plot_lines(f, swret, ibound);
  });
  files.open_filled(where, "swacresgrid" + year + ".dat", conv,
                    [&acres, &ibound](records::OutputFile& f) { grid::write_plot_lines(f, acres, ibound); });
}

float write_monthly_arrays(const records::Folders& where, const std::string& year, const grid::RealArray& swret,
                           const grid::IntArray& icty, const grid::MonthlyFactors& cntyfac,
                           grid::RealArray& work, records::OutputFile& check) {
  // The value field takes columns 19 to 28: 6 for the month, 1 blank and 11 for the name come
  // before it. The t19 of the annual line puts the yearly sum in the same columns.
  static const records::Format fmt_month("(i6,1x,a11,f10.2)");
  static const records::Format fmt_annual("(1x,a,t19,f10.2)");

  float sumtr = 0.0f;
  check.formatted(fmt_a(), {" month flumerfile  sum(rech)"});
  for (int m = 5; m <= 10; ++m) {
    // For year 2010 and month 5 this gives "2010.05.rcs", 11 characters, which just fill the a11
    // field of the check table.
    const std::string n = year + "." + month_digits(m) + ".rcs";
    check.list({n});
    records::OutputFile rcs(where, n, check.convention());
    const float monthsum = grid::write_monthly_array(rcs, swret, icty, cntyfac, m, work,
                                                     grid::ArrayLayout::OneValuePerLine, fmt_value());
    rcs.close();
    check.formatted(fmt_month, {m, n, monthsum});
    // Added in single precision from May to October; another order could change the last digits of
    // the printed sum.
    sumtr = sumtr + monthsum;
  }
  check.formatted(fmt_annual, {"Annual sum af:", sumtr});
  return sumtr;
}

float write_acreage_array(const records::Folders& where, const std::string& year, const grid::RealArray& acres,
                          records::OutputFile& check) {
  // Blanks stand where the monthly table has its month number, so name and sum line up with the
  // columns above.
  static const records::Format fmt_acreage("(6x,1x,a11,f10.2)");

  // An 11-character name: the year, ".asw" and three blanks, which the file name drops.
  const std::string a = records::fixed_text(year + ".asw", 11);
  records::OutputFile asw(where, a, check.convention());
  float suma = 0.0f;
  grid::write_model_array(asw, acres, grid::ArrayLayout::OneValuePerLine, fmt_value(), &suma);
  asw.close();

  check.formatted(fmt_a(), {"       aswfile   sum(acres)"});
  check.formatted(fmt_acreage, {a, suma});
  return suma;
}

void write_closing_lines(records::OutputFile& check, float sumtr, float suma,
                         const DiversionSums& sums) {
  // One value and one text use up the format, which then starts again on a new line; the five
  // pairs below therefore make five lines. The f9.2 field has room for values up to 999999.99.
  static const records::Format fmt_closing("(f9.2,1x,a)");
  check.formatted(fmt_closing,
                  {sumtr, " af: sumtr", suma, " ac suma: sum(acres)", sums.sumretout,
                   " af sumretout: sum(swret*return flow factor)", sums.sumacreageout,
                   " ac sumacreageout", sums.sumdiversion, "af sumdiversion: sum(diversion)"});
}

}  // namespace surfacewater

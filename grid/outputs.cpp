// Plot files and model array files.
#include "grid/outputs.h"

namespace grid {

void write_plot_lines(records::OutputFile& out, const RealArray& values, const IntArray& ibound) {
  // Slot 0 stays unused so that jloc indexes the array directly; the x centres depend on the
  // column alone and are computed once for all rows.
  float cx[ncol + 1];
  for (int jloc = 1; jloc <= ncol; ++jloc) cx[jloc] = centre_x(jloc);
  for (int iloc = 1; iloc <= nrow; ++iloc) {
    float cy = centre_y(iloc);
    for (int jloc = 1; jloc <= ncol; ++jloc) {
      float v = values(jloc, iloc);
      if (ibound(jloc, iloc) != 0 && v > 0.0f) out.list({cx[jloc], cy, v, iloc, jloc, node(jloc, iloc)});
    }
  }
}

namespace {
// Built on the first call and then shared by both array writers.
const records::Format& row_format() {
  static const records::Format f("(326f6.1)");
  return f;
}
}  // namespace

float write_monthly_array(records::OutputFile& out, const RealArray& annual, const IntArray& icty,
                          const MonthlyFactors& fac, int month, RealArray& work, ArrayLayout layout,
                          const records::Format& one_value_fmt) {
  const records::Format& fmt = layout == ArrayLayout::OneRowPerLine ? row_format() : one_value_fmt;
  float total = 0.0f;
  for (int iloc = 1; iloc <= nrow; ++iloc) {
    // Fills row iloc of work, which must happen before that row is written, and carries total on
    // from row to row.
    split_row(annual, icty, fac, month, iloc, work, total);
    out.formatted(fmt, std::span<const float>(work.row(iloc)));
  }
  return total;
}

void write_model_array(records::OutputFile& out, const RealArray& values, ArrayLayout layout,
                       const records::Format& one_value_fmt, float* total) {
  const records::Format& fmt = layout == ArrayLayout::OneRowPerLine ? row_format() : one_value_fmt;
  for (int iloc = 1; iloc <= nrow; ++iloc) {
    auto row = values.row(iloc);
    // Each addition rounds to 4 bytes, so the order of the values affects the total.
    if (total)
      for (float v : row) *total += v;
    out.formatted(fmt, row);
  }
}

}  // namespace grid

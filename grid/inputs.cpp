// Readers of the boundary, county, tract-coordinate and monthly-factor files.
#include "grid/inputs.h"

#include <string>

#include "records/stop.h"

namespace grid {

using records::InputFile;

namespace {
void read_rows(InputFile& f, IntArray& a) {
  for (int iloc = 1; iloc <= nrow; ++iloc) f.read_i2(a.row(iloc));
}
}  // namespace

void read_ibound(IntArray& ibound, const std::string& path, const records::Convention& conv) {
  InputFile f(path, conv);
  read_rows(f, ibound);
}

void read_county(IntArray& icty, const std::string& path, const records::Convention& conv) {
  InputFile f(path, conv);
  f.skip_record();  // header
  read_rows(f, icty);
}

// ---- tract coordinates ----------------------------------------------------------

TractTable::TractTable()
    : x_(std::size_t(ntwn) * nrng * nsec * ntract, 0.0f), y_(x_.size(), 0.0f) {}

int TractTable::index(int twnshp, int range, int sect, int tract) {
  if (twnshp < 1 || twnshp > ntwn || range < 1 || range > nrng || sect < 1 || sect > nsec ||
      tract < 1 || tract > ntract)
    return -1;
  return (twnshp - 1) + ntwn * ((range - 1) + nrng * ((sect - 1) + nsec * (tract - 1)));
}

void TractTable::read(const std::string& path, const records::Convention& conv) {
  InputFile f(path, conv);
  std::int32_t twnshp = 0, range = 0, sect = 0, tract = 0;
  float x = 0.0f, y = 0.0f;
  while (f.next_record({twnshp, range, sect, tract, x, y})) {
    int k = index(twnshp, range, sect, tract);
    if (k < 0)
      records::stop(f.name(), f.line(),
                    "tract outside the coordinate table: township " + std::to_string(twnshp) +
                        ", range " + std::to_string(range) + ", section " + std::to_string(sect) +
                        ", tract " + std::to_string(tract) +
                        " (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)");
    x_[std::size_t(k)] = x;
    y_[std::size_t(k)] = y;
  }
}

void TractTable::lookup(int twnshp, int range, int sect, int tract, float& x, float& y) const {
  int k = index(twnshp, range, sect, tract);
  if (k < 0) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  x = x_[std::size_t(k)];
  y = y_[std::size_t(k)];
}

// ---- monthly factors ------------------------------------------------------------

void MonthlyFactors::read(const std::string& path, const records::Convention& conv,
                          records::OutputFile* console) {
  InputFile f(path, conv);
  if (console) console->list({"Expected fields: index,may,jun,jul,aug,sep,oct,county"});
  for (int c = 0; c < ncounty; ++c) {
    std::int32_t index = 0;
    f.read_or_stop({index, std::span<float>(f_[c], 6)});
  }
  f.close();
}

float MonthlyFactors::factor(int county, int month, int jloc, int iloc) const {
  int c = county == 0 ? 1 : county;
  if (c < 1 || c > ncounty)
    records::stop("county " + std::to_string(county) + " of the cell in column " + std::to_string(jloc) +
                  ", row " + std::to_string(iloc) +
                  " has no monthly factors (county numbers run from 0 to 44)");
  return f_[c - 1][month - 5];
}

void split_row(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac, int month,
               int iloc, RealArray& work, float& total) {
  for (int jloc = 1; jloc <= ncol; ++jloc) {
    float v = annual(jloc, iloc);
    float m = 0.0f;
    if (v > 0.0f) {
      m = v * fac.factor(icty(jloc, iloc), month, jloc, iloc);
      total += m;
    }
    work(jloc, iloc) = m;
  }
}

float split_month(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac, int month,
                  RealArray& work) {
  float total = 0.0f;
  for (int iloc = 1; iloc <= nrow; ++iloc) split_row(annual, icty, fac, month, iloc, work, total);
  return total;
}

}  // namespace grid

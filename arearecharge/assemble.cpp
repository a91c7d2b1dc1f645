#include "assemble.h"

#include <algorithm>
#include <cmath>

#include "records/stop.h"

namespace rgen {

std::vector<spread> prepare(const settings& run) {
  std::vector<spread> out(run.areas.size());
  for (std::size_t k = 0; k < run.areas.size(); ++k) {
    const area& a = run.areas[k];
    spread& s = out[k];
    // Cells that are not listed hold 0 and leave the sum as it is.
    for (double v : a.acres) s.total += v;
    for (std::size_t j = 0; j < a.cell.size(); ++j) {
      if (run.ibound[a.cell[j]] == 0) continue;
      double share = a.acres[j] / s.total;
      s.cell.push_back(a.cell[j]);
      s.acres.push_back(a.acres[j]);
      s.share.push_back(share);
      s.finite = s.finite && std::isfinite(share);
    }
  }
  return out;
}

void recharge(const settings& run, const std::vector<spread>& areas, int year, int month,
              std::vector<double>& rech) {
  std::fill(rech.begin(), rech.end(), 0.0);
  for (std::size_t k = 0; k < areas.size(); ++k) {
    const spread& s = areas[k];
    if (s.total == 0.0) continue;
    double ret = run.retaf.at(year, month, k);
    // A cell where the area has no acres gets (0 / total) * return: a zero,
    // which leaves a sum that started at +0 unchanged, unless the total is NaN
    // or the return infinite, when every active cell gets NaN.
    double zero = (0.0 / s.total) * ret;
    if (std::isnan(zero)) {
      std::size_t j = 0;
      for (std::size_t c = 0; c < rech.size(); ++c) {
        if (run.ibound[c] == 0) continue;
        if (j < s.cell.size() && s.cell[j] == c)
          rech[c] += s.share[j++] * ret;
        else
          rech[c] += zero;
      }
      continue;
    }
    if (ret == 0.0 && s.finite) continue;  // every term a zero
    const std::uint32_t* cell = s.cell.data();
    const double* share = s.share.data();
    double* r = rech.data();
    for (std::size_t j = 0, n = s.cell.size(); j < n; ++j) r[cell[j]] += share[j] * ret;
  }
}

void yeararea(const settings& run, const std::vector<spread>& areas, int year, std::vector<double>& grid) {
  std::fill(grid.begin(), grid.end(), 0.0);
  for (std::size_t k = 0; k < areas.size(); ++k) {
    double sum = 0.0;
    for (int m = 1; m <= 12; ++m) sum += run.retaf.at(year, m, k);
    if (sum == 0.0) continue;
    const spread& s = areas[k];
    for (std::size_t j = 0; j < s.cell.size(); ++j) grid[s.cell[j]] += s.acres[j];
  }
}

status buildyears(const settings& run, arraywriter& out) {
  std::vector<spread> areas = prepare(run);
  std::vector<double> grid(ncell);
  for (int year = run.first; year <= run.last; ++year) {
    // The table holds no other years; such a year has no returns to write.
    if (year < firstyear || year > lastyear || !run.returns) continue;
    for (int month = 1; month <= 12; ++month) {
      records::check_interrupt();
      double total = 0.0;
      for (std::size_t k = 0; k < areas.size(); ++k) total += run.retaf.at(year, month, k);
      if (total == 0.0) continue;
      recharge(run, areas, year, month, grid);
      if (status s = out.storemonth(grid.data(), year, month, run.dir, run.rchext, run.bin)) return s;
    }
    yeararea(run, areas, year, grid);
    if (status s = out.storemonth(grid.data(), year, -1, run.dir, run.areext, run.bin)) return s;
  }
  return out.finish();
}

}  // namespace rgen

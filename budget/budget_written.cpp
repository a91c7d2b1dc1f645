/*
 * Follows the volume on the grid into the array files and accounts for each difference by cause. A
 * builder starts from the grid's total and its rounding bound; split_by_months books what the
 * monthly split itself takes or adds, and month_of gives the cells a month's file should hold.
 * read_written loads a file and add_array compares it cell by cell with those expectations, both
 * booking into the shared lines_. finish comes last: it turns the lines into the stage, forms the
 * discrepancy and decides whether it closes. The zone_parts functions at the end regroup volumes
 * by node into zones.
 */
#include "budget/budget_written.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "grid/arrayfile.h"
#include "runs/kinds.h"

namespace arraytool {

namespace {

// The values index lines_, and nlines gives its size. Written has to stay first, because finish
// walks from Factors to the end for the volumes not written, in this order.
enum LineIndex { Written, Factors, NotSplit, Rounding, Asterisks, NotFinite, nlines };

// Always prints a sign, so that a county's change reads as added or removed; split_by_months cuts
// the sign off where it prints a sum of factors.
std::string number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.*f", decimals, v == 0.0 ? 0.0 : v);
  return buf;
}

}  // namespace

double WrittenStageBuilder::Line::total() const {
  double t = 0;
  for (double v : volume) t += v;
  return t;
}

WrittenStageBuilder::WrittenStageBuilder(double on_grid, double bound, std::string files, bool by_zone)
    : by_zone_(by_zone), bound_(bound), lines_(nlines) {
  stage_.on_grid = on_grid;
  stage_.files = std::move(files);
  lines_[Written].name = "in the files as written";
  lines_[Factors].name = "monthly factors";  // named by its sign at the end
  lines_[NotSplit].name = "cell total of 0 or less, written as 0 in every month";
  lines_[Rounding].name = "rounding to the written digits";
  lines_[Asterisks].name = "written as asterisks: the model cannot read it";
  lines_[NotFinite].name = "written as not a number or infinity";
}

// Allocates a line on its first use, so a cause that never occurs costs no arrays and finish can
// skip it. By zone there is an entry for each node plus entry 0; otherwise a single entry takes
// everything.
WrittenStageBuilder::Line& WrittenStageBuilder::line(std::size_t k) {
  Line& l = lines_[k];
  if (!l.used) {
    l.used = true;
    l.volume.assign(by_zone_ ? std::size_t(grid::nnode) + 1 : 1, 0.0);
    l.records.assign(l.volume.size(), 0);
  }
  return l;
}

void WrittenStageBuilder::split_by_months(const grid::RealArray& cells, const grid::IntArray& county,
                                          const grid::MonthlyFactors& factors) {
  // By county: the sum of its six factors and the volume their excess over 1
  // takes from the cells (negative: adds).
  std::map<int, std::pair<double, double>> by_county;
  for (int iloc = 1; iloc <= grid::nrow; ++iloc)
    for (int jloc = 1; jloc <= grid::ncol; ++jloc) {
      const float v = cells(jloc, iloc);
      if (v == 0.0f) continue;
      const std::size_t n = slot(std::size_t(grid::node(jloc, iloc)));
      if (v < 0.0f) {
        // The whole negative volume is booked here, matching month_of, which expects 0 for such a
        // cell in each month.
        Line& l = line(NotSplit);
        l.volume[n] += double(v);
        l.records[n] += 1;
        continue;
      }
      double split = 0, sum = 0;
      for (int m = 5; m <= 10; ++m) {
        const float f = factors.factor(county(jloc, iloc), m, jloc, iloc);
        // The product is taken in 4 bytes before widening, exactly as in month_of, so the six
        // expected months add up to `split`.
        split += double(v * f);
        sum += double(f);
      }
      // Positive when the factors add to less than 1. A cell of 100 whose six add to 0.9 gives a
      // split of 90 and 10 removed; with 1.05 it gives -5, an addition.
      const double removed = double(v) - split;
      Line& l = line(Factors);
      l.volume[n] += removed;
      // The volume is booked in either case, but only a real departure from 1 counts as a record.
      // Without records finish drops the line, and the tiny remainders stay in the discrepancy
      // under the bound.
      if (std::fabs(sum - 1.0) > 1e-6) {
        l.records[n] += 1;
        auto& c = by_county[county(jloc, iloc) == 0 ? 1 : county(jloc, iloc)];
        c.first = sum;
        c.second += removed;
      }
    }
  std::string& detail = lines_[Factors].detail;
  for (const auto& [c, f] : by_county) {
    // The sign is turned for reading: 10 removed prints as "-10.00".
    detail += (detail.empty() ? "" : "; ") + std::string("county ") + std::to_string(c) + ": six add to " +
              number(f.first, 4).substr(1) + ", " + number(-f.second, 2);
  }
}

std::vector<double> WrittenStageBuilder::month_of(const grid::RealArray& cells, const grid::IntArray& county,
                                                  const grid::MonthlyFactors& factors, int month) const {
  std::vector<double> out(std::size_t(grid::nnode), 0.0);
  for (int iloc = 1; iloc <= grid::nrow; ++iloc)
    for (int jloc = 1; jloc <= grid::ncol; ++jloc) {
      const float v = cells(jloc, iloc);
      // The array is indexed from 0 while nodes count from 1. Cells of 0 or less keep the initial
      // 0.
      if (v > 0.0f) out[std::size_t(grid::node(jloc, iloc) - 1)] = double(v * factors.factor(county(jloc, iloc), month, jloc, iloc));
    }
  return out;
}

// Keeps the first trouble only; later ones do not replace it.
void WrittenStageBuilder::fail(const std::string& trouble) {
  if (stage_.trouble.empty()) stage_.trouble = trouble;
}

// With `same` given, its bytes are parsed and the disk is not read. An ArrayFileError becomes
// `trouble` instead of leaving the function, so the caller can hand the result straight to
// add_array, which reports it.
ReadArray read_written(const std::string& path, const std::string_view* same) {
  ReadArray r;
  try {
    // The reading of a file on disk ends in the same parse of its bytes.
    r.array = same ? grid::parse_array_file(*same, path) : grid::read_array_file(path);
  } catch (const grid::ArrayFileError& e) {
    r.trouble = e.what();
  }
  return r;
}

// `expected` is in node order, element k belonging to node k + 1. On false nothing has been booked
// from this array, and the recorded trouble makes finish report that the stage does not close.
bool WrittenStageBuilder::add_array(ReadArray read, const std::string& shown, const std::vector<double>& expected,
                                    int month) {
  if (!read.trouble.empty()) {
    fail(read.trouble);
    return false;
  }
  const grid::ArrayFile& a = read.array;
  if (a.layout == grid::ArrayFileLayout::PlotFile || a.value.size() != expected.size()) {
    fail(shown + ": not an array of the grid");
    return false;
  }
  // What rounding to the written digits may take from a cell: half a unit of
  // the last digit of a fixed field, nine significant digits of a list value.
  const double half = a.decimals >= 0 ? 0.5 * std::pow(10.0, -a.decimals) : 0.0;
  bool starred = false;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::size_t n = slot(k + 1);
    const double e = expected[k];
    switch (a.mark[k]) {
      case grid::CellMark::Asterisks: {
        Line& l = line(Asterisks);
        // The file gives no number to compare, so the full expected volume goes to this line;
        // `continue` moves on to the next cell, past the comparison below.
        l.volume[n] += e;
        l.records[n] += 1;
        starred = true;
        continue;
      }
      case grid::CellMark::NotFinite: {
        Line& l = line(NotFinite);
        l.volume[n] += e;
        l.records[n] += 1;
        continue;
      }
      case grid::CellMark::Unlisted:
      case grid::CellMark::Value: break;
    }
    const double w = a.value[k];
    if (w != 0.0) {
      Line& l = line(Written);
      l.volume[n] += w;
      l.records[n] += 1;
    }
    const double d = e - w;
    if (d == 0.0) continue;
    // With two decimals `half` is 0.005: 123.456 written as 123.46 differs by -0.004 and is
    // rounding. The factor on `half` keeps exact halves inside despite binary error, and the share
    // of `e` covers list values, where `half` is 0.
    if (std::fabs(d) <= half * (1 + 1e-9) + std::fabs(e) * 1e-8) {
      Line& l = line(Rounding);
      l.volume[n] += d;
      l.records[n] += 1;
    } else {
      // The difference is booked on no line, so it also remains in the discrepancy.
      stage_.unexplained_cells += 1;
    }
  }
  if (starred && month > 0) asterisk_months_.push_back(month);
  return true;
}

WrittenStage WrittenStageBuilder::finish(const grid::IntArray* zone) {
  WrittenStage s = stage_;
  if (!s.trouble.empty()) {
    s.closes = false;
    return s;
  }
  auto made = [&](std::size_t k) {
    const Line& l = lines_[k];
    StageLine out{l.name, l.total(), 0, l.detail, {}};
    for (long r : l.records) out.records += r;
    // Parts by zone need volumes kept by node; without by_zone_ the single entry says nothing of
    // where a volume lies.
    if (zone && by_zone_ && l.used) out.by_zone = zone_parts(l.volume, l.records, *zone);
    return out;
  };
  s.written = made(Written);
  double magnitude = std::fabs(s.on_grid);
  for (std::size_t k = Factors; k < nlines; ++k) {
    const Line& l = lines_[k];
    if (!l.used) continue;
    StageLine out = made(k);
    if (k == Factors) {
      // Below what 4-byte products leave, the factors add to 1.
      if (out.records == 0) continue;
      out.name = out.volume >= 0 ? "removed by the monthly factors (six adding to less than 1)"
                                 : "added by the monthly factors (six adding to more than 1)";
    }
    if (out.records == 0 && out.volume == 0.0) continue;
    if (k == Asterisks) {
      s.unreadable_cells = out.records;
      s.unreadable_volume = out.volume;
      std::sort(asterisk_months_.begin(), asterisk_months_.end());
      std::string months;
      for (int m : asterisk_months_) months += (months.empty() ? "" : ", ") + std::string(month_name(m));
      out.detail = std::to_string(out.records) + (out.records == 1 ? " cell" : " cells") +
                   (months.empty() ? std::string() : " in " + months);
    }
    // Absolute values, so that additions and removals do not cancel and shrink the rounding
    // allowance.
    magnitude += std::fabs(out.volume);
    s.not_written.push_back(std::move(out));
  }
  s.discrepancy = s.on_grid - s.written.volume;
  for (const StageLine& l : s.not_written) s.discrepancy -= l.volume;
  // The factors' share of every cell is a 4-byte product: what they remove
  // carries the rounding of those products too.
  s.bound = bound_ + magnitude * (8.0 / 16777216.0);
  s.closes = s.unexplained_cells == 0 && std::fabs(s.discrepancy) <= s.bound;
  return s;
}

namespace {

// The parts in each zone of what `each(add)` calls add(node, volume,
// records) with, nodes in ascending order (node 0: zone -1), in zone order.
template <class Each>
std::vector<ZonePart> parts_by_zone(Each each, const grid::IntArray& zone) {
  // Zones in the layout of the county file are small numbers: their parts
  // are kept in a table by zone, any other zone's in a map.
  constexpr int tabled = 1024;
  std::vector<ZonePart> table;
  // Tells zones that were met from entries that exist only because the table grew: meeting zone 5
  // first also creates 0 to 4, which must not be listed.
  std::vector<char> seen;
  std::map<int, ZonePart> others;
  each([&](std::size_t n, double volume, long records) {
    if (volume == 0.0 && records == 0) return;
    int z = -1;
    if (n > 0) {
      int jloc = 0, iloc = 0;
      grid::node_cell(int(n), jloc, iloc);
      z = zone(jloc, iloc);
    }
    ZonePart* p = nullptr;
    if (z >= 0 && z < tabled) {
      if (table.size() <= std::size_t(z)) {
        table.resize(std::size_t(z) + 1);
        seen.resize(std::size_t(z) + 1, 0);
      }
      seen[std::size_t(z)] = 1;
      // Taken after the resize, which may move the table and would leave an earlier pointer
      // dangling.
      p = &table[std::size_t(z)];
    } else {
      p = &others[z];
    }
    p->zone = z;
    p->volume += volume;
    p->records += records;
  });
  std::vector<ZonePart> out;
  for (std::size_t z = 0; z < table.size(); ++z)
    if (seen[z]) out.push_back(table[z]);
  for (const auto& [z, p] : others)
    if (z >= 0) out.push_back(p);
  // The map sorts -1 first, but the part without a cell is listed after the zones.
  if (others.count(-1)) out.push_back(others[-1]);
  return out;
}

}  // namespace

// The index is the node number, entry 0 being volume without a cell. Nodes beyond the end of
// `records` count 0 records.
std::vector<ZonePart> zone_parts(const std::vector<double>& volume, const std::vector<long>& records,
                                 const grid::IntArray& zone) {
  return parts_by_zone(
      [&](auto add) {
        for (std::size_t n = 0; n < volume.size(); ++n) add(n, volume[n], n < records.size() ? records[n] : 0);
      },
      zone);
}

std::vector<ZonePart> zone_parts(const std::vector<grid::Ledger::AtNode>& at, const grid::IntArray& zone) {
  return parts_by_zone(
      [&](auto add) {
        for (const grid::Ledger::AtNode& a : at) add(std::size_t(a.node), a.volume, a.records);
      },
      zone);
}

}  // namespace arraytool

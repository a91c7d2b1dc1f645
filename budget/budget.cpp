// The budget of a run: replayed with the programs' own passes and a ledger.
#include "budget/budget.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include "allocator/account.h"
#include "allocator/run.h"
#include "arearecharge/account.h"
#include "arearecharge/assemble.h"
#include "arearecharge/output.h"
#include "budget/budget_replay.h"
#include "budget/budget_written.h"
#include "runs/kinds.h"
#include "records/background.h"
#include "records/folders.h"
#include "records/printable.h"
#include "records/tool_files.h"
#include "records/stop.h"
#include "surfacewater/account.h"
#include "surfacewater/driver.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {
// The files of a replay's output folder, by name, with their bytes.
using Bytes = std::map<std::string, records::MemoryFolder::Pieces>;

// The array file at `path`, from the bytes of the replay's file `name` in
// `same` where the run's file is known to hold them, else from the file.
ReadArray read_known(const std::string& path, const std::string& name, const Bytes* same) {
  const auto it = same ? same->find(name) : Bytes::const_iterator();
  if (!same || it == same->end()) return read_written(path);
  // An array is written at once, in one piece, as a rule.
  if (it->second.size() == 1) return read_written(path, &it->second.front());
  const std::string all = records::joined(it->second);
  const std::string_view bytes = all;
  return read_written(path, &bytes);
}

}  // namespace

bool BudgetResult::closes() const {
  for (const QuantityBudget& q : quantities)
    if (!q.closes || (q.written && !q.written->closes)) return false;
  return true;
}

int BudgetResult::status() const { return closes() && reconciliation.matches ? 0 : 1; }

std::string BudgetResult::verdict() const {
  std::string v;
  if (!closes()) {
    v = "the budget DOES NOT CLOSE";
    std::string which;
    for (const QuantityBudget& q : quantities) {
      const std::string name = q.quantity + (q.year.empty() ? "" : " " + q.year);
      if (!q.closes) which += (which.empty() ? "" : ", ") + name + " from the records to the grid";
      if (q.written && !q.written->closes)
        which += (which.empty() ? "" : ", ") + name + " from the grid to the files" +
                 (q.written->trouble.empty() ? "" : " (" + q.written->trouble + ")");
    }
    v += ": " + which;
  } else {
    v = "the budget closes";
  }
  if (reconciliation.done && !reconciliation.matches)
    v += std::string(closes() ? ", but" : "; and") +
         " the run's files DO NOT MATCH its inputs: the figures are those of the inputs as they are now";
  long cells = 0;
  double volume = 0;
  std::string unit;
  for (const QuantityBudget& q : quantities)
    if (q.written && q.written->unreadable_cells > 0) {
      cells += q.written->unreadable_cells;
      volume += q.written->unreadable_volume;
    }
  if (cells > 0) {
    char text[160];
    std::snprintf(text, sizeof text, "; %ld %s written as asterisks, %.2f the model cannot read", cells,
                  cells == 1 ? "cell" : "cells", volume);
    v += text;
  }
  return v;
}

std::string zone_name(const BudgetResult& result, int zone, bool on_grid) {
  if (zone >= 0) return result.zone_word + " " + std::to_string(zone);
  return on_grid ? "on no cell" : "outside the grid or not located";
}

namespace {

// Runs a replay; a stop of the run (a missing or unreadable input) is trouble.
template <class Body>
void replaying(const std::string& what, Body body) {
  try {
    body();
  } catch (const records::RunStop& s) {
    (void)records::take_late_failures();
    throw BudgetError("the " + what + " cannot be replayed: " + s.what());
  }
}

// What a replay writes, held in memory: the files of its output folder and
// its console lines.
struct Replayed {
  // The outputs, let go of once read (their memory given back takes time).
  std::unique_ptr<records::MemoryFolder> outputs = std::make_unique<records::MemoryFolder>();
  records::MemoryFolder console_lines;
  // The second stage, from the replay's cell totals to the files the run
  // wrote: the arrays it reads (by name in the run's output folder), and
  // what it makes of them, in that order, once the run has written them.
  // Each quantity's stage is a piece of its own, which sets only that
  // quantity's `written`: the pieces may go on side by side.
  std::vector<std::string> arrays;
  std::vector<std::function<void(BudgetResult&, std::vector<ReadArray>&)>> written;
  // The files held against the run's as they were written, all found the
  // same (only the arrays kept); -1 when they are to be compared afterwards.
  int held_same = -1;

  // The run's working folder and model tree, the outputs kept here.
  records::Folders folders(const std::string& workdir) {
    records::Folders f = records::Folders::at(workdir);
    f.memory = outputs.get();
    return f;
  }
  // Where the console lines go.
  records::Folders console_folder() {
    records::Folders f;
    f.memory = &console_lines;
    return f;
  }
};

const allocator::Edition& edition_named(const std::string& program) {
  if (program == "wellfluxv11") return allocator::wellfluxv11;
  if (program == "wellfluxv10") return allocator::wellfluxv10;
  return allocator::wellfluxv12;
}

// The zones of the cells, read where the run reads its county file (named
// as the run names it) or from the file given.
std::unique_ptr<grid::IntArray> read_zones(BudgetResult& result, const BudgetOptions& o) {
  auto zone = std::make_unique<grid::IntArray>();
  const std::string county = "data0/cty.flg";
  const std::string file = o.zones.empty() ? records::Folders{}.input(county) : o.zones;
  const std::string path = o.zones.empty() ? records::Folders::at(o.workdir).input(county) : o.zones;
  // A zone file is in the layout of the county file: a regular file of at
  // most twice the bytes of its 166 lines of 326 two-character fields, so
  // that a pipe, a device or a huge file is refused before it is read.
  constexpr std::uint64_t zone_file_most = 2 * 166 * (326 * 2 + 2);
  try {
    const records::Descriptor fd = records::open_to_read(path);
    if (records::size_of(fd, path) > zone_file_most)
      throw BudgetError("zone file: " + records::printable(file) + " holds more than " +
                        records::size_words(zone_file_most) + ", more than a file in the county file's layout can");
  } catch (const records::ToolFileError& e) {
    throw BudgetError(std::string("zone file: ") + e.what());
  }
  try {
    grid::read_county(*zone, path, records::current);
  } catch (const records::RunStop& s) {
    throw BudgetError(std::string("zone file: ") + s.what());
  }
  result.zone_source = file;
  result.zone_word = o.zones.empty() ? "county" : "zone";
  return zone;
}

void name_zone_columns(BudgetResult& result, const LedgerTerms& terms) {
  for (int k = 0; k < terms.quantities; ++k) result.zone_columns.emplace_back(terms.quantity_name(k), terms.quantity_unit(k));
}

// The second stage of every column by zone: the parts of its written and
// not-written lines, summed over rgen's years; a zone that only the second
// stage has gets a row of its own, in zone order.
void zones_as_written(BudgetResult& result) {
  const std::size_t columns = result.zone_columns.size();
  if (result.zones.empty() || columns == 0) return;
  result.zone_written.assign(columns, !result.quantities.empty());
  for (std::size_t k = 0; k < result.quantities.size(); ++k) {
    const QuantityBudget& q = result.quantities[k];
    if (!q.written || !q.written->trouble.empty()) result.zone_written[k % columns] = false;
  }
  auto row = [&](int zone) -> ZoneRow& {
    auto later = std::find_if(result.zones.begin(), result.zones.end(),
                              [&](const ZoneRow& z) { return z.zone == zone || z.zone < 0 || (zone >= 0 && z.zone > zone); });
    if (later == result.zones.end() || later->zone != zone) {
      ZoneRow z;
      z.zone = zone;
      z.name = zone_name(result, zone);
      z.on_grid.assign(columns, 0.0);
      z.lost.assign(columns, 0.0);
      z.written.assign(columns, 0.0);
      z.not_written.assign(columns, 0.0);
      later = result.zones.insert(later, std::move(z));
    }
    return *later;
  };
  for (ZoneRow& z : result.zones) {
    z.written.assign(columns, 0.0);
    z.not_written.assign(columns, 0.0);
  }
  for (std::size_t k = 0; k < result.quantities.size(); ++k) {
    const std::size_t c = k % columns;
    if (!result.zone_written[c]) continue;
    const WrittenStage& w = *result.quantities[k].written;
    for (const ZonePart& p : w.written.by_zone) row(p.zone).written[c] += p.volume;
    for (const StageLine& l : w.not_written)
      for (const ZonePart& p : l.by_zone) row(p.zone).not_written[c] += p.volume;
  }
}

std::unique_ptr<grid::IntArray> add_zones(BudgetResult& result, const BudgetOptions& o, const grid::Ledger& ledger,
                                          const LedgerTerms& terms, const LinesByNode& at) {
  auto zone = read_zones(result, o);
  name_zone_columns(result, terms);
  result.zones = zone_rows(at, terms, *zone, result.zone_word);
  split_by_zone(result.quantities, ledger, terms, at, *zone);
  return zone;
}

template <class T>
void copy_cells(grid::CellArray<T>& to, const grid::CellArray<T>& from) {
  for (int iloc = 1; iloc <= grid::nrow; ++iloc) std::copy(from.row(iloc).begin(), from.row(iloc).end(), to.row(iloc).begin());
}

std::string two_digits(int m) { return (m < 10 ? "0" : "") + std::to_string(m); }

// The six monthly arrays of a quantity (YEAR.MM.ext in ks/), split from its
// 4-byte cell totals by the county factors.
std::string month_array(const std::string& year, int m, const std::string& ext) {
  return year + "." + two_digits(m) + "." + ext;
}

// The names of the six monthly arrays of a quantity, May to October.
void add_monthly_arrays(std::vector<std::string>& arrays, const std::string& year, const std::string& ext) {
  for (int m = 5; m <= 10; ++m) arrays.push_back(month_array(year, m, ext));
}

// The six monthly arrays of a quantity (YEAR.MM.ext in ks/), split from its
// 4-byte cell totals by the county factors; `read` holds them as read, May
// to October.
WrittenStage monthly_stage(const QuantityBudget& q, const std::string& year, const std::string& ext,
                           const grid::RealArray& cells, const grid::IntArray& county,
                           const grid::MonthlyFactors& factors, const grid::IntArray* zone, ReadArray* read) {
  WrittenStageBuilder b(q.on_grid_total, q.bound, "ks/" + year + ".MM." + ext + ", May to October", zone);
  b.split_by_months(cells, county, factors);
  for (int m = 5; m <= 10; ++m) {
    const std::string name = month_array(year, m, ext);
    if (!b.add_array(std::move(read[m - 5]), "ks/" + name, b.month_of(cells, county, factors, m), m)) break;
  }
  return b.finish(zone);
}

// One array of a quantity's 4-byte cell totals as they are (ks/name), as read.
WrittenStage array_stage(const QuantityBudget& q, const std::string& name, const grid::RealArray& cells,
                         const grid::IntArray* zone, ReadArray& read) {
  WrittenStageBuilder b(q.on_grid_total, q.bound, "ks/" + name, zone);
  std::vector<double> expected(static_cast<std::size_t>(grid::nnode));
  for (int iloc = 1; iloc <= grid::nrow; ++iloc)
    for (int jloc = 1; jloc <= grid::ncol; ++jloc)
      expected[std::size_t(grid::node(jloc, iloc) - 1)] = double(cells(jloc, iloc));
  b.add_array(std::move(read), "ks/" + name, expected);
  return b.finish(zone);
}

void add_figure(QuantityBudget& q, const std::string& label, float value, double budget_value) {
  q.program_figures.push_back({label, double(value), budget_value});
}

const LedgerTerms allocator_terms{allocator::allocator_lines(), allocator::nquantities,
                                  allocator::quantity_name, allocator::quantity_unit};
const LedgerTerms surfacewater_terms{surfacewater::surfacewater_lines(), surfacewater::nquantities,
                                     surfacewater::quantity_name, surfacewater::quantity_unit};

void allocator_budget(BudgetResult& result, const BudgetOptions& o, Replayed& replayed) {
  const allocator::Edition& ed = edition_named(result.program);
  const std::string factor = o.factor.empty() ? factor_from_log(o.workdir, result.year) : o.factor;
  allocator::Account account;
  records::OutputFile console(replayed.console_folder(), "console.txt", ed.conv);
  auto run = std::make_unique<allocator::Run>(ed, console);
  replaying(result.program + " run of " + result.year, [&] {
    std::string prog = result.program, year = result.year, fac = factor;
    char* argv[] = {prog.data(), year.data(), fac.data(), nullptr};
    allocator::take_command_line(*run, 3, argv);
    run->folders = replayed.folders(o.workdir);
    run->account = &account;
    allocator::run_phases(*run);
    console.close();
  });
  const grid::Ledger& l = account.ledger;
  const LinesByNode at = lines_by_node(l, allocator_terms);
  result.quantities = quantity_budgets(l, allocator_terms, at);
  using namespace allocator;
  QuantityBudget& ret = result.quantities[ReturnFlow];
  QuantityBudget& ac = result.quantities[IrrigatedAcres];
  // What the placed wells of groups in the tables bring.
  add_figure(ret, "sumgwret (placed wells)", run->sumgwret,
             ret.in - l.volume(RetWellOffGrid) - l.volume(RetWellInactive) - l.volume(RetGroupBeyond));
  add_figure(ac, "sumacres (placed wells)", run->sumacres,
             ac.in - l.volume(AcWellOffGrid) - l.volume(AcWellInactive) - l.volume(AcGroupBeyond));
  add_figure(ac, "sum(acres) of the acreage array", run->acres_total, ac.on_grid_total);
  add_figure(result.quantities[MiPumping], "sum(m&i) of the m&i array", run->summi,
             result.quantities[MiPumping].on_grid_total);
  std::shared_ptr<const grid::IntArray> zone = add_zones(result, o, l, allocator_terms, at);
  // The replay's cell totals, county flags and factors, kept for the second stage.
  std::shared_ptr<const allocator::Run> kept = std::move(run);
  const std::string& y = result.year;
  const std::size_t pmp = replayed.arrays.size();
  add_monthly_arrays(replayed.arrays, y, "pmp");
  const std::size_t rcg = replayed.arrays.size();
  add_monthly_arrays(replayed.arrays, y, "rcg");
  const std::size_t agw = replayed.arrays.size();
  replayed.arrays.push_back(y + ".agw");
  const std::size_t mi = replayed.arrays.size();
  replayed.arrays.push_back(y + ".mi");
  auto monthly = [kept, zone](int q, const char* ext, const grid::RealArray allocator::Run::*cells, std::size_t first) {
    return [=](BudgetResult& result, std::vector<ReadArray>& read) {
      const allocator::Run& r = *kept;
      QuantityBudget& b = result.quantities[std::size_t(q)];
      b.written = monthly_stage(b, result.year, ext, r.*cells, r.icty, r.cntyfac, zone.get(), &read[first]);
    };
  };
  auto whole = [kept, zone](int q, const char* ext, const grid::RealArray allocator::Run::*cells, std::size_t k) {
    return [=](BudgetResult& result, std::vector<ReadArray>& read) {
      QuantityBudget& b = result.quantities[std::size_t(q)];
      b.written = array_stage(b, result.year + ext, (*kept).*cells, zone.get(), read[k]);
    };
  };
  replayed.written = {monthly(PumpedVolume, "pmp", &allocator::Run::pump, pmp),
                      monthly(ReturnFlow, "rcg", &allocator::Run::gwret, rcg),
                      whole(IrrigatedAcres, ".agw", &allocator::Run::acres, agw),
                      whole(MiPumping, ".mi", &allocator::Run::pumpmi, mi)};
}

void surfacewater_budget(BudgetResult& result, const BudgetOptions& o, Replayed& replayed) {
  grid::Ledger ledger(surfacewater::nlines);
  records::OutputFile console(replayed.console_folder(), "console.txt", records::current);
  surfacewater::Replay how;
  how.year = result.year;
  how.folders = replayed.folders(o.workdir);
  how.console = &console;
  how.ledger = &ledger;
  // The run's cell totals, county flags and factors, kept when it ends.
  auto swret = std::make_shared<grid::RealArray>(), acres = std::make_shared<grid::RealArray>();
  auto icty = std::make_shared<grid::IntArray>();
  auto cntyfac = std::make_shared<grid::MonthlyFactors>();
  how.keep = [&](const grid::RealArray& r, const grid::RealArray& a, const grid::IntArray& c,
                 const grid::MonthlyFactors& f) {
    copy_cells(*swret, r);
    copy_cells(*acres, a);
    copy_cells(*icty, c);
    *cntyfac = f;
  };
  replaying("flumerv3 run of " + result.year, [&] {
    surfacewater::replay(how);
    console.close();
  });
  const LinesByNode at = lines_by_node(ledger, surfacewater_terms);
  result.quantities = quantity_budgets(ledger, surfacewater_terms, at);
  using surfacewater::Diversions, surfacewater::IrrigatedAcres, surfacewater::ReturnFlow;
  QuantityBudget& div = result.quantities[Diversions];
  QuantityBudget& ret = result.quantities[ReturnFlow];
  QuantityBudget& ac = result.quantities[IrrigatedAcres];
  add_figure(div, "sumdiversion", how.sums.sumdiversion, div.in);
  add_figure(ret, "sumretout", how.sums.sumretout, ledger.volume(surfacewater::RetNoAuthorizedAcres));
  add_figure(ac, "sumacreageout", how.sums.sumacreageout, ledger.volume(surfacewater::AcNoAuthorizedAcres));
  add_figure(ac, "suma (the acreage array)", how.suma, ac.on_grid_total);
  std::shared_ptr<const grid::IntArray> zone = add_zones(result, o, ledger, surfacewater_terms, at);
  const std::size_t rcs = replayed.arrays.size();
  add_monthly_arrays(replayed.arrays, result.year, "rcs");
  const std::size_t asw = replayed.arrays.size();
  replayed.arrays.push_back(result.year + ".asw");
  replayed.written = {[swret, icty, cntyfac, zone, rcs](BudgetResult& result, std::vector<ReadArray>& read) {
                        QuantityBudget& ret = result.quantities[ReturnFlow];
                        ret.written =
                            monthly_stage(ret, result.year, "rcs", *swret, *icty, *cntyfac, zone.get(), &read[rcs]);
                      },
                      [acres, zone, asw](BudgetResult& result, std::vector<ReadArray>& read) {
                        QuantityBudget& ac = result.quantities[IrrigatedAcres];
                        ac.written = array_stage(ac, result.year + ".asw", *acres, zone.get(), read[asw]);
                      }};
}

// A message of rgen without its line end.
std::string trimmed(std::string m) {
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

const LedgerTerms rgen_terms{rgen::rgen_lines(), rgen::nquantities, rgen::quantity_name, rgen::quantity_unit};

// The recharge arrays of one year of an rgen run (months whose returns add
// to something) and its area array, held against the cells the run builds;
// `same`: the replay's arrays by name, where the run's are known to hold the
// same bytes (else none).
void rgen_written(QuantityBudget& rch, QuantityBudget& area, const rgen::settings& run,
                  const std::vector<rgen::spread>& areas, int year, const records::Folders& where,
                  const grid::IntArray* zone, const Bytes* same) {
  const std::string dir(records::trim_right(run.dir));
  const std::string on_disk = where.named(dir);
  std::vector<double> cells(static_cast<std::size_t>(grid::nnode));
  auto written = [&] { return std::any_of(cells.begin(), cells.end(), [](double v) { return v != 0.0; }); };
  // The array at `path`, from the replay's bytes of its file where known the same.
  auto read = [&](const std::string& path) { return read_known(path, path.substr(path.rfind('/') + 1), same); };
  WrittenStageBuilder r(rch.on_grid_total, rch.bound,
                        "the monthly arrays of " + std::to_string(year) + " in " + dir, zone);
  for (int month = 1; month <= 12; ++month) {
    double total = 0.0;
    for (std::size_t k = 0; k < areas.size(); ++k) total += run.retaf.at(year, month, k);
    if (total == 0.0) continue;
    rgen::recharge(run, areas, year, month, cells);
    if (!written()) continue;
    const std::string path = rgen::arrayname(on_disk, year, month, run.rchext);
    if (!r.add_array(read(path), rgen::arrayname(dir, year, month, run.rchext), cells, month)) break;
  }
  rch.written = r.finish(zone);
  WrittenStageBuilder a(area.on_grid_total, area.bound, rgen::arrayname(dir, year, 0, run.areext), zone);
  rgen::yeararea(run, areas, year, cells);
  if (written())
    a.add_array(read(rgen::arrayname(on_disk, year, 0, run.areext)), rgen::arrayname(dir, year, 0, run.areext), cells);
  area.written = a.finish(zone);
}

// The first stage of one year of an rgen run, its tables in `qs` (made by
// quantity_budgets, their year set) and, with zones, its zone rows in `rows`.
void rgen_year(int year, const rgen::settings& run, const std::vector<rgen::spread>& areas, const grid::IntArray* zone,
               const std::string& zone_word, QuantityBudget* qs, std::vector<ZoneRow>& rows) {
  grid::Ledger ledger(rgen::nlines);
  rgen::account_year(run, areas, year, ledger);
  const LinesByNode at = lines_by_node(ledger, rgen_terms);
  std::vector<QuantityBudget> made = quantity_budgets(ledger, rgen_terms, at);
  if (zone) {
    split_by_zone(made, ledger, rgen_terms, at, *zone);
    rows = zone_rows(at, rgen_terms, *zone, zone_word);
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    made[k].year = std::to_string(year);
    qs[k] = std::move(made[k]);
  }
}

// The zone rows of an rgen run: each zone's, summed over the years in year
// order (their rows by year), in zone order, outside the grid last.
std::vector<ZoneRow> rgen_zone_rows(const std::vector<std::vector<ZoneRow>>& by_year) {
  std::map<int, ZoneRow> rows;
  for (const std::vector<ZoneRow>& year : by_year)
    for (const ZoneRow& z : year) {
      ZoneRow& sum = rows[z.zone < 0 ? std::numeric_limits<int>::max() : z.zone];
      if (sum.on_grid.empty()) sum = z;
      else
        for (std::size_t k = 0; k < z.on_grid.size(); ++k) {
          sum.on_grid[k] += z.on_grid[k];
          sum.lost[k] += z.lost[k];
        }
    }
  std::vector<ZoneRow> out;
  for (auto& [z, row] : rows) out.push_back(row);
  return out;
}

// An rgen run, replayed from the folder of its parameter file, its arrays
// kept in memory. The run's files are compared with them on a helper thread
// while each year is accounted and held against its arrays, the years
// shared between this thread and another: the arrays read from the
// replay's bytes, and again from the run's files should the comparison
// find a file that differs.
void rgen_budget(BudgetResult& result, const BudgetOptions& o, Replayed& replayed) {
  const fs::path par = fs::absolute(o.rgen_parfile);
  rgen::settings run;
  std::ostringstream console;
  try {
    if (rgen::status s = rgen::replay(par.filename().string(), replayed.folders(par.parent_path().string()), console, run))
      throw BudgetError("the rgen run of " + o.rgen_parfile + " cannot be replayed:" + trimmed(s->message));
  } catch (const records::RunStop& s) {
    throw BudgetError("the rgen run of " + o.rgen_parfile + " cannot be replayed: " + s.what());
  }
  result.rgen_outdir = (par.parent_path() / std::string(records::trim_right(run.dir))).string();
  const Bytes bytes = replayed.outputs->contents();
  Reconciliation& reconciliation = result.reconciliation;
  records::Background comparing;
  if (o.reconcile) comparing.start([&] { reconciliation = reconcile(bytes, result.rgen_outdir, "", {}); });
  std::unique_ptr<grid::IntArray> zone;
  if (!o.zones.empty()) zone = read_zones(result, o);
  const std::vector<rgen::spread> areas = rgen::prepare(run);
  std::vector<int> years;
  for (int year = run.first; year <= run.last; ++year)
    if (rgen::accounted_year(run, year)) years.push_back(year);
  const std::size_t nq = std::size_t(rgen::nquantities);
  result.quantities.resize(years.size() * nq);
  std::vector<std::vector<ZoneRow>> rows(years.size());
  const records::Folders where = records::Folders::at(par.parent_path().string());
  auto second_stage = [&](std::size_t k, const Bytes* same) {
    QuantityBudget* qs = &result.quantities[k * nq];
    rgen_written(qs[rgen::Recharge], qs[rgen::AreaAcres], run, areas, years[k], where, zone.get(), same);
  };
  records::in_parallel(years.size(), 2, [&](std::size_t k) {
    rgen_year(years[k], run, areas, zone.get(), result.zone_word, &result.quantities[k * nq], rows[k]);
    second_stage(k, o.reconcile ? &bytes : nullptr);
  });
  comparing.join();
  if (o.reconcile && !reconciliation.matches) {
    records::in_parallel(years.size(), 2, [&](std::size_t k) { second_stage(k, nullptr); });
  }
  result.zones = rgen_zone_rows(rows);
  if (zone) name_zone_columns(result, rgen_terms);
  zones_as_written(result);
}

BudgetResult rgen_run_budget(const BudgetOptions& o) {
  BudgetResult result;
  result.program = "rgen";
  result.folder = o.rgen_parfile;
  Replayed replayed;
  rgen_budget(result, o, replayed);
  if (!result.reconciliation.file.empty())
    result.reconciliation.file = (fs::path(result.rgen_outdir) / result.reconciliation.file).string();
  return result;
}

}  // namespace

// A replay and what it wrote, until held against the run's files.
struct ReplayedRun {
  BudgetOptions options;
  BudgetResult result;
  Replayed replayed;
};

namespace {

BudgetOptions as_given(const BudgetOptions& options) {
  BudgetOptions o = options;
  // A zone file named by the user is shown as the file it is.
  if (!o.zones.empty()) o.zones = fs::absolute(o.zones).string();
  if (!o.rgen_parfile.empty() && !fs::is_regular_file(o.rgen_parfile))
    throw BudgetError(o.rgen_parfile + ": no such parameter file");
  return o;
}

// The files of the run not to compare: the exceptions listing is shared
// with the other program of the year, and compared only when the folder
// holds no run of that program.
std::vector<std::string> not_compared(const BudgetOptions& o, const std::string& program, const std::string& year) {
  if (fs::exists(other_check_file(o.workdir, program, year))) return {"output" + year + ".dat"};
  return {};
}

// The replay of the run `found` in the working folder; with `hold`, each
// file it writes is held against the run's as it is written, and only the
// arrays are kept.
std::unique_ptr<ReplayedRun> replay_found(const BudgetOptions& o, const FoundRun& found, bool hold) {
  auto run = std::make_unique<ReplayedRun>();
  run->options = o;
  run->result.program = found.program;
  run->result.year = found.year;
  run->result.folder = o.workdir;
  if (hold)
    run->replayed.outputs->hold_against(
        (fs::path(o.workdir) / "ks").string(),
        [](const std::string& name) {
          const auto kind = kind_of(name);
          return kind && !kind->plot;
        },
        not_compared(o, found.program, found.year));
  if (found.program == "flumerv3")
    surfacewater_budget(run->result, o, run->replayed);
  else
    allocator_budget(run->result, o, run->replayed);
  if (hold) {
    const records::MemoryFolder::Held held = run->replayed.outputs->held();
    if (!held.same) return nullptr;
    run->replayed.held_same = held.files;
  }
  return run;
}

}  // namespace

ReplayedRunPtr replay_run(const BudgetOptions& options) {
  const BudgetOptions o = as_given(options);
  if (!o.rgen_parfile.empty() || o.year.empty() || (o.program != "flumerv3" && !o.program.starts_with("wellflux")) ||
      (o.program != "flumerv3" && o.factor.empty()))
    throw BudgetError("a replay ahead of its run needs the program, the year and an allocator's factor");
  return ReplayedRunPtr(replay_found(o, FoundRun{o.program, records_year(o.year)}, false).release());
}

namespace {

// The arrays of the second stage, read on this thread and the helper thread
// together, beside `meanwhile`: for each, the bytes of the replay's file of
// that name in `same` (when there is one), or else the run's file.
std::vector<ReadArray> read_arrays(const std::vector<std::string>& names, const records::Folders& run,
                                   const Bytes* same, const std::function<void()>& meanwhile) {
  std::vector<ReadArray> read(names.size());
  records::in_parallel(names.size() + 1, 2, [&](std::size_t k) {
    if (k == 0) return meanwhile();
    read[k - 1] = read_known(run.output(names[k - 1]), names[k - 1], same);
  });
  return read;
}

}  // namespace

BudgetResult held_against_run(ReplayedRunPtr run) {
  const BudgetOptions& o = run->options;
  BudgetResult& result = run->result;
  const records::Folders folders = records::Folders::at(o.workdir);
  // The comparison reads every file of the run (unless the replay has held
  // them all against its own as it wrote them), the second stage the arrays
  // the model reads. Until the comparison has found the run's files the same
  // as the replay's, the second stage reads the replay's bytes (the same
  // values, read from memory), beside it on the helper thread; should any
  // file differ, the arrays are read again from the run's own files.
  const Bytes replayed = run->replayed.outputs->contents();
  Reconciliation reconciliation;
  auto compare = [&] {
    if (!o.reconcile) return;
    if (run->replayed.held_same >= 0) {  // held against the run's files as written
      reconciliation.done = true;
      reconciliation.files_compared = run->replayed.held_same;
      return;
    }
    const std::string ks = (fs::path(o.workdir) / "ks").string();
    reconciliation = reconcile(replayed, ks, "ks/", not_compared(o, result.program, result.year));
  };
  const std::vector<std::string>& names = run->replayed.arrays;
  std::vector<ReadArray> read = read_arrays(names, folders, o.reconcile ? &replayed : nullptr, compare);
  if (o.reconcile && !reconciliation.matches) read = read_arrays(names, folders, nullptr, [] {});
  // The quantities' stages, and the replay's files let go of (nothing reads
  // them any more), side by side.
  const auto& stages = run->replayed.written;
  records::in_parallel(stages.size() + 1, 2, [&](std::size_t k) {
    if (k == 0)
      run->replayed.outputs.reset();
    else
      stages[k - 1](result, read);
  });
  zones_as_written(result);
  result.reconciliation = std::move(reconciliation);
  return std::move(result);
}

void ReplayedRunDelete::operator()(ReplayedRun* run) const { delete run; }

BudgetResult budget(const BudgetOptions& options) {
  const BudgetOptions o = as_given(options);
  if (!o.rgen_parfile.empty()) return rgen_run_budget(o);
  const FoundRun found = find_run(o.workdir, o.program, o.year);
  // The replay's files are held against the run's as they are formed, so
  // that the long listings need not be kept. Should any differ, the run is
  // replayed again with every file kept, to say which one and where.
  if (o.reconcile)
    if (std::unique_ptr<ReplayedRun> run = replay_found(o, found, true))
      return held_against_run(ReplayedRunPtr(run.release()));
  return held_against_run(ReplayedRunPtr(replay_found(o, found, false).release()));
}

}  // namespace arraytool

// The budget of a run: replayed with the programs' own passes and a ledger.
#include "budget/budget.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "allocator/account.h"
#include "allocator/run.h"
#include "arearecharge/account.h"
#include "budget/budget_replay.h"
#include "records/folders.h"
#include "records/stop.h"
#include "surfacewater/account.h"
#include "surfacewater/driver.h"

namespace fs = std::filesystem;

namespace arraytool {

bool BudgetResult::closes() const {
  for (const QuantityBudget& q : quantities)
    if (!q.closes) return false;
  return true;
}

int BudgetResult::status() const { return closes() && reconciliation.matches ? 0 : 1; }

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
  records::MemoryFolder outputs, console_lines;

  // The run's working folder and model tree, the outputs kept here.
  records::Folders folders(const std::string& workdir) {
    records::Folders f = records::Folders::at(workdir);
    f.memory = &outputs;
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
void add_zones(BudgetResult& result, const BudgetOptions& o, const grid::Ledger& ledger,
               const LedgerTerms& terms) {
  grid::IntArray zone;
  const std::string county = "data0/cty.flg";
  const std::string file = o.zones.empty() ? records::Folders{}.input(county) : o.zones;
  try {
    grid::read_county(zone, o.zones.empty() ? records::Folders::at(o.workdir).input(county) : o.zones,
                      records::current);
  } catch (const records::RunStop& s) {
    throw BudgetError(std::string("zone file: ") + s.what());
  }
  result.zone_source = file;
  result.zones = zone_rows(ledger, terms, zone, o.zones.empty() ? "county" : "zone");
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
  result.quantities = quantity_budgets(l, allocator_terms);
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
  add_zones(result, o, account.ledger, allocator_terms);
}

void surfacewater_budget(BudgetResult& result, const BudgetOptions& o, Replayed& replayed) {
  grid::Ledger ledger(surfacewater::nlines);
  records::OutputFile console(replayed.console_folder(), "console.txt", records::current);
  surfacewater::Replay how;
  how.year = result.year;
  how.folders = replayed.folders(o.workdir);
  how.console = &console;
  how.ledger = &ledger;
  replaying("flumerv3 run of " + result.year, [&] {
    surfacewater::replay(how);
    console.close();
  });
  result.quantities = quantity_budgets(ledger, surfacewater_terms);
  using surfacewater::Diversions, surfacewater::IrrigatedAcres, surfacewater::ReturnFlow;
  QuantityBudget& div = result.quantities[Diversions];
  QuantityBudget& ret = result.quantities[ReturnFlow];
  QuantityBudget& ac = result.quantities[IrrigatedAcres];
  add_figure(div, "sumdiversion", how.sums.sumdiversion, div.in);
  add_figure(ret, "sumretout", how.sums.sumretout, ledger.volume(surfacewater::RetNoAuthorizedAcres));
  add_figure(ac, "sumacreageout", how.sums.sumacreageout, ledger.volume(surfacewater::AcNoAuthorizedAcres));
  add_figure(ac, "suma (the acreage array)", how.suma, ac.on_grid_total);
  add_zones(result, o, ledger, surfacewater_terms);
}

// A message of rgen without its line end.
std::string trimmed(std::string m) {
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

const LedgerTerms rgen_terms{rgen::rgen_lines(), rgen::nquantities, rgen::quantity_name, rgen::quantity_unit};

// An rgen run, replayed from the folder of its parameter file, its arrays
// kept in memory.
void rgen_budget(BudgetResult& result, const BudgetOptions& o, Replayed& replayed) {
  const fs::path par = fs::absolute(o.rgen_parfile);
  grid::Ledger ledger(rgen::nlines);
  rgen::settings run;
  std::ostringstream console;
  try {
    if (rgen::status s = rgen::replay(par.filename().string(), replayed.folders(par.parent_path().string()), console, run,
                                        ledger))
      throw BudgetError("the rgen run of " + o.rgen_parfile + " cannot be replayed:" + trimmed(s->message));
  } catch (const records::RunStop& s) {
    throw BudgetError("the rgen run of " + o.rgen_parfile + " cannot be replayed: " + s.what());
  }
  result.quantities = quantity_budgets(ledger, rgen_terms);
  result.rgen_outdir = (par.parent_path() / std::string(records::trim_right(run.dir))).string();
  if (!o.zones.empty()) add_zones(result, o, ledger, rgen_terms);
}

BudgetResult rgen_run_budget(const BudgetOptions& o) {
  BudgetResult result;
  result.program = "rgen";
  result.folder = o.rgen_parfile;
  Replayed replayed;
  rgen_budget(result, o, replayed);
  if (o.reconcile) {
    result.reconciliation = reconcile(replayed.outputs.contents(), result.rgen_outdir, "", {});
    if (!result.reconciliation.file.empty())
      result.reconciliation.file = (fs::path(result.rgen_outdir) / result.reconciliation.file).string();
  }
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

// The replay of the run `found` in the working folder.
std::unique_ptr<ReplayedRun> replay_found(const BudgetOptions& o, const FoundRun& found) {
  auto run = std::make_unique<ReplayedRun>();
  run->options = o;
  run->result.program = found.program;
  run->result.year = found.year;
  run->result.folder = o.workdir;
  if (found.program == "flumerv3")
    surfacewater_budget(run->result, o, run->replayed);
  else
    allocator_budget(run->result, o, run->replayed);
  return run;
}

}  // namespace

ReplayedRunPtr replay_run(const BudgetOptions& options) {
  const BudgetOptions o = as_given(options);
  if (!o.rgen_parfile.empty() || o.year.empty() || (o.program != "flumerv3" && !o.program.starts_with("wellflux")) ||
      (o.program != "flumerv3" && o.factor.empty()))
    throw BudgetError("a replay ahead of its run needs the program, the year and an allocator's factor");
  return ReplayedRunPtr(replay_found(o, FoundRun{o.program, records_year(o.year)}).release());
}

BudgetResult held_against_run(ReplayedRunPtr run) {
  const BudgetOptions& o = run->options;
  BudgetResult& result = run->result;
  if (o.reconcile) {
    // The exceptions listing is shared with the other program of the year:
    // compared only when the folder holds no run of that program.
    std::vector<std::string> skip;
    const fs::path ks = fs::path(o.workdir) / "ks";
    const bool other = result.program == "flumerv3" ? fs::exists(ks / ("check" + result.year + ".out"))
                                                    : fs::exists(ks / ("flumer_check" + result.year + ".out"));
    if (other) skip.push_back("output" + result.year + ".dat");
    result.reconciliation = reconcile(run->replayed.outputs.contents(), ks.string(), "ks/", skip);
  }
  return std::move(result);
}

void ReplayedRunDelete::operator()(ReplayedRun* run) const { delete run; }

BudgetResult budget(const BudgetOptions& options) {
  const BudgetOptions o = as_given(options);
  if (!o.rgen_parfile.empty()) return rgen_run_budget(o);
  return held_against_run(
      ReplayedRunPtr(replay_found(o, find_run(o.workdir, o.program, o.year)).release()));
}

}  // namespace arraytool

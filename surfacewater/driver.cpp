#include "surfacewater/driver.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "grid/grid.h"
#include "grid/inputs.h"
#include "records/convention.h"
#include "records/files.h"
#include "surfacewater/outputs.h"
#include "surfacewater/parameters.h"
#include "surfacewater/passes.h"
#include "surfacewater/tables.h"

namespace surfacewater {
namespace {

constexpr const records::Convention& conv = records::current;

// Input files in the model tree, in the order in which the run opens them.
const std::string parameter_file = "data/ks/sw/flumer.par";
const std::string ibound_file = "static/02.ibound";
const std::string county_file = "data0/cty.flg";
const std::string factor_file = "data/ks/gw/monthlyfactorsbycounty.txt";
const std::string coords_file = "data/ks/40coords.dat";
std::string authacres_file(const std::string& year) { return "data/ks/sw/authacres" + year + ".txt"; }
std::string diversion_file(const std::string& year) { return "data/ks/sw/flumer" + year + ".txt"; }

// Everything that lives for the whole run.
struct SurfaceWaterRun {
  SurfaceWaterRun(records::OutputFile& out, records::Folders where) : console(out), folders(std::move(where)) {}
  records::OutputFile& console;
  records::Folders folders;  // the model tree it reads, the folder it writes into
  std::string year;
  ReturnFlowFactors factors;
  grid::IntArray ibound, icty;
  grid::MonthlyFactors cntyfac;
  grid::TractTable tracts;
  grid::RealArray swret, acres, work;
  GroupData groups;
  DiversionSums sums;
  int ncond = 0;
  grid::Ledger* ledger = nullptr;           // a replay's account of the records
  float sumtr = 0, suma = 0;                // the check file's totals of the arrays
};

// Takes the year. A wrong number of arguments gives the usage line and no run.
bool take_command_line(SurfaceWaterRun& run, int argc, char** argv) {
  if (argc != 2) {
    run.console.list({"rerun with year as argument, e.g. flumer 2010"});
    return false;
  }
  run.year = records::fixed_text(argv[1], 4);
  return true;
}

// The parameter file, then the year and the fixed grid values, as the run
// announces them.
void read_parameters_and_announce(SurfaceWaterRun& run) {
  run.factors = read_parameters(run.folders.input(parameter_file), conv);
  run.console.list({"..Processing year ", run.year});
  run.console.list({"ny,nx,gdx,gdy,xg0,yg0: "});
  run.console.list({grid::nrow, grid::ncol, grid::cell_side, grid::cell_side, grid::x_west, grid::y_south});
}

void read_grid_inputs(SurfaceWaterRun& run) {
  run.console.list({"..reading ibound array"});
  grid::read_ibound(run.ibound, run.folders.input(ibound_file), conv);
  run.console.list({"..reading county flags"});
  grid::read_county(run.icty, run.folders.input(county_file), conv);
  run.console.list({"..reading monthly factors by county"});
  run.cntyfac.read(run.folders.input(factor_file), conv, nullptr);
}

// The first pass over the authorized acres, which are opened here and stay
// open for the distribution pass.
void total_authorized_acres(SurfaceWaterRun& run, std::optional<records::InputFile>& authacres,
                            TractRecord& tract, records::KeptRecords& kept) {
  run.groups.clear();
  run.swret.clear();
  run.acres.clear();
  run.console.list({"..reading authorized acreage by group"});
  authacres.emplace(run.folders.input(authacres_file(run.year)), conv);
  authorized_acreage_pass(*authacres, tract, run.year, run.groups, run.console, &kept);
}

// The diversions are read while the helper still reads the coordinate table;
// what the run shows of them (their console lines, a stop) comes in its turn,
// after the table (show_diversions).
struct DiversionsRead {
  bool opened = false;
  std::exception_ptr stop;
};

DiversionsRead read_diversions(SurfaceWaterRun& run) {
  DiversionsRead read;
  try {
    records::InputFile diversions(run.folders.input(diversion_file(run.year)), conv);
    read.opened = true;
    run.sums = diversion_pass(diversions, run.factors, run.groups, run.ledger);
  } catch (...) {
    read.stop = std::current_exception();
  }
  return read;
}

void read_tract_table(SurfaceWaterRun& run) {
  run.console.list({"..reading coordinates of 40-acre tracts"});
  run.tracts.read(run.folders.input(coords_file), conv);
}

void show_diversions(SurfaceWaterRun& run, const DiversionsRead& read) {
  run.console.list({"..reading diversion, acreage, and system type data"});
  if (read.opened) run.console.list({"Expected fields: grp,pdiv,diversion,acloc,isystype"});
  if (read.stop) std::rethrow_exception(read.stop);
  warn_group_limit(run.groups, run.console);
}

// The second pass over the authorized acres (or their kept records), then the
// file is closed.
void distribute(SurfaceWaterRun& run, records::InputFile& authacres, TractRecord& tract,
                const records::KeptRecords& kept, records::OutputFile& listing) {
  run.ncond = distribution_pass(authacres, tract, run.tracts, run.ibound, run.groups, run.swret, run.acres,
                                listing, &kept, run.ledger);
  authacres.close();
}

// The plot files (filled behind the arrays, closed at the end), the monthly
// arrays, the acreage array and the closing lines of the check file.
void write_outputs(SurfaceWaterRun& run, records::OutputFile& check, records::FilesBehind& plots) {
  run.console.list({"..writing plot files for returns and acreage"});
  write_plot_files(run.folders, run.year, run.swret, run.acres, run.ibound, conv, plots);
  run.console.list({"..writing monthly rcs files and asw file"});
  run.sumtr = write_monthly_arrays(run.folders, run.year, run.swret, run.icty, run.cntyfac, run.work, check);
  run.suma = write_acreage_array(run.folders, run.year, run.acres, check);
  write_closing_lines(check, run.sumtr, run.suma, run.sums);
}

// The phases after the command line.
void run_phases(SurfaceWaterRun& run) {
  // The coordinate table, the largest input, is read on a helper thread from
  // here on; read_tract_table takes it up.
  run.tracts.read_ahead(run.folders.input(coords_file), conv);
  read_parameters_and_announce(run);
  read_grid_inputs(run);

  std::optional<records::InputFile> authacres;
  records::KeptRecords tract_records;  // gone through again by the distribution pass
  TractRecord tract;                   // read into by both passes
  total_authorized_acres(run, authacres, tract, tract_records);
  const DiversionsRead diversions = read_diversions(run);
  read_tract_table(run);
  show_diversions(run, diversions);

  records::OutputFile listing(run.folders, "output" + run.year + ".dat", conv);
  records::OutputFile check(run.folders, "flumer_check" + run.year + ".out", conv);
  distribute(run, *authacres, tract, tract_records, listing);
  records::FilesBehind plots;
  write_outputs(run, check, plots);

  plots.close_all();
  check.close();
  listing.close();
  run.console.flush();
}

}  // namespace

int flumer(int argc, char** argv) {
  auto state = std::make_unique<SurfaceWaterRun>(records::OutputFile::console(conv), records::Folders{});
  SurfaceWaterRun& run = *state;
  if (!take_command_line(run, argc, argv)) return 1;
  run_phases(run);
  return 0;
}

void replay(Replay& how) {
  auto state = std::make_unique<SurfaceWaterRun>(*how.console, how.folders);
  SurfaceWaterRun& run = *state;
  run.year = records::fixed_text(how.year, 4);
  run.ledger = how.ledger;
  run_phases(run);
  how.sums = run.sums;
  how.sumtr = run.sumtr;
  how.suma = run.suma;
  if (how.keep) how.keep(run.swret, run.acres, run.icty, run.cntyfac);
}

}  // namespace surfacewater

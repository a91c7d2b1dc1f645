#include "surfacewater/driver.h"

#include <exception>
#include <memory>
#include <string>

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

// Input files, in the order in which the run opens them.
const std::string parameter_file = "../data/ks/sw/flumer.par";
const std::string ibound_file = "../static/02.ibound";
const std::string county_file = "../data0/cty.flg";
const std::string factor_file = "../data/ks/gw/monthlyfactorsbycounty.txt";
const std::string coords_file = "../data/ks/40coords.dat";
std::string authacres_file(const std::string& year) { return "../data/ks/sw/authacres" + year + ".txt"; }
std::string diversion_file(const std::string& year) { return "../data/ks/sw/flumer" + year + ".txt"; }

// Everything that lives for the whole run.
struct SurfaceWaterRun {
  std::string year;
  ReturnFlowFactors factors;
  grid::IntArray ibound, icty;
  grid::MonthlyFactors cntyfac;
  grid::TractTable tracts;
  grid::RealArray swret, acres, work;
  GroupData groups;
  DiversionSums sums;
  int ncond = 0;
};

// The year and the fixed grid values, as the run announces them.
void announce(const std::string& year, records::OutputFile& console) {
  console.list({"..Processing year ", year});
  console.list({"ny,nx,gdx,gdy,xg0,yg0: "});
  console.list({grid::nrow, grid::ncol, grid::cell_side, grid::cell_side, grid::x_west, grid::y_south});
}

}  // namespace

int flumer(int argc, char** argv) {
  records::OutputFile& console = records::OutputFile::console(conv);
  if (argc != 2) {
    console.list({"rerun with year as argument, e.g. flumer 2010"});
    return 1;
  }
  auto run = std::make_unique<SurfaceWaterRun>();
  run->year = records::fixed_text(argv[1], 4);
  const std::string& year = run->year;
  // The coordinate table, the largest input, is read on a helper thread from
  // here on; it is taken up in its turn below.
  run->tracts.read_ahead(coords_file, conv);

  run->factors = read_parameters(parameter_file, conv);
  announce(year, console);

  console.list({"..reading ibound array"});
  grid::read_ibound(run->ibound, ibound_file, conv);
  console.list({"..reading county flags"});
  grid::read_county(run->icty, county_file, conv);
  console.list({"..reading monthly factors by county"});
  run->cntyfac.read(factor_file, conv, nullptr);

  run->groups.clear();
  run->swret.clear();
  run->acres.clear();

  console.list({"..reading authorized acreage by group"});
  records::InputFile authacres(authacres_file(year), conv);
  records::KeptRecords tract_records;  // gone through again by the distribution pass
  TractRecord tract;                   // read into by both passes
  authorized_acreage_pass(authacres, tract, year, run->groups, console, &tract_records);

  // The diversions are read while the helper still reads the coordinate table;
  // what the run shows of them (their console lines, a stop) comes in its turn,
  // after the table.
  std::exception_ptr diversion_stop;
  bool diversions_opened = false;
  try {
    records::InputFile diversions(diversion_file(year), conv);
    diversions_opened = true;
    run->sums = diversion_pass(diversions, run->factors, run->groups);
  } catch (...) {
    diversion_stop = std::current_exception();
  }

  console.list({"..reading coordinates of 40-acre tracts"});
  run->tracts.read(coords_file, conv);

  console.list({"..reading diversion, acreage, and system type data"});
  if (diversions_opened) console.list({"Expected fields: grp,pdiv,diversion,acloc,isystype"});
  if (diversion_stop) std::rethrow_exception(diversion_stop);
  warn_group_limit(run->groups, console);

  records::OutputFile listing(std::string(chout) + "output" + year + ".dat", conv);
  records::OutputFile check(std::string(chout) + "flumer_check" + year + ".out", conv);
  run->ncond = distribution_pass(authacres, tract, run->tracts, run->ibound, run->groups, run->swret,
                                 run->acres, listing, &tract_records);
  authacres.close();

  // The plot files are filled behind the arrays, and closed at the end.
  records::FilesBehind plots;
  console.list({"..writing plot files for returns and acreage"});
  write_plot_files(year, run->swret, run->acres, run->ibound, conv, plots);

  console.list({"..writing monthly rcs files and asw file"});
  const float sumtr = write_monthly_arrays(year, run->swret, run->icty, run->cntyfac, run->work, check);
  const float suma = write_acreage_array(year, run->acres, check);
  write_closing_lines(check, sumtr, suma, run->sums);

  plots.close_all();
  check.close();
  listing.close();
  console.flush();
  return 0;
}

}  // namespace surfacewater

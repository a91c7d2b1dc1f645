// The allocator run: the command line, then the phases one after the other.
#include "allocator/run.h"

#include <memory>

#include "records/stop.h"

namespace allocator {

Run::Run(const Edition& edition) : Run(edition, records::OutputFile::console(edition.conv)) {}

Run::Run(const Edition& edition, records::OutputFile& out) : ed(edition), console(out) {}

std::string Run::input_path(const std::string& name) const { return folders.input("data/ks/gw/" + name); }

// Takes the year and the Almena factor. A wrong number of arguments gives the
// usage lines and no run.
bool take_command_line(Run& run, int argc, char** argv) {
  if (argc != 3) {
    run.console.list({"usage: wellfluxv9 [year] [almena factor]"});
    run.console.list({"ex. for 2010: wellfluxv9 2010 0.7187758"});
    return false;
  }
  run.year = records::fixed_text(argv[1], 4);
  run.factor_text = records::fixed_text(argv[2], 10);
  run.console.list({"run for year " + run.year + ", almena factor=" + run.factor_text});
  run.almenafactor = records::read_g32(run.factor_text, "almena factor");
  run.console.list({" real version: ", run.almenafactor});
  run.console.list({"..Processing year: ", run.year, " Almena gw-ex area fraction=",
                    run.almenafactor});
  return true;
}

void read_grid_inputs(Run& run) {
  run.console.list({"..reading ibound"});
  grid::read_ibound(run.ibound, run.tree_path("static/02.ibound"), run.ed.conv);
  run.console.list({"..reading county flags"});
  grid::read_county(run.icty, run.tree_path("data0/cty.flg"), run.ed.conv);
  run.console.list({"..reading monthly factors by county"});
  run.cntyfac.read(run.input_path("monthlyfactorsbycounty.txt"), run.ed.conv, &run.console);
}

// The tract listing, written behind the phases after the tract pass, is
// complete once it is closed.
void close_tract_listing(Run& run) {
  if (!run.grouplist) return;
  run.grouplist->close();
  run.grouplist.reset();
}

// The listings open to the end of the run, closed in the order the run
// finished them: the tract listing, the exceptions listing, the check file.
void close_listings(Run& run) {
  close_tract_listing(run);
  if (run.exceptions) run.exceptions->close();
  if (run.check) run.check->close();
}

int run(const Edition& ed, int argc, char** argv) {
  auto state = std::make_unique<Run>(ed);
  Run& r = *state;
  if (!take_command_line(r, argc, argv)) return 1;
  run_phases(r);
  return 0;
}

void run_phases(Run& r) {
  const Edition& ed = r.ed;
  // The coordinate table, the largest input, is read on a helper thread from
  // here on; the tract pass takes it up.
  r.coords.read_ahead(r.tree_path(coords_file), ed.conv);
  read_grid_inputs(r);
  read_almena(r);
  total_authorized_acres(r);
  pumping_pass(r);
  group_means_and_table(r);
  tract_pass(r);
  reassign(r);
  write_plot_files(r);
  write_monthly_grids(r);
  mi_pass(r);
  close_listings(r);
}

}  // namespace allocator

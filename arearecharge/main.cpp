// rgen: monthly recharge arrays from areas and a table of their return flows.
//   usage: rgen <parameter file>
#include <iostream>
#include <string>

#include "assemble.h"
#include "messages.h"
#include "model.h"
#include "output.h"
#include "params.h"
#include "records/about.h"
#include "tokens.h"

namespace {

// A fatal message ends the run with status 1.
int halt(const rgen::fatal& f) {
  std::cout << f.message << std::flush;
  return 1;
}

}  // namespace

static int run_rgen(int argc, char** argv) {
  rgen::settings run;

  if (argc != 2) return halt(rgen::error("Usage: rgen <parameter file>"));
  std::string parfile = rgen::fit(argv[1], rgen::tokenwidth);

  // Every command takes effect as its line is read; the arrays are written
  // only once the whole file has passed its checks.
  if (rgen::status s = rgen::readpar(parfile, run, std::cout)) return halt(*s);
  if (rgen::status s = rgen::endchecks(run)) return halt(*s);

  rgen::arraywriter out;
  if (rgen::status s = rgen::buildyears(run, out)) return halt(*s);
  return 0;
}

static const records::About about = {
    "rgen", "PARAMETER-FILE",
    "Area-return recharge builder: spreads each area's monthly return-flow volume\n"
    "over the area's cells in proportion to their acres and writes one recharge\n"
    "array per month with returns and one area array per year, as text or binary,\n"
    "into the folder that the parameter file's FILE line names.\n"
    "File names in the parameter file are taken from the folder it is run in.\n"
    "Example: rgen rgen.par\n"};

int main(int argc, char** argv) {
  if (auto status = records::answer_about(about, argc, argv)) return *status;
  std::ios::sync_with_stdio(false);
  try {
    return run_rgen(argc, argv);
  } catch (const std::exception& e) {
    // Not a fault of the data (memory exhausted, for example): a message, not an abort.
    std::cout << std::flush;
    std::cerr << "rgen: " << e.what() << std::endl;
    return 1;
  }
}

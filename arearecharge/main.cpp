// rgen: monthly recharge arrays from areas and a table of their return flows.
//   usage: rgen <parameter file>
#include "program.h"

#include "records/about.h"
#include "records/program.h"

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
  records::prepare_memory();
  return rgen::program(argc, argv);
}

// wellfluxv12 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/about.h"
#include "records/stop.h"

static const records::About about = {
    "wellfluxv12", "YEAR ALMENA-FACTOR",
    "Groundwater allocator: puts the year's pumping, irrigation return flow,\n"
    "irrigated acres and m&i pumping on the model cells and writes the monthly\n"
    "pumping (.pmp) and recharge (.rcg) arrays for May to October, the acreage\n"
    "(.agw) and m&i (.mi) arrays, plot files and check listings into ks/.\n"
    "Run it in a working folder that sits beside the model tree's static/, data0/\n"
    "and data/ folders and holds ks/. Example: wellfluxv12 2010 0.7187758\n"};

// The status of run() passes through unchanged, so a wrong command line comes back as 1.
static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv12, argc, argv); }

int main(int argc, char** argv) {
  // Asked before run_program(), so a request for the about text ends here with its own status and
  // no run begins. An empty optional means that the arguments are left for the run.
  if (auto status = records::answer_about(about, argc, argv)) return *status;
  return records::run_program("wellfluxv12", allocator::wellfluxv12.conv, body, argc, argv);
}

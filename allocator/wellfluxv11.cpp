// wellfluxv11 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/about.h"
#include "records/stop.h"

static const records::About about = {
    "wellfluxv11", "YEAR ALMENA-FACTOR",
    "The allocator's edition 11: the job of wellfluxv12 with the group table and\n"
    "the tract listing in one file, one grid row per line in the arrays and the\n"
    "number layout of its time.\n"
    "Run it in a working folder that sits beside the model tree's static/, data0/\n"
    "and data/ folders and holds ks/. Example: wellfluxv11 2010 0.7187758\n"};

// The edition object given here is what sets this program's job apart; the phases behind run() are
// shared between the editions.
static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv11, argc, argv); }

int main(int argc, char** argv) {
  if (auto status = records::answer_about(about, argc, argv)) return *status;
  // The conv passed here has to come from the same edition that body() hands to run(), or one
  // program would mix two editions.
  return records::run_program("wellfluxv11", allocator::wellfluxv11.conv, body, argc, argv);
}

// wellfluxv10 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/about.h"
#include "records/stop.h"

// The about text is what answer_about() works from, and the edition's rules are not repeated in
// it: those come from the edition object that body() passes on.
static const records::About about = {
    "wellfluxv10", "YEAR ALMENA-FACTOR",
    "The allocator's edition 10: the job of wellfluxv12 with the rules, the tract\n"
    "listing and the check file of its time, one grid row per line in the arrays.\n"
    "Run it in a working folder that sits beside the model tree's static/, data0/\n"
    "and data/ folders and holds ks/. Example: wellfluxv10 2010 0.7187758\n"};

// Binds the edition here because run_program() is handed a plain function of argc and argv, with
// no place for an edition.
static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv10, argc, argv); }

int main(int argc, char** argv) {
  if (auto status = records::answer_about(about, argc, argv)) return *status;
  return records::run_program("wellfluxv10", allocator::wellfluxv10.conv, body, argc, argv);
}

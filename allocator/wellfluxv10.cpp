// wellfluxv10 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/program.h"

static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv10, argc, argv); }

int main(int argc, char** argv) {
  return records::run_program("wellfluxv10", allocator::wellfluxv10.conv, body, argc, argv);
}

// wellfluxv11 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/program.h"

static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv11, argc, argv); }

int main(int argc, char** argv) {
  return records::run_program("wellfluxv11", allocator::wellfluxv11.conv, body, argc, argv);
}

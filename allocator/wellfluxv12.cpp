// wellfluxv12 year factor
#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/program.h"

static int body(int argc, char** argv) { return allocator::run(allocator::wellfluxv12, argc, argv); }

int main(int argc, char** argv) {
  return records::run_program("wellfluxv12", allocator::wellfluxv12.conv, body, argc, argv);
}

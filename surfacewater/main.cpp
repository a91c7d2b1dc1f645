// flumerv3 year: the surface-water return builder.
#include "records/convention.h"
#include "records/program.h"
#include "surfacewater/driver.h"

int main(int argc, char** argv) {
  return records::run_program("flumerv3", records::current, surfacewater::flumer, argc, argv);
}

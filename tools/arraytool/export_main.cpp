// arraytool-export: the export command of arraytool, a program of its own so
// that only an export loads the GeoTIFF and NetCDF libraries (loading them
// costs every other command of arraytool more than a tenth of a second).
// arraytool runs it for `arraytool export`; its arguments are the command's.
#include <iostream>

#include "commands.h"
#include "driver.h"
#include "export/export.h"

int main(int argc, char** argv) {
  using namespace arraytool;
  std::ios::sync_with_stdio(false);
  const Args args(argv + 1, argv + argc);
  return drive([&] {
    const int status = export_command(args, std::cout, std::cerr);
    release_export();
    return status;
  });
}

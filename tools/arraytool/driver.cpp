/*
 * Turns the way a command ends into an exit status, adding the hint about --help for a UsageError
 * alone.
 */
#include "driver.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "records/printable.h"

namespace arraytool {

int drive(const std::function<int()>& command) {
  int status = 2;
  try {
    status = command();
  } catch (const UsageError& e) {
    std::cerr << "arraytool: " << records::printable(e.message) << "\n(arraytool --help tells how to use it)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "arraytool: " << records::printable(e.what()) << '\n';
    return 2;
  }
  // Buffered output may fail only when flushed, so a command that returned 0 can still end with 2.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "arraytool: cannot write to standard output: " << std::strerror(errno) << '\n';
    return 2;
  }
  return status;
}

}  // namespace arraytool

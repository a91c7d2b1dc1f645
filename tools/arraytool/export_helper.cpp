/*
 * Turns the running process into the arraytool-export program in its own folder, passing the
 * arguments on unchanged after that program's path; a failed lookup or start ends in an exception.
 */
#include "export_helper.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace arraytool {

void run_export(const Args& args) {
  // Beside the program that runs, whatever name or link it was started by.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the folder of arraytool: " + ec.message());
  const std::string helper = (self.parent_path() / "arraytool-export").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(helper.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Text still buffered here would be lost, since a successful execv discards this program's
  // memory.
  std::cout.flush();
  ::execv(helper.c_str(), argv.data());
  throw std::runtime_error("cannot run the export program " + helper + ": " + std::strerror(errno));
}

}  // namespace arraytool

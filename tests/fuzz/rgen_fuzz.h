// Shared by the rgen fuzz targets: a scratch directory to work in, the fuzz
// bytes as a file there, and the check that a fatal message is one of rgen's.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"

namespace rgenfuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A scratch directory for the files a run reads; the process keeps working
// in its own directory, so that corpus and crash files land where asked.
inline std::string make_scratch() {
  char dir[] = "/tmp/rgen-fuzz-XXXXXX";
  check(::mkdtemp(dir) != nullptr);
  return dir;
}

// Runs f() with the scratch directory as the working directory.
template <class F>
void inside(const std::string& dir, F f) {
  int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(home >= 0 && ::chdir(dir.c_str()) == 0);
  f();
  check(::fchdir(home) == 0);
  ::close(home);
}

// A crash inside the scratch directory would leave its input there: unless
// the command line says otherwise, crash files go to the starting directory.
inline void keep_artifacts_here(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::string_view((*argv)[i]).rfind("-artifact_prefix=", 0) == 0) return;
  static std::string flag;
  static std::vector<char*> args;
  char cwd[4096];
  check(::getcwd(cwd, sizeof cwd) != nullptr);
  flag = std::string("-artifact_prefix=") + cwd + "/";
  args.assign(*argv, *argv + *argc);
  args.push_back(flag.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

inline void put(const char* name, std::string_view bytes) {
  std::FILE* f = std::fopen(name, "wb");
  check(f != nullptr);
  if (!bytes.empty()) check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  check(std::fclose(f) == 0);
}

// Every fatal message a run can end with, as its first text part.
inline bool known(const rgen::fatal& f) {
  static const char* const texts[] = {
      "Usage: rgen <parameter file>", "Error opening parameter file", "Invalid command ",
      "Unknown parameter ", "Invalid FILE directory", "Invalid FILE recharge extension",
      "Invalid FILE area/rate extension", "Unknown FILE option ", "Invalid TRANSIENT start year",
      "Invalid TRANSIENT end year", "Invalid TRANSIENT period", "Invalid IBOUND file name ",
      "Specify AREAs before RETURNs", "Too many AREAs", "Invalid AREA name ", "Invalid AREA file ",
      "Invalid AREA X coordinate", "Invalid AREA Y coordinate", "Invalid AREA acres",
      "Invalid RETURNs file ", "No FILE specified", "No AREAs specified", "No RETURNs specified",
      "Error opening file", "Error reading file", "Error reading file header", "Cannot open file",
      "Cannot read file", "Invalid time label", "Invalid data label", "Data label out of order ",
      "Invalid year-mo in file", "Invalid data in file", "Invalid year-month",
  };
  const std::string& m = f.message;
  if (m.empty() || m[0] != ' ' || m.back() != '\n') return false;
  for (const char* t : texts) {
    std::string_view text(t);
    // A message that is only its text loses the trailing blank of the text.
    while (!text.empty() && text.back() == ' ' && m.size() < text.size() + 2) text.remove_suffix(1);
    if (std::string_view(m).substr(1, text.size()) == text) return true;
  }
  return false;
}

}  // namespace rgenfuzz

/*
 * Builds the reply to a lone --help or --version and sends it through put, whose result becomes
 * the exit status.
 */
#include "records/about.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef SUITE_VERSION
// Used when the build defines no version; a definition from the build must expand to a string.
#define SUITE_VERSION "unknown"
#endif

namespace records {

const char* suite_version() { return SUITE_VERSION; }

namespace {
int put(const std::string& text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush stands first in the expression so that it runs even after a short write; an error on
  // buffered output may show only here.
  ok = std::fflush(stdout) == 0 && ok;
  if (ok) return 0;
  std::fprintf(stderr, "cannot write to standard output\n");
  return 2;
}
}  // namespace

std::optional<int> answer_about(const About& about, int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  const std::string p = about.program;
  if (std::strcmp(argv[1], "--version") == 0)
    return put(p + " (groundwater model input builders) " + SUITE_VERSION + "\n");
  if (std::strcmp(argv[1], "--help") == 0)
    return put("Usage: " + p + " " + about.usage + "\n" + about.summary +
               "\n"
               "  --help     show this help and exit\n"
               "  --version  show the version and exit\n"
               "\n"
               "The manual page tells the rest: man " + p + "\n"
               "(in the source tree: man -l docs/man/" + p + ".1).\n");
  return std::nullopt;
}

}  // namespace records

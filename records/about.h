// What a program says about itself: --help and --version.
#pragma once
#include <optional>

namespace records {

struct About {
  const char* program;  // the program's name, as installed
  const char* usage;    // the command line, after the name ("YEAR ALMENA-FACTOR")
  const char* summary;  // a few lines on what it does and where it runs, each ending in '\n'
};

// The suite's version, as the build gives it ("1.0.0").
const char* suite_version();

// When the command line is exactly one argument, "--help" or "--version",
// writes the answer on standard output and returns the exit status: 0, or 2
// when standard output cannot be written. Any other command line is left to
// the program (nullopt).
std::optional<int> answer_about(const About& about, int argc, char** argv);

}  // namespace records

// A scratch directory for one test, with helpers to lay out input files and
// to run rgen in it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"

namespace rgentest {

// A scratch directory for one test (files below it are named relative to it).
class workdir : public testsupport::ScratchTree {
 public:
  workdir() : ScratchTree("rgen-test") {}
  std::string path() const { return root().string(); }
};

using outcome = testsupport::RunResult;

// Runs rgen in the directory with the given arguments.
outcome run(const workdir& dir, const std::vector<std::string>& args);
// Writes rgen.par and runs rgen on it.
outcome runpar(const workdir& dir, const std::string& par);

// An acreage file: a header line, then 165 rows; cells not given are 0.
// Cells are keyed (row, column), both from 1. `perline` values to a line.
std::string acreage(const std::map<std::pair<int, int>, std::string>& cells, int perline = 326,
                    const std::string& header = "acres");

// A row of 326 two-character fields, all holding the same text.
std::string flagrow(const std::string& field);

// The 53790 doubles of a BIN array, checking its record lengths.
std::vector<double> binvalues(const std::string& bytes);

}  // namespace rgentest

// A scratch directory for one test, with helpers to lay out input files and
// to run rgen in it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rgentest {

class workdir {
 public:
  workdir();
  ~workdir();
  workdir(const workdir&) = delete;
  workdir& operator=(const workdir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }
  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void mkdir(const std::string& rel) const;
  // Every file and directory below the scratch directory, by relative path:
  // a file's content, or "<dir>".
  std::map<std::string, std::string> snapshot() const;
  // Names of the files in a sub-directory, sorted.
  std::vector<std::string> list(const std::string& rel) const;

 private:
  std::string path_;
};

struct outcome {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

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

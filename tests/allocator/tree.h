// A temporary working tree for one allocator run: the model's data folders beside
// a working directory with its output directory ks/, small inputs written by the
// test, the program run there, and its outputs read back.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scratch.h"

namespace alloctest {

using Result = testsupport::RunResult;

// The model's data folders (static, data0, data/ks/gw) beside the working
// directory work/ with its output directory ks/.
class Tree : public testsupport::ScratchTree {
 public:
  Tree();

  // Boundary flags and county numbers, (jloc, iloc) from 1; every cell starts
  // active and in county 0. They are written when the program runs.
  void set_ibound(int jloc, int iloc, int v) { ibound_[(iloc - 1) * 326 + jloc - 1] = v; }
  void set_county(int jloc, int iloc, int v) { county_[(iloc - 1) * 326 + jloc - 1] = v; }
  bool write_grid = true;  // false: leave the boundary and county files out
  // Writes the boundary and county files now (a test may then spoil them and
  // set write_grid to false so that the run keeps them as they are).
  void write_grid_files() const;

  // Names of the files in work/ks, sorted.
  std::vector<std::string> outputs() const { return list("work/ks"); }

  // Runs the program in work/ with the arguments.
  Result run(const std::string& program, const std::vector<std::string>& args);

 private:
  std::vector<int> ibound_, county_;
};

// Monthly factors: every county 0.5 in May and 0.1 in June to October, except
// the counties given here (May factor).
std::string factors(const std::map<int, std::string>& may = {});

// Expected model arrays: every cell "0.0" except the given nodes, whose fields
// are given as they stand (right-justified field text, e.g. "  20.0").
std::string values_per_line(const std::map<int, std::string>& fields, const std::string& zero);
std::string rows_per_line(const std::map<int, std::string>& fields);

// List-style items as this system writes them, to build expected lines.
std::string I(int v);                      // 11 characters
std::string R(const std::string& digits);  // current real field: digits in 12, 4 blanks
std::string E(const std::string& digits);  // earlier editions: digits in 11, 4 blanks
// One list-style line of already edited value fields and texts: a leading blank,
// one blank between items except between two texts.
struct Item {
  std::string s;
  bool text;
};
Item T(const std::string& s);  // a text item
Item V(const std::string& s);  // an edited value field
std::string L(const std::vector<Item>& items);

}  // namespace alloctest

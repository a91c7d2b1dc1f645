// A small working tree for whole runs of flumerv3: the data folders beside a
// working directory "work" with its output directory "ks/", and the run of the
// built program in it.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scratch.h"

namespace flumertest {

// One cell value of a "(326i2)" file.
struct Cell {
  int col, row, value;
};

// 165 records of two-character integer fields, row 1 first; every cell not named is 0.
std::string i2_rows(const std::vector<Cell>& cells);

// The grid inputs of a run: boundary, county, monthly factors and tract coordinates.
struct Landscape {
  std::vector<Cell> ibound;
  std::vector<Cell> county;
  std::string factors;  // 44 records
  std::string coords;   // township, range, section, tract, x, y
};

// Active cells (10,5) county 3, (11,5) county 0, (20,8) county 1 and (21,8)
// county 1 with ibound -1; (30,9) inactive. County 1 has the factors 0.5, 0.1,
// 0.1, 0.1, 0.1, 0.1; county 3 has 0.25, 0.25, 0.25, 0.125, 0.125, 0.0; the
// other counties 0. Tracts 1,1,1,1 to 1,1,1,5 lie on the centres of those five
// cells; tract 1,1,1,6 lies 100 feet west of the grid in row 5; tract 1,1,1,7
// 100 feet north of the grid in column 10; tract 1,1,1,8 on the south edge in
// column 10.
Landscape standard_landscape();

using RunResult = testsupport::RunResult;

// The data folders (static, data0, data/ks/gw, data/ks/sw) with the landscape's
// grid inputs, beside the working directory work/ with its output directory ks/.
class Tree : public testsupport::ScratchTree {
 public:
  explicit Tree(const Landscape& land = standard_landscape());

  // The surface-water inputs of the year 2010.
  void parameters(const std::string& text) const { write("data/ks/sw/flumer.par", text); }
  void authacres(const std::string& text) const { write("data/ks/sw/authacres2010.txt", text); }
  void diversions(const std::string& text) const { write("data/ks/sw/flumer2010.txt", text); }
  // An output file in work/ks/.
  std::string output(const std::string& name) const { return read("work/ks/" + name); }
  std::vector<std::string> outputs() const { return list("work/ks"); }  // sorted

  // Runs flumerv3 with the arguments in work/.
  RunResult run(const std::vector<std::string>& args = {"2010"}) const {
    return ScratchTree::run(FLUMERV3_PATH, args, "work");
  }
};

// A model array file: 53790 lines of "   0.0" except the lines named by node.
std::string array_file(const std::map<int, std::string>& lines);

// Repeats a line n times.
std::string lines(const std::string& line, int n);

}  // namespace flumertest

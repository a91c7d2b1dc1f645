// One sample run of each program, made once per test process and shared by
// the tests: the sample tree, the groundwater allocator's outputs in both of
// its array layouts, the surface-water builder's and the area-return
// builder's as text and as binary records. One m&i record of the sample is
// made so large that its cell is written as asterisks.
#pragma once
#include <string>
#include <vector>

#include "scratch.h"

namespace toolstest {

struct Runs {
  testsupport::ScratchTree tree{"arraytool-runs"};
  // Folders below the tree's root.
  std::string v12 = "v12/ks";    // wellfluxv12: one value per line
  std::string v11 = "v11/ks";    // wellfluxv11: one row per line
  std::string sw = "sw/ks";      // flumerv3
  std::string rgen = "rgen/out";  // rgen, text
  std::string rgen_bin = "rgen/bin";  // rgen, binary records
  int starred_node = 0;  // the node of the .mi written as asterisks
  std::string at(const std::string& rel) const { return tree.at(rel); }
};

// The runs, made at the first call.
const Runs& runs();

// Runs arraytool in the folder cwd below the tree's root.
testsupport::RunResult arraytool(const std::vector<std::string>& args, const std::string& cwd = ".");

// The ibound flags of the sample tree, by node - 1 (read here, by hand).
const std::vector<int>& sample_ibound();

// Independent readings of the layouts, by node - 1.
std::vector<double> values_per_line(const std::string& text);
std::vector<double> rows_per_line(const std::string& text);
std::vector<double> list_rows(const std::string& text);
std::vector<double> binary_record(const std::string& bytes);

}  // namespace toolstest

/*
 * Builds one scratch tree holding a sample run of each program, and reads output files back into
 * plain vectors without using arraytool's own readers. runs() makes the tree at its first call,
 * and arraytool() and sample_ibound() go through it, so any of them can start the whole set-up. A
 * step that fails throws, which keeps tests from working on half-made runs. The oversized record
 * must be in the data before the programs run, and the work folder must be copied before they
 * write to it.
 */
#include "runs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "grid/grid.h"

namespace fs = std::filesystem;

namespace toolstest {

namespace {

void must(const testsupport::RunResult& r, const std::string& what) {
  if (r.status != 0) throw std::runtime_error(what + " failed with status " + std::to_string(r.status) + ": " + r.err);
}

std::unique_ptr<Runs> make_runs() {
  auto r = std::make_unique<Runs>();
  const testsupport::ScratchTree& t = r->tree;
  must(t.run(GENERATE_SAMPLE, {t.root().string(), "sample"}), "generate_sample");

  // One m&i record far too large for its field, on the cell of the first one.
  std::string mi = t.read("data/ks/gw/2010mi.txt");
  // Only the first record is parsed; its coordinates are used again so that the added record falls
  // on the same cell.
  std::istringstream first(mi.substr(0, mi.find('\n')));
  std::string grp, pdid, x, y;
  first >> grp >> pdid >> x >> y;
  // The text must already end in a newline, or the new record would run on from the last one.
  t.write("data/ks/gw/2010mi.txt", mi + "9 99999 " + x + " " + y + " 0 0 0 123456.0\n");
  const grid::Located at = grid::locate(std::stof(x), std::stof(y), grid::Placement::Truncate);
  r->starred_node = grid::node(at.jloc, at.iloc);

  // Each program gets its own copy because the outputs share names, such as ks/2010.mi from both
  // wellflux programs.
  for (const char* w : {"v12", "v11", "sw"}) fs::copy(t.at("work"), t.at(w), fs::copy_options::recursive);
  must(t.run(WELLFLUXV12, {"2010", "0.7187758"}, "v12"), "wellfluxv12");
  must(t.run(WELLFLUXV11, {"2010", "0.7187758"}, "v11"), "wellfluxv11");
  must(t.run(FLUMERV3, {"2010"}, "sw"), "flumerv3");

  t.mkdir("rgen/out");
  t.mkdir("rgen/bin");
  std::string par = t.read("rgen/rgen.par");
  // The replacement covers exactly the 16 characters searched for; the rest of the line stays.
  const std::size_t f = par.find("FILE out rch are");
  if (f == std::string::npos) throw std::runtime_error("rgen.par has no FILE line as expected");
  t.write("rgen/bin.par", par.replace(f, 16, "FILE bin rch are BIN"));
  must(t.run(RGEN, {"rgen.par"}, "rgen"), "rgen");
  must(t.run(RGEN, {"bin.par"}, "rgen"), "rgen BIN");
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Asterisks become NaN, which check_cells tells apart from any number. A blank field reads as 0.
double field(const std::string& s) {
  if (s.find('*') != std::string::npos) return std::nan("");
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

// If make_runs throws, the static stays unset and the next call starts again with a new tree.
const Runs& runs() {
  // Kept to the end of the process, when its tree is removed.
  static const std::unique_ptr<Runs> r = make_runs();
  return *r;
}

testsupport::RunResult arraytool(const std::vector<std::string>& args, const std::string& cwd) {
  return runs().tree.run(ARRAYTOOL, args, cwd);
}

const std::vector<int>& sample_ibound() {
  static const std::vector<int> flags = [] {
    std::vector<int> v;
    for (const std::string& line : lines_of(runs().tree.read("static/02.ibound"))) {
      if (v.size() == std::size_t(grid::nnode)) break;
      for (int c = 0; c < grid::ncol; ++c) {
        // Each flag takes two characters, so column 3 is read from offsets 4 and 5. Columns beyond
        // the end of a short line count as 0, which keeps later rows in step.
        const std::string f = std::size_t(2 * c) < line.size() ? line.substr(std::size_t(2 * c), 2) : "";
        v.push_back(std::atoi(f.c_str()));
      }
    }
    return v;
  }();
  return flags;
}

std::vector<double> values_per_line(const std::string& text) {
  std::vector<double> v;
  for (const std::string& l : lines_of(text)) v.push_back(field(l));
  return v;
}

// Cuts by width, not at blanks, so fields that touch stay apart. A remainder under six characters
// is dropped.
std::vector<double> rows_per_line(const std::string& text) {
  std::vector<double> v;
  for (const std::string& l : lines_of(text))
    for (std::size_t c = 0; c + 6 <= l.size(); c += 6) v.push_back(field(l.substr(c, 6)));
  return v;
}

std::vector<double> list_rows(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
  return v;
}

// Skips eight bytes at each end; 53790 values therefore need 430336 bytes. The text must hold at
// least 16 bytes, as the subtraction is unsigned.
std::vector<double> binary_record(const std::string& bytes) {
  std::vector<double> v((bytes.size() - 16) / 8);
  std::memcpy(v.data(), bytes.data() + 8, v.size() * 8);
  return v;
}

}  // namespace toolstest

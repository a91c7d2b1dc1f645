#include "tree.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace flumertest {

std::string i2_rows(const std::vector<Cell>& cells) {
  std::string text;
  for (int row = 1; row <= 165; ++row) {
    int last = 0;
    for (const Cell& c : cells)
      if (c.row == row) last = std::max(last, c.col);
    std::string line(std::size_t(2 * last), ' ');
    for (const Cell& c : cells) {
      if (c.row != row) continue;
      char field[8];
      std::snprintf(field, sizeof field, "%2d", c.value);
      line.replace(std::size_t(2 * (c.col - 1)), 2, field);
    }
    text += line + "\n";
  }
  return text;
}

Landscape standard_landscape() {
  Landscape land;
  land.ibound = {{10, 5, 1}, {11, 5, 1}, {20, 8, 1}, {21, 8, -1}, {30, 9, 0}};
  land.county = {{10, 5, 3}, {11, 5, 0}, {20, 8, 1}, {21, 8, 1}, {30, 9, 1}};
  for (int c = 1; c <= 44; ++c) {
    if (c == 1)
      land.factors += "1 0.5 0.1 0.1 0.1 0.1 0.1 Allen\n";
    else if (c == 3)
      land.factors += "3 0.25 0.25 0.25 0.125 0.125 0.0 Barber\n";
    else
      land.factors += std::to_string(c) + " 0 0 0 0 0 0 County" + std::to_string(c) + "\n";
  }
  land.coords =
      "1 1 1 1 316183.0 14940246.0\n"   // centre of (10,5)
      "1 1 1 2 321463.0 14940246.0\n"   // centre of (11,5)
      "1 1 1 3 368983.0 14924406.0\n"   // centre of (20,8)
      "1 1 1 4 374263.0 14924406.0\n"   // centre of (21,8)
      "1 1 1 5 421783.0 14919126.0\n"   // centre of (30,9), inactive
      "1 1 1 6 265923.0 14940246.0\n"   // 100 feet west of the west edge
      "1 1 1 7 316183.0 14964106.0\n"   // 100 feet north of the north edge
      "1 1 1 8 316183.0 14092806.0\n";  // on the south edge
  return land;
}

Tree::Tree(const Landscape& land) {
  std::string base = (fs::temp_directory_path() / "flumer-XXXXXX").string();
  if (!mkdtemp(base.data())) throw std::runtime_error("cannot make a temporary directory");
  root_ = base;
  for (const char* d : {"static", "data0", "data/ks/gw", "data/ks/sw", "work/ks"})
    fs::create_directories(root_ / d);
  put("static/02.ibound", i2_rows(land.ibound));
  put("data0/cty.flg", "county flags of the model cells\n" + i2_rows(land.county));
  put("data/ks/gw/monthlyfactorsbycounty.txt", land.factors);
  put("data/ks/40coords.dat", land.coords);
  parameters("2   return-flow factors by system type\n0.5   flood\n0.25  furrow\n");
  authacres("");
  diversions("");
}

Tree::~Tree() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void Tree::put(const std::string& rel, const std::string& text) const {
  std::ofstream f(root_ / rel, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + rel);
}

std::string Tree::get(const std::string& rel) const {
  std::ifstream f(root_ / rel, std::ios::binary);
  if (!f) return "<no file " + rel + ">";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Tree::has(const std::string& rel) const { return fs::exists(root_ / rel); }

void Tree::remove(const std::string& rel) const { fs::remove_all(root_ / rel); }

std::vector<std::string> Tree::outputs() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / "work/ks")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Tree::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    std::string rel = fs::relative(e.path(), root_).string();
    if (rel == "stdout" || rel == "stderr") continue;
    files[rel] = e.is_directory() ? std::string("<dir>") : get(rel);
  }
  return files;
}

RunResult Tree::run(const std::vector<std::string>& args) const {
  // Each word between apostrophes for the shell.
  auto quote = [](std::string& cmd, const std::string& s) {
    cmd += ' ';
    cmd += '\'';
    for (char c : s) {
      if (c == '\'')
        cmd.append("'\\''");
      else
        cmd += c;
    }
    cmd += '\'';
  };
  std::string cmd = "cd";
  quote(cmd, (root_ / "work").string());
  cmd.append(" &&");
  quote(cmd, FLUMERV3_PATH);
  for (const auto& a : args) quote(cmd, a);
  cmd.append(" >");
  quote(cmd, (root_ / "stdout").string());
  cmd.append(" 2>");
  quote(cmd, (root_ / "stderr").string());
  cmd.append(" </dev/null");
  int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = get("stdout");
  r.err = get("stderr");
  return r;
}

std::string array_file(const std::map<int, std::string>& values) {
  std::string text;
  text.reserve(53790 * 7);
  for (int node = 1; node <= 53790; ++node) {
    auto it = values.find(node);
    text += it == values.end() ? std::string("   0.0") : it->second;
    text += '\n';
  }
  return text;
}

std::string lines(const std::string& line, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line + "\n";
  return text;
}

}  // namespace flumertest

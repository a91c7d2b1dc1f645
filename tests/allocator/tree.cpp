#include "tree.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace alloctest {

Tree::Tree() : ibound_(326 * 165, 1), county_(326 * 165, 0) {
  std::string tmpl = (fs::temp_directory_path() / "allocXXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root = tmpl;
  for (const char* d : {"static", "data0", "data/ks/gw", "work/ks"}) fs::create_directories(root / d);
}

Tree::~Tree() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

void Tree::write(const std::string& rel, const std::string& content) const {
  fs::create_directories((root / rel).parent_path());
  std::ofstream(root / rel, std::ios::binary) << content;
}

void Tree::remove(const std::string& rel) const { fs::remove(root / rel); }

bool Tree::exists(const std::string& rel) const { return fs::exists(root / rel); }

std::string Tree::read(const std::string& rel) const {
  std::ifstream in(root / rel, std::ios::binary);
  if (!in) return "<missing " + rel + ">";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Tree::outputs() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "work/ks")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Tree::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (rel == "stdout.txt" || rel == "stderr.txt") continue;
    files[rel] = e.is_directory() ? std::string("<dir>") : read(rel);
  }
  return files;
}

static std::string i2_rows(const std::vector<int>& v) {
  std::string s;
  for (int i = 0; i < 165; ++i) {
    for (int j = 0; j < 326; ++j) {
      std::string f = std::to_string(v[i * 326 + j]);
      s += std::string(2 - f.size(), ' ') + f;
    }
    s += '\n';
  }
  return s;
}

void Tree::write_grid_files() const {
  write("static/02.ibound", i2_rows(ibound_));
  write("data0/cty.flg", "county numbers\n" + i2_rows(county_));
}

Result Tree::run(const std::string& program, const std::vector<std::string>& args) {
  if (write_grid) write_grid_files();
  const fs::path out = root / "stdout.txt", err = root / "stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "work").c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read("stdout.txt");
  r.err = read("stderr.txt");
  return r;
}

std::string factors(const std::map<int, std::string>& may) {
  std::string s;
  for (int c = 1; c <= 44; ++c) {
    auto it = may.find(c);
    s += std::to_string(c) + " " + (it == may.end() ? "0.5" : it->second) +
         " 0.1 0.1 0.1 0.1 0.1 County" + std::to_string(c) + "\n";
  }
  return s;
}

std::string values_per_line(const std::map<int, std::string>& fields, const std::string& zero) {
  std::string s;
  for (int node = 1; node <= 326 * 165; ++node) {
    auto it = fields.find(node);
    s += (it == fields.end() ? zero : it->second) + "\n";
  }
  return s;
}

std::string rows_per_line(const std::map<int, std::string>& fields) {
  std::string s;
  for (int node = 1; node <= 326 * 165; ++node) {
    auto it = fields.find(node);
    s += it == fields.end() ? "   0.0" : it->second;
    if (node % 326 == 0) s += "\n";
  }
  return s;
}

static std::string right(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string I(int v) { return right(std::to_string(v), 11); }
std::string R(const std::string& digits) { return right(digits, 12) + "    "; }
std::string E(const std::string& digits) { return right(digits, 11) + "    "; }
Item T(const std::string& s) { return {s, true}; }
Item V(const std::string& s) { return {s, false}; }

std::string L(const std::vector<Item>& items) {
  std::string s = " ";
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && !(items[k - 1].text && items[k].text)) s += " ";
    s += items[k].s;
  }
  return s + "\n";
}

}  // namespace alloctest

#include "workdir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rgentest {

workdir::workdir() {
  std::string tmpl = (fs::temp_directory_path() / "rgen-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

workdir::~workdir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void workdir::write(const std::string& rel, const std::string& content) const {
  fs::create_directories(fs::path(at(rel)).parent_path());
  std::ofstream f(at(rel), std::ios::binary);
  f << content;
}

std::string workdir::read(const std::string& rel) const {
  std::ifstream f(at(rel), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool workdir::exists(const std::string& rel) const { return fs::exists(at(rel)); }

void workdir::mkdir(const std::string& rel) const { fs::create_directories(at(rel)); }

std::vector<std::string> workdir::list(const std::string& rel) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(at(rel))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> workdir::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(path_)) {
    std::string rel = fs::relative(e.path(), path_).string();
    files[rel] = e.is_directory() ? std::string("<dir>") : read(rel);
  }
  return files;
}

namespace {
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

outcome run(const workdir& dir, const std::vector<std::string>& args) {
  std::string cmd = "cd " + quote(dir.path()) + " && " + quote(RGEN_BINARY);
  for (const auto& a : args) cmd.append(" ").append(quote(a));
  cmd += " >.stdout 2>.stderr </dev/null";
  int rc = std::system(cmd.c_str());
  outcome o;
  o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  o.out = dir.read(".stdout");
  o.err = dir.read(".stderr");
  fs::remove(dir.at(".stdout"));
  fs::remove(dir.at(".stderr"));
  return o;
}

outcome runpar(const workdir& dir, const std::string& par) {
  dir.write("rgen.par", par);
  return run(dir, {"rgen.par"});
}

std::string acreage(const std::map<std::pair<int, int>, std::string>& cells, int perline,
                    const std::string& header) {
  std::string s = header + "\n";
  for (int r = 1; r <= 165; ++r) {
    for (int c = 1; c <= 326; ++c) {
      auto it = cells.find({r, c});
      s += it == cells.end() ? "0" : it->second;
      s += (c % perline == 0 || c == 326) ? "\n" : " ";
    }
  }
  return s;
}

std::string flagrow(const std::string& field) {
  std::string s;
  for (int c = 0; c < 326; ++c) s += field;
  return s;
}

std::vector<double> binvalues(const std::string& bytes) {
  std::vector<double> v;
  if (bytes.size() != 430336) return v;
  std::int64_t head = 0, tail = 0;
  std::memcpy(&head, bytes.data(), 8);
  std::memcpy(&tail, bytes.data() + 430328, 8);
  if (head != 430320 || tail != 430320) return v;
  v.resize(53790);
  std::memcpy(v.data(), bytes.data() + 8, 430320);
  return v;
}

}  // namespace rgentest

/*
 * Lays out the input folders of an allocator run and formats the text its tests expect back. The
 * boundary and county grids stay in memory, row by row, until run() writes them, so cells must be
 * set before it; with write_grid false the files on disk are used as they stand. The array helpers
 * number nodes in the same row order from 1, so node 326 ends row 1.
 */
#include "tree.h"



namespace fs = std::filesystem;

namespace alloctest {

Tree::Tree() : ScratchTree("alloc"), ibound_(326 * 165, 1), county_(326 * 165, 0) {
  for (const char* d : {"static", "data0", "data/ks/gw", "work/ks"}) mkdir(d);
}

static std::string i2_rows(const std::vector<int>& v) {
  std::string s;
  for (int i = 0; i < 165; ++i) {
    for (int j = 0; j < 326; ++j) {
      std::string f = std::to_string(v[i * 326 + j]);
      // Two characters per field: a longer value would make the unsigned 2 - f.size() wrap to a
      // huge count, so values must lie between -9 and 99.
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
  return ScratchTree::run(program, args, "work");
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
    // A value keeps a blank on both sides while neighbouring texts run together: V("1"), T("a"),
    // T("b") gives " 1 ab".
    if (k > 0 && !(items[k - 1].text && items[k].text)) s += " ";
    s += items[k].s;
  }
  return s + "\n";
}

}  // namespace alloctest

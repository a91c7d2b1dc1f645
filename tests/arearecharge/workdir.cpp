/*
 * Builds input texts for rgen tests, starts the program in a scratch directory and unpacks its
 * binary arrays, all on a grid of 165 rows by 326 columns.
 */
#include "workdir.h"

#include <cstdint>
#include <cstring>

namespace rgentest {

outcome run(const workdir& dir, const std::vector<std::string>& args) { return dir.run(RGEN_BINARY, args); }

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
      // Column 326 always ends the line, so each row starts on a new one: perline 100 gives lines
      // of 100, 100, 100 and 26 values.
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
  // Any mismatch in size or lengths returns an empty vector.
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

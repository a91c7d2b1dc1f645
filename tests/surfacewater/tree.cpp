/*
 * Builds the input files of a small surface-water run as text and lays them out in a scratch tree.
 * A landscape holds cell lists and ready-made records; the Tree constructor turns the cell lists
 * into fixed-width rows and writes everything to the folders the program reads. It also writes
 * default parameters and empty acreage and diversion files, so a test replaces only the inputs it
 * is about, before it starts the run. The two helpers at the end make model array files and
 * repeated lines.
 */
#include "tree.h"


#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace flumertest {

std::string i2_rows(const std::vector<Cell>& cells) {
  std::string text;
  for (int row = 1; row <= 165; ++row) {
    int last = 0;
    for (const Cell& c : cells)
      if (c.row == row) last = std::max(last, c.col);
    // A row is only as long as its last named cell needs, and a row without cells is an empty
    // line. Cell (10,5) makes row 5 twenty characters long, with its value in the last two.
    std::string line(std::size_t(2 * last), ' ');
    for (const Cell& c : cells) {
      if (c.row != row) continue;
      char field[8];
      std::snprintf(field, sizeof field, "%2d", c.value);
      // Exactly two characters are replaced, so a value has to lie between -9 and 99; a longer one
      // would shift the cells after it.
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

Tree::Tree(const Landscape& land) : ScratchTree("flumer") {
  for (const char* d : {"static", "data0", "data/ks/gw", "data/ks/sw", "work/ks"}) mkdir(d);
  write("static/02.ibound", i2_rows(land.ibound));
  write("data0/cty.flg", "county flags of the model cells\n" + i2_rows(land.county));
  write("data/ks/gw/monthlyfactorsbycounty.txt", land.factors);
  write("data/ks/40coords.dat", land.coords);
  parameters("2   return-flow factors by system type\n0.5   flood\n0.25  furrow\n");
  authacres("");
  diversions("");
}

std::string array_file(const std::map<int, std::string>& values) {
  std::string text;
  // Each default line is six characters and a line end.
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

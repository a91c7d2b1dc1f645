// Drawing one picture into a PNG file: the map of the cells, the outlines of
// the active cells and of the counties, the title lines, the legend bar with
// its ticks and unit, and the key of the special colours.
#pragma once
#include <algorithm>
#include <cairo.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "grid/arrayfile.h"
#include "grid/grid.h"
#include "pictures/layout.h"
#include "pictures/png.h"
#include "pictures/scale.h"

namespace arraytool {

struct Picture {
  const grid::ArrayFile* cells = nullptr;  // the values to draw
  std::vector<bool> active;                // by node - 1; empty: every cell active
  const grid::IntArray* counties = nullptr;  // outlines drawn when given
  Scale scale;
  std::string title;     // first line
  std::string subtitle;  // second line
  std::string note;      // third line
  std::string unit;      // above the bar
  bool has_boundary = false;  // the key shows the colour of cells outside the model
  long asterisks = 0;         // the key counts them
  long not_finite = 0;        // cells holding NaN or an infinity, drawn in the colour of the asterisks
  std::string asterisk_label = "written as asterisks";
  Window window;              // the cells drawn: the whole grid, or a part of it
  std::vector<bool> ringed;   // by node - 1: cells drawn with a ring around them; empty: none
  std::string ring_label;     // the key's text for the ring
  bool locator = false;       // the whole model below the key, the window outlined on it
  bool county_labels = false; // each county's number written on it where it has room
  // A map of categories instead of values: each cell's category by node - 1
  // (0: none, drawn as a value of 0), category c in the colour and with the
  // key text of category_keys[c - 1]; no legend bar.
  std::vector<int> category;
  std::vector<std::pair<Rgb, std::string>> category_keys;
};

// What the picture needs besides its map.
LayoutExtras extras_of(const Picture& p);

// The ring around a marked cell: a circle about the cell's centre, from
// ring_inner(cell) to ring_inner(cell) + ring_width pixels out; at the
// default 4 pixels a cell it is 19 pixels across.
inline constexpr Rgb ring_colour{0, 0, 0};
inline constexpr double ring_width = 2.5;
inline double ring_inner(int cell) { return std::max(7.0, 0.71 * cell + 2); }

struct DrawError : std::runtime_error {
  explicit DrawError(const std::string& m) : std::runtime_error(m) {}
};

// Draws the picture at `cell` pixels a cell into png_path, which appears
// whole or not at all (an earlier picture of that name stays when the new one
// cannot be written).
void draw_picture(const Picture& p, int cell, const std::string& png_path);
// The same picture as the bytes of a PNG file; `what` names it in messages.
std::string draw_picture_png(const Picture& p, int cell, const std::string& what);

// Gives back what the drawing library and the font library keep for the
// whole process (font caches, the font configuration), at the end of a run
// that drew pictures; nothing may be drawn after it.
void release_drawing();

}  // namespace arraytool

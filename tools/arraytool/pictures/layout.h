// Where everything of a picture goes, in pixels: the title lines above, the
// map of the grid or of a part of it (its first row at the top, its first
// column at the left, one cell a square of `cell` pixels; a part has the row
// and column numbers on its edges), the legend bar with its ticks to the
// right, and the key of the special colours below the bar.
#pragma once

#include "grid/grid.h"

namespace arraytool {

// The cells a map shows: columns j0 .. j0 + cols - 1, rows i0 .. i0 + rows - 1.
struct Window {
  int j0 = 1, i0 = 1;
  int cols = grid::ncol, rows = grid::nrow;
  bool numbered = false;  // row and column numbers on the edges of the map
  bool holds(int jloc, int iloc) const {
    return jloc >= j0 && jloc < j0 + cols && iloc >= i0 && iloc < i0 + rows;
  }
};

struct Layout {
  int cell = 4;
  Window window;
  int width = 0, height = 0;
  int margin = 0;
  int title_size = 0, text_size = 0;  // font sizes in pixels
  int title_base = 0, subtitle_base = 0, note_base = 0;  // baselines of the three title lines
  int map_x = 0, map_y = 0, map_w = 0, map_h = 0;
  int bar_x = 0, bar_y = 0, bar_w = 0, bar_h = 0;
  int label_x = 0;  // left end of the tick labels
  int unit_base = 0, scale_base = 0;  // baselines of the two lines above the bar
  int key_x = 0, key_y = 0, key_row = 0, key_box = 0;  // the key: one row per special colour
  // The locator below the key: the whole model at loc_cell pixels a cell,
  // with the window drawn on it; loc_w 0 when there is none.
  int loc_x = 0, loc_y = 0, loc_w = 0, loc_h = 0, loc_cell = 1, loc_base = 0;
};

// How much a picture holds besides its map: the rows of its key, and whether
// it has a locator of the whole model.
struct LayoutExtras {
  int key_rows = 4;
  bool locator = false;
  bool bar = true;  // a legend bar; false: the key alone (a map of categories)
};

Layout picture_layout(int cell, const Window& window = {}, const LayoutExtras& extras = {});

struct Pixel {
  int x = 0, y = 0;
};

// The top-left pixel of cell (jloc, iloc).
inline Pixel cell_pixel(const Layout& l, int jloc, int iloc) {
  return {l.map_x + (jloc - l.window.j0) * l.cell, l.map_y + (iloc - l.window.i0) * l.cell};
}
// The pixel at the middle of a cell: the one a test looks at, never touched by
// an outline.
inline Pixel cell_middle(const Layout& l, int jloc, int iloc) {
  Pixel p = cell_pixel(l, jloc, iloc);
  return {p.x + l.cell / 2, p.y + l.cell / 2};
}

}  // namespace arraytool

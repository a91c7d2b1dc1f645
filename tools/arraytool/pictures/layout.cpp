/*
 * Computes the pixel positions of a picture in one pass, each built from values set earlier, so
 * the order of the assignments matters. Nothing is drawn here.
 */
#include "pictures/layout.h"

#include <algorithm>

#include "grid/grid.h"

namespace arraytool {

Layout picture_layout(int cell, const Window& window, const LayoutExtras& extras) {
  Layout l;
  l.cell = cell;
  l.window = window;
  l.margin = 16;
  l.title_size = 20;
  l.text_size = 14;
  l.title_base = l.margin + l.title_size;
  l.subtitle_base = l.title_base + l.text_size + 10;
  l.note_base = l.subtitle_base + l.text_size + 6;
  // Room for the row numbers left of the map and the column numbers above it.
  l.map_x = l.margin + (window.numbered ? 36 : 0);
  l.map_y = l.note_base + 16 + (window.numbered ? l.text_size + 8 : 0);
  l.map_w = window.cols * cell;
  l.map_h = window.rows * cell;

  l.bar_x = l.map_x + l.map_w + 32;
  l.unit_base = l.map_y + l.text_size;
  l.scale_base = l.unit_base + l.text_size + 6;
  l.bar_y = l.scale_base + 12;  // the unit and the scale above it
  l.bar_w = 24;
  l.key_row = l.text_size + 12;
  l.key_box = l.text_size;
  const int key_h = std::max(extras.key_rows, 1) * l.key_row;
  // For the whole grid at 4 pixels a cell map_h is 660, the bar starts 46 below the map's top and
  // four key rows take 104, so bar_h is 660 - 46 - 104 - 16 = 494. A small map still gets a bar of
  // 160, and the legend then reaches below the map.
  l.bar_h = extras.bar ? std::max(l.map_h - (l.bar_y - l.map_y) - key_h - 16, 160) : 0;
  l.label_x = l.bar_x + l.bar_w + 10;
  l.key_x = l.bar_x;
  l.key_y = extras.bar ? l.bar_y + l.bar_h + 20 : l.map_y;
  int bottom = l.key_y + key_h;
  int legend_w = l.bar_w + 10 + 210;
  if (extras.locator) {
    l.loc_cell = 1;
    l.loc_x = l.bar_x;
    l.loc_base = bottom + 8 + l.text_size;
    l.loc_y = l.loc_base + 8;
    l.loc_w = grid::ncol * l.loc_cell;
    l.loc_h = grid::nrow * l.loc_cell;
    bottom = l.loc_y + l.loc_h + 2;
    legend_w = std::max(legend_w, l.loc_w + 2);
  }
  l.width = std::max(l.bar_x + legend_w + l.margin, 760);
  // The map or the legend column, whichever ends lower, sets the height.
  l.height = std::max(l.map_y + l.map_h, bottom) + l.margin;
  return l;
}

}  // namespace arraytool

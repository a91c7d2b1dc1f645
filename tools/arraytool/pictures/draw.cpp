#include "pictures/draw.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "records/atomic_file.h"

namespace arraytool {

namespace {

constexpr const char* font = "DejaVu Sans";
constexpr Rgb text_colour{20, 20, 20};
constexpr Rgb frame_colour{150, 150, 150};
constexpr Rgb county_label_colour{70, 70, 70};

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Pixels written straight into the image: the cells keep their exact colours.
class Pixels {
 public:
  explicit Pixels(cairo_surface_t* s)
      : data_(cairo_image_surface_get_data(s)),
        stride_(cairo_image_surface_get_stride(s)),
        w_(cairo_image_surface_get_width(s)),
        h_(cairo_image_surface_get_height(s)) {}
  void put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    row(y)[x] = pixel(c);
  }
  // The pixels of the box that lie in the image.
  void box(int x, int y, int w, int h, Rgb c) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, w_), y0 = std::max(y, 0), y1 = std::min(y + h, h_);
    if (x0 >= x1) return;
    const std::uint32_t p = pixel(c);
    for (int j = y0; j < y1; ++j) std::fill(row(j) + x0, row(j) + x1, p);
  }

 private:
  static std::uint32_t pixel(Rgb c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b); }
  std::uint32_t* row(int y) { return reinterpret_cast<std::uint32_t*>(data_ + std::ptrdiff_t(y) * stride_); }

  unsigned char* data_;
  int stride_, w_, h_;
};

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Text at (x, baseline y), made smaller when it would not fit in `room` pixels.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold, double room = 1e9) {
  cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  if (e.x_advance > room && e.x_advance > 0) cairo_set_font_size(cr, std::max(9.0, size * room / e.x_advance));
  set_colour(cr, text_colour);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

// Calls f(jloc, iloc) for every cell of the window, row by row.
template <class F>
void each_cell(const Window& w, F&& f) {
  for (int iloc = w.i0; iloc < w.i0 + w.rows; ++iloc)
    for (int jloc = w.j0; jloc < w.j0 + w.cols; ++jloc) f(jloc, iloc);
}

void draw_cell(Pixels& px, const Layout& l, const Picture& p, int jloc, int iloc) {
  const grid::ArrayFile& a = *p.cells;
  const std::size_t k = std::size_t(grid::node(jloc, iloc) - 1);
  const bool active = p.active.empty() || p.active[k];
  const Pixel at = cell_pixel(l, jloc, iloc);
  const int c = p.category.empty() ? 0 : p.category[k];
  px.box(at.x, at.y, l.cell, l.cell,
         c > 0 ? p.category_keys[std::size_t(c - 1)].first : cell_colour(p.scale, a.value[k], a.mark[k], active));
}

// Whether a cell holds something the map shows.
bool holds_data(const Picture& p, std::size_t k) {
  if (!p.category.empty()) return p.category[k] > 0;
  return p.cells->mark[k] != grid::CellMark::Unlisted && (p.cells->value[k] != 0.0 || p.cells->mark[k] != grid::CellMark::Value);
}

// The whole model at loc_cell pixels a cell: the cells with data dark, the
// other active cells grey, and the window of the map outlined.
void draw_locator(Pixels& px, const Layout& l, const Picture& p) {
  if (l.loc_w == 0) return;
  for (int i = 1; i <= grid::nrow; ++i)
    for (int j = 1; j <= grid::ncol; ++j) {
      const std::size_t k = std::size_t(grid::node(j, i) - 1);
      const bool active = p.active.empty() || p.active[k];
      const Rgb c = holds_data(p, k) ? Rgb{60, 60, 60} : active ? zero_colour : inactive_colour;
      px.box(l.loc_x + (j - 1) * l.loc_cell, l.loc_y + (i - 1) * l.loc_cell, l.loc_cell, l.loc_cell, c);
    }
}

void draw_cells(Pixels& px, const Layout& l, const Picture& p) {
  each_cell(l.window, [&](int jloc, int iloc) { draw_cell(px, l, p, jloc, iloc); });
}

// Lines along the cell edges where `differ` says the cells on both sides
// differ: on the first pixel column (row) of the cell east (south) of the edge.
template <class Differ>
void draw_edges(Pixels& px, const Layout& l, Rgb c, Differ&& differ) {
  const Window& w = l.window;
  each_cell(w, [&](int jloc, int iloc) {
    const Pixel at = cell_pixel(l, jloc, iloc);
    if (w.holds(jloc + 1, iloc) && differ(jloc, iloc, jloc + 1, iloc))
      for (int y = 0; y < l.cell; ++y) px.put(at.x + l.cell, at.y + y, c);
    if (w.holds(jloc, iloc + 1) && differ(jloc, iloc, jloc, iloc + 1))
      for (int x = 0; x < l.cell; ++x) px.put(at.x + x, at.y + l.cell, c);
  });
}

// A ring around each marked cell, so that a single cell shows at any cell
// size; the marked cells are drawn again over the rings of their neighbours.
// Rings stay within the map.
void draw_rings(Pixels& px, const Layout& l, const Picture& p) {
  if (p.ringed.empty()) return;
  auto ringed = [&](int j, int i) { return p.ringed[std::size_t(grid::node(j, i) - 1)]; };
  const double inner = ring_inner(l.cell), outer = inner + ring_width;
  const int reach = int(std::ceil(outer));
  each_cell(l.window, [&](int jloc, int iloc) {
    if (!ringed(jloc, iloc)) return;
    const Pixel at = cell_pixel(l, jloc, iloc);
    const double cx = at.x + l.cell / 2.0, cy = at.y + l.cell / 2.0;
    for (int y = int(cy) - reach; y <= int(cy) + reach; ++y)
      for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
        const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (r >= inner && r <= outer && x >= l.map_x && y >= l.map_y && x < l.map_x + l.map_w &&
            y < l.map_y + l.map_h)
          px.put(x, y, ring_colour);
      }
  });
  each_cell(l.window, [&](int jloc, int iloc) {
    if (ringed(jloc, iloc)) draw_cell(px, l, p, jloc, iloc);
  });
}

// The first number at or after `from` that is a multiple of `step`.
int first_multiple(int from, int step) { return (from + step - 1) / step * step; }

// The smallest of 1, 2, 5, 10, 20, 50, ... whose span of cells is at least `room` pixels.
int label_step(int cell, int room) {
  for (int step : {1, 2, 5, 10, 20, 50, 100})
    if (step * cell >= room) return step;
  return 200;
}

// Row numbers left of the map and column numbers above it, at the middle of
// their cells, with a tick on the map's edge.
void draw_numbers(cairo_t* cr, const Layout& l) {
  const Window& w = l.window;
  if (!w.numbered) return;
  const double ts = l.text_size - 2;
  cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, ts);
  cairo_set_line_width(cr, 1);
  auto label = [&](int n, double cx, double cy, bool row) {
    const std::string s = std::to_string(n);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    set_colour(cr, text_colour);
    if (row) {
      cairo_move_to(cr, l.map_x - 6 - e.x_advance, cy + ts * 0.35);
      cairo_show_text(cr, s.c_str());
      cairo_move_to(cr, l.map_x - 4, cy);
      cairo_line_to(cr, l.map_x - 1, cy);
    } else {
      cairo_move_to(cr, cx - e.x_advance / 2, l.map_y - 6);
      cairo_show_text(cr, s.c_str());
      cairo_move_to(cr, cx, l.map_y - 4);
      cairo_line_to(cr, cx, l.map_y - 1);
    }
    cairo_stroke(cr);
  };
  const int rstep = label_step(l.cell, l.text_size + 2), cstep = label_step(l.cell, 3 * l.text_size);
  for (int i = first_multiple(w.i0, rstep); i < w.i0 + w.rows; i += rstep)
    label(i, 0, cell_pixel(l, w.j0, i).y + l.cell / 2.0, true);
  for (int j = first_multiple(w.j0, cstep); j < w.j0 + w.cols; j += cstep)
    label(j, cell_pixel(l, j, w.i0).x + l.cell / 2.0, 0, false);
}

void draw_outlines(Pixels& px, const Layout& l, const Picture& p) {
  if (l.cell < 3) return;  // an outline would hide the cells
  auto active = [&](int j, int i) { return p.active.empty() || p.active[std::size_t(grid::node(j, i) - 1)]; };
  if (p.counties) {
    const grid::IntArray& c = *p.counties;
    draw_edges(px, l, county_colour, [&](int j1, int i1, int j2, int i2) {
      return c(j1, i1) != c(j2, i2) && (active(j1, i1) || active(j2, i2));
    });
  }
  if (!p.active.empty())
    draw_edges(px, l, boundary_colour,
               [&](int j1, int i1, int j2, int i2) { return active(j1, i1) != active(j2, i2); });
}

void draw_bar(Pixels& px, const Layout& l, const Scale& s) {
  if (l.bar_h == 0) return;
  for (int y = 0; y < l.bar_h; ++y) {
    const double pos = 1.0 - double(y) / double(l.bar_h - 1);
    px.box(l.bar_x, l.bar_y + y, l.bar_w, 1, s.colour_at(pos));
  }
}

void frame(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  set_colour(cr, c);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
  cairo_stroke(cr);
}

void draw_legend(cairo_t* cr, const Layout& l, const Picture& p) {
  const double ts = l.text_size;
  const double room = l.width - l.bar_x - l.margin;
  if (l.bar_h > 0) {
    if (!p.unit.empty()) text(cr, l.bar_x, l.unit_base, p.unit, ts, false, room);
    text(cr, l.bar_x, p.unit.empty() ? l.unit_base : l.scale_base, p.scale.name(), ts, false, room);
    frame(cr, l.bar_x, l.bar_y, l.bar_w, l.bar_h, frame_colour);
  }
  for (double t : l.bar_h > 0 ? p.scale.ticks() : std::vector<double>{}) {
    const double y = l.bar_y + (1.0 - p.scale.position(t)) * (l.bar_h - 1) + 0.5;
    set_colour(cr, text_colour);
    cairo_move_to(cr, l.bar_x + l.bar_w, y);
    cairo_line_to(cr, l.bar_x + l.bar_w + 6, y);
    cairo_stroke(cr);
    text(cr, l.label_x, y + ts * 0.35, tick_label(t), ts, false);
  }
  // The key of the colours that are not on the bar.
  struct Key {
    Rgb colour;
    std::string label;
    bool ring = false;  // drawn as a ring, not as a box of the colour
  };
  std::vector<Key> keys;
  for (const auto& [colour, label] : p.category_keys) keys.push_back({colour, label});
  keys.push_back({zero_colour, p.category.empty() ? "0" : "none"});
  if (p.has_boundary) keys.push_back({inactive_colour, "outside the model"});
  std::string special = p.asterisk_label + ": " + std::to_string(p.asterisks) + (p.asterisks == 1 ? " cell" : " cells");
  if (p.not_finite > 0) special += ", NaN or Inf: " + std::to_string(p.not_finite);
  if (p.category.empty()) keys.push_back({asterisk_colour, special});
  if (!p.ringed.empty()) keys.push_back({ring_colour, p.ring_label, true});
  int y = l.key_y;
  for (const Key& k : keys) {
    set_colour(cr, k.colour);
    if (k.ring) {
      cairo_set_line_width(cr, 2);
      cairo_new_sub_path(cr);  // no line from the end of the text before
      cairo_arc(cr, l.key_x + l.key_box / 2.0, y + l.key_box / 2.0, l.key_box / 2.0 - 1, 0, 2 * M_PI);
      cairo_stroke(cr);
    } else {
      cairo_rectangle(cr, l.key_x, y, l.key_box, l.key_box);
      cairo_fill(cr);
      frame(cr, l.key_x, y, l.key_box, l.key_box, frame_colour);
    }
    text(cr, l.key_x + l.key_box + 8, y + l.key_box - 2, k.label, ts, false,
         l.width - (l.key_x + l.key_box + 8) - l.margin);
    y += l.key_row;
  }
  if (l.loc_w > 0) {
    text(cr, l.loc_x, l.loc_base, "where the map lies in the model", ts, false, room);
    frame(cr, l.loc_x, l.loc_y, l.loc_w, l.loc_h, frame_colour);
    const Window& w = l.window;
    set_colour(cr, Rgb{0, 0, 0});
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, l.loc_x + (w.j0 - 1) * l.loc_cell - 1, l.loc_y + (w.i0 - 1) * l.loc_cell - 1,
                    w.cols * l.loc_cell + 2, w.rows * l.loc_cell + 2);
    cairo_stroke(cr);
  }
}

// Each county's number at the cell of it nearest its middle, where the
// county has room for it on the map; light behind the digits.
void draw_county_labels(cairo_t* cr, const Layout& l, const Picture& p) {
  if (!p.county_labels || !p.counties || l.cell < 3) return;
  // Each county's cells in the window: their sum of columns and rows, then
  // the first cell (row by row) nearest their mean.
  struct County {
    double j = 0, i = 0;
    long n = 0;
    double mj = 0, mi = 0, best = 1e300;
    int bj = 0, bi = 0;
  };
  std::map<int, County> counties;
  auto active = [&](int j, int i) { return p.active.empty() || p.active[std::size_t(grid::node(j, i) - 1)]; };
  each_cell(l.window, [&](int j, int i) {
    if (!active(j, i)) return;
    County& s = counties[(*p.counties)(j, i)];
    s.j += j, s.i += i, ++s.n;
  });
  for (auto& [county, s] : counties) s.mj = s.j / double(s.n), s.mi = s.i / double(s.n);
  each_cell(l.window, [&](int j, int i) {
    if (!active(j, i)) return;
    County& s = counties[(*p.counties)(j, i)];
    const double d = (j - s.mj) * (j - s.mj) + (i - s.mi) * (i - s.mi);
    if (d < s.best) s.best = d, s.bj = j, s.bi = i;
  });
  const double ts = l.text_size - 2;
  cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, ts);
  for (const auto& [county, s] : counties) {
    if (double(s.n) * l.cell * l.cell < 12.0 * ts * ts) continue;  // no room for the number
    const std::string label = std::to_string(county);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    const Pixel at = cell_pixel(l, s.bj, s.bi);
    const double x = at.x + l.cell / 2.0 - e.x_advance / 2, y = at.y + l.cell / 2.0 + ts * 0.35;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, label.c_str());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    set_colour(cr, county_label_colour);
    cairo_fill(cr);
  }
}

}  // namespace

LayoutExtras extras_of(const Picture& p) {
  LayoutExtras x;
  x.bar = p.category.empty();
  x.key_rows = p.category.empty() ? 4 : int(p.category_keys.size()) + 2 + (p.ringed.empty() ? 0 : 1);
  x.locator = p.locator;
  return x;
}

std::string draw_picture_png(const Picture& p, int cell, const std::string& what) {
  const Layout l = picture_layout(cell, p.window, extras_of(p));
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw DrawError(what + ": cannot make the picture: " +
                    cairo_status_to_string(cairo_surface_status(surface.get())));
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_surface_flush(surface.get());

  Pixels px(surface.get());
  draw_cells(px, l, p);
  draw_outlines(px, l, p);
  draw_rings(px, l, p);
  draw_bar(px, l, p.scale);
  draw_locator(px, l, p);
  cairo_surface_mark_dirty(surface.get());

  frame(cr.get(), l.map_x, l.map_y, l.map_w, l.map_h, frame_colour);
  const double room = l.width - 2 * l.margin;
  text(cr.get(), l.margin, l.title_base, p.title, l.title_size, true, room);
  text(cr.get(), l.margin, l.subtitle_base, p.subtitle, l.text_size, false, room);
  text(cr.get(), l.margin, l.note_base, p.note, l.text_size, false, room);
  draw_county_labels(cr.get(), l, p);
  if (p.county_labels && !p.ringed.empty()) {  // the marked cells stay in sight over the numbers
    cairo_surface_flush(surface.get());
    each_cell(l.window, [&](int jloc, int iloc) {
      if (p.ringed[std::size_t(grid::node(jloc, iloc) - 1)]) draw_cell(px, l, p, jloc, iloc);
    });
    cairo_surface_mark_dirty(surface.get());
  }
  draw_legend(cr.get(), l, p);
  draw_numbers(cr.get(), l);

  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw DrawError(what + ": cannot draw the picture: " + cairo_status_to_string(cairo_status(cr.get())));
  cr.reset();
  return png_bytes(surface.get(), what);
}

void draw_picture(const Picture& p, int cell, const std::string& png_path) {
  const std::string png = draw_picture_png(p, cell, png_path);
  try {
    records::write_file_atomically(png_path, png);
  } catch (const records::AtomicFileError& e) {
    throw DrawError(e.what());
  }
}

void release_drawing() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace arraytool

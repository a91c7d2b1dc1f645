/*
 * Turns arrays into pictures of their values or of their differences. A MapContext loaded
 * beforehand supplies the active cells and county outlines; each picture function fills a Picture
 * with scale, title lines and marks, and put_picture then draws it to a file or into memory. The
 * Picture only borrows the array and the counties, so both must live until it is drawn. The window
 * helpers choose the part of the grid shown and its cell size.
 */
#include "pictures/pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "commands.h"
#include "arrays/diff.h"
#include "pictures/draw.h"
#include "pictures/grid_files.h"
#include "runs/kinds.h"
#include "options.h"
#include "arrays/stats.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string plural(long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An empty unit adds no trailing space.
std::string with_unit(const std::string& number, const std::string& unit) {
  return unit.empty() ? number : number + " " + unit;
}

// A plain char pointer, so it has to be joined to a std::string: where the other operand is a
// literal, the code wraps it as std::string(dot) first.
constexpr const char* dot = "  \u00b7  ";

}  // namespace

MapContext load_map_context(const MapOptions& o) {
  MapContext ctx;
  std::string boundary = o.ibound;
  std::error_code ec;
  // Whatever is at the default name is read, so that a pipe or a device
  // there is refused by name rather than passed over.
  if (boundary.empty() && fs::exists(default_boundary, ec)) boundary = default_boundary;
  if (!boundary.empty()) {
    grid::IntArray ibound;
    read_grid_file(ibound, boundary, GridFile::boundary);
    // Sized only when a boundary was read, because an empty vector is the sign for no boundary.
    // Any nonzero code, negative ones included, makes a cell active.
    ctx.active.resize(std::size_t(grid::nnode));
    for (int i = 1; i <= grid::nrow; ++i)
      for (int j = 1; j <= grid::ncol; ++j) ctx.active[std::size_t(grid::node(j, i) - 1)] = ibound(j, i) != 0;
    ctx.boundary = boundary;
  }
  if (!o.counties.empty()) {
    ctx.counties = std::make_unique<grid::IntArray>();
    read_grid_file(*ctx.counties, o.counties, GridFile::county);
  }
  return ctx;
}

// Sorts the arguments in one pass: those without a leading "--" and the command's own flags go to
// the returned list in order, the rest set fields of o. A plain flag written apart from its value
// needs no lookahead, since the value is passed on as an ordinary argument in the next round.
std::vector<std::string> take_map_options(const std::vector<std::string>& args, MapOptions& o,
                                          const std::string& out_flag, const std::string& command,
                                          bool& out_given, const std::vector<std::string>& plain) {
  std::vector<std::string> rest;
  out_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      rest.push_back(a);
      continue;
    }
    // Cutting at '=' lets --flag and --flag=value match the same entry; with no '=' the whole
    // argument is compared.
    if (std::find(plain.begin(), plain.end(), a.substr(0, a.find('='))) != plain.end()) {
      if (a.find('=') == std::string::npos) {
        rest.push_back(a);
        continue;
      }
      // --flag=value of the command's own: passed on as --flag value.
      const ValuedOption o = take_valued_option(args, i, command, plain);
      rest.push_back(o.flag);
      rest.push_back(o.value);
      continue;
    }
    const auto [flag, value] = take_valued_option(args, i, command, {out_flag, "--ibound", "--counties", "--cell"});
    if (flag == out_flag) {
      o.out_dir = value;
      out_given = true;
    } else if (flag == "--ibound") {
      o.ibound = value;
    } else if (flag == "--counties") {
      o.counties = value;
    } else {
      std::size_t used = 0;
      int n = 0;
      try {
        n = std::stoi(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // Comparing used with the length refuses trailing text: "8px" gives n = 8 but used = 1 of 3.
      // A number too large for int throws and leaves used at 0, and an empty value, where 0 equals
      // the length, is refused because n is still 0.
      if (used != value.size() || n < 1 || n > 32)
        throw UsageError{command + ": --cell takes a whole number of pixels from 1 to 32, not " + value};
      o.cell = n;
      // Recorded separately because --cell 4 equals the default, yet must still override the
      // automatic fit.
      o.cell_given = true;
    }
  }
  return rest;
}

namespace {

// Draws the picture into out_dir/name, or keeps it; returns where it went.
std::string put_picture(const Picture& p, const MapOptions& o, const std::string& name, int cell) {
  // With keep set nothing touches the disk: out_dir is neither made nor used, and the plain name
  // is returned in place of a path.
  if (o.keep) {
    o.keep->push_back({name, draw_picture_png(p, cell, name)});
    return name;
  }
  std::error_code ec;
  // A folder that already exists is no error here.
  fs::create_directories(o.out_dir, ec);
  if (ec) throw DrawError(o.out_dir + ": cannot make the folder: " + ec.message());
  const std::string path = (fs::path(o.out_dir) / name).string();
  draw_picture(p, cell, path);
  return path;
}

}  // namespace

namespace {

// The last column and row are inclusive, hence the - 1: j0 = 92 with 97 columns reads "columns 92
// to 188".
std::string window_note(const Window& w) {
  return "columns " + std::to_string(w.j0) + " to " + std::to_string(w.j0 + w.cols - 1) + ", rows " +
         std::to_string(w.i0) + " to " + std::to_string(w.i0 + w.rows - 1);
}

// The picture shows the window; a part of the grid gets a locator and the
// numbers of the counties.
void place_in(Picture& p, const Window& w) {
  p.window = w;
  // Comparing the extents is enough, as a window within the grid that has its full size can only
  // start at 1, 1.
  const bool whole = w.cols == grid::ncol && w.rows == grid::nrow;
  p.locator = !whole;
  p.county_labels = true;
  // Appends to the note, so the caller must have set it before.
  p.note += std::string(dot) + window_note(w);
}

}  // namespace

// Marks are only ever set, never cleared, so calls for several arrays gather the cells of all of
// them in one vector.
void mark_data(const grid::ArrayFile& a, std::vector<bool>& marked) {
  for (std::size_t k = 0; k < a.value.size() && k < marked.size(); ++k)
    if (a.mark[k] == grid::CellMark::Asterisks || a.mark[k] == grid::CellMark::NotFinite ||
        (a.mark[k] == grid::CellMark::Value && a.value[k] != 0.0))
      marked[k] = true;
}

// A picture of the cells on the map of the run: the model's boundary and,
// where given, the county outlines.
static Picture map_of(const grid::ArrayFile& cells, const MapContext& ctx) {
  // The Picture keeps pointers to cells and to the counties but its own copy of active.
  Picture p;
  p.cells = &cells;
  p.active = ctx.active;
  p.counties = ctx.counties.get();
  p.has_boundary = !ctx.active.empty();
  return p;
}

// The kind, looked up by file name, gives the unit and title; an unknown name is drawn as a plain
// "array" without a unit.
std::string value_picture(const grid::ArrayFile& a, const std::string& path, const MapContext& ctx,
                          const MapOptions& o) {
  const std::string name = base_name(path);
  const std::optional<ArrayKind> kind = kind_of(name);
  const ArrayStats s = stats_of(a);
  const std::string unit = kind ? kind->unit : "";

  Picture p = map_of(a, ctx);
  p.scale = value_scale(a, ctx.active);
  p.unit = unit;
  p.asterisks = s.asterisks;
  p.title = name + ": " + (kind ? kind->title() : std::string("array"));
  p.not_finite = s.not_finite;
  if (s.asterisks > 0) p.title += " (" + plural(s.asterisks, "field", "fields") + " written as asterisks)";
  if (s.not_finite > 0) p.title += " (" + plural(s.not_finite, "field", "fields") + " NaN or infinite)";
  p.subtitle = "total " + (s.overflows() ? "overflow" : with_unit(show_sum(s.sum, a.decimals), unit)) + dot +
               plural(s.nonzero, "cell", "cells") + " not 0";
  // Without any value there is no largest cell to name, so this part is left out.
  if (s.any_value)
    p.subtitle += std::string(dot) + "largest " + show_number(s.largest, a.decimals) + " at " + show_cell(s.largest_at);
  p.note = std::string(grid::layout_name(a.layout));
  if (a.layout == grid::ArrayFileLayout::PlotFile) {
    // A plot file lists only some cells, so the marks are counted to tell listed cells from those
    // drawn as 0.
    long listed = std::count(a.mark.begin(), a.mark.end(), grid::CellMark::Value);
    p.note += ", " + plural(listed, "cell", "cells") + " listed (the others drawn as 0)";
  }
  p.note += dot + (ctx.boundary.empty() ? std::string("no boundary file: every cell drawn as active")
                                        : "outside the model: " + ctx.boundary);
  int cell = o.cell;
  if (o.window) {
    // Comes after the note is complete, since the window's range is added at its end.
    place_in(p, *o.window);
    if (!o.cell_given) cell = cell_to_fit(p.window);
  }
  return put_picture(p, o, name + ".png", cell);
}

namespace {

// The area of the marked cells with a border of `border` cells (below 0: a
// tenth of their extent, 3 at least), within the grid.
Window area_of(const std::vector<bool>& marked, int border) {
  // The bounds start inverted, so the first marked cell sets all four; j1 still 0 afterwards means
  // that none was marked. The vector must have an entry for every node.
  int j0 = grid::ncol + 1, j1 = 0, i0 = grid::nrow + 1, i1 = 0;
  for (int i = 1; i <= grid::nrow; ++i)
    for (int j = 1; j <= grid::ncol; ++j)
      if (marked[std::size_t(grid::node(j, i) - 1)]) {
        j0 = std::min(j0, j), j1 = std::max(j1, j);
        i0 = std::min(i0, i), i1 = std::max(i1, i);
      }
  Window w;
  w.numbered = true;
  if (j1 == 0) return w;  // nothing marked: the whole grid
  // Columns 100 to 180 and rows 50 to 60 have a longer extent of 80, so the border is 8 and the
  // window covers columns 92 to 188 and rows 42 to 68: 97 by 27 cells.
  if (border < 0) border = std::max(3, std::max(j1 - j0, i1 - i0) / 10);
  // Both ends are cut at the grid's edge, so a border of 3 around column 2 starts at column 1.
  w.j0 = std::max(1, j0 - border);
  w.i0 = std::max(1, i0 - border);
  w.cols = std::min(grid::ncol, j1 + border) - w.j0 + 1;
  w.rows = std::min(grid::nrow, i1 + border) - w.i0 + 1;
  return w;
}

// The cell size of a map of the window: the one asked for, or else as large
// as fits in the room of the whole grid at 4 pixels a cell, 4 to 32 pixels.
int cell_for(const Window& w, const MapOptions& o) {
  if (o.cell_given) return o.cell;
  // A window of 97 by 27 cells gives min(1304 / 97, 660 / 27) = min(13, 24) = 13 pixels; the whole
  // grid gives exactly 4.
  const int fit = std::min(grid::ncol * 4 / w.cols, grid::nrow * 4 / w.rows);
  return std::clamp(fit, 4, 32);
}

}  // namespace

Window window_around(const std::vector<bool>& marked) { return area_of(marked, -1); }

// The tighter direction decides: 97 by 27 cells give min(6, 22) = 6. The floor of 3 outranks the
// fit, so the whole grid is drawn 978 pixels wide. The window must have at least one column and
// one row.
int cell_to_fit(const Window& w) { return std::clamp(std::min(600 / w.cols, 600 / w.rows), 3, 32); }

std::string difference_picture(const grid::ArrayFile& a, const grid::ArrayFile& b, const std::string& rel,
                               const std::string& path_a, const std::string& path_b, const MapContext& ctx,
                               const MapOptions& o, const DifferenceMap& how) {
  // The drawn array, the counts and the rings below all take the same tolerance; a different one
  // in any of them would make map, title and rings disagree. p.cells points to d, which therefore
  // has to stay alive until put_picture returns.
  const grid::ArrayFile d = difference_array(a, b, how.tolerance);
  const ArrayDiff diff = diff_arrays(a, b, how.tolerance);
  const std::optional<ArrayKind> kind = kind_of(base_name(rel));
  const std::string unit = kind ? kind->unit : "";

  Picture p = map_of(d, ctx);
  p.scale = difference_scale(d, ctx.active);
  p.unit = unit.empty() ? "B - A" : unit + ", B - A";
  p.asterisks = d.asterisks;
  p.not_finite = d.not_finite;
  p.asterisk_label = "asterisks on one side";
  p.title = rel + ": " + (kind ? kind->title() : std::string("array")) + ", B - A";
  p.subtitle = plural(diff.cells, "cell differs", "cells differ");
  // A negative tolerance means that every difference counts, so the subtitle names none; 0 is
  // named.
  if (how.tolerance >= 0) p.subtitle += " by more than " + how.tolerance_text;
  if (diff.at.some())
    p.subtitle += std::string(dot) + "largest difference " +
                  show_difference(diff.largest, std::max(std::fabs(diff.a_at), std::fabs(diff.b_at)), d.decimals) + " at " +
                  show_cell(diff.at);
  p.subtitle += std::string(dot) + "sums " + show_sum(diff.sum_a, d.decimals) + " and " +
                show_sum(diff.sum_b, d.decimals);
  p.note = "A: " + path_a + dot + "B: " + path_b;
  p.ringed.assign(a.value.size(), false);
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const CellDiff c = compare_cell(a, b, k, how.tolerance);
    // Besides plain differences, cells told apart by asterisks or by NaN and infinities are ringed
    // too, and these rings also decide the crop.
    p.ringed[k] = c == CellDiff::Differs || c == CellDiff::Asterisks || c == CellDiff::NotFinite;
  }
  p.ring_label = "ringed: " + plural(diff.cells, "cell differs", "cells differ");
  int cell = o.cell;
  if (how.crop) {
    // Uses a fixed border of 3 cells. With nothing ringed the window is the whole grid, still
    // numbered on its edges.
    p.window = area_of(p.ringed, 3);
    cell = cell_for(p.window, o);
    p.note += std::string(dot) + window_note(p.window);
  }
  std::string flat = rel;
  // Slashes become underscores so that the picture lands directly in out_dir: "run1/heads" is
  // written as "run1_heads.diff.png".
  std::replace(flat.begin(), flat.end(), '/', '_');
  return put_picture(p, o, flat + ".diff.png", cell);
}

}  // namespace arraytool

// Pictures of arrays and of the difference of two arrays: the boundary and
// county files they are drawn over, and their title lines.
#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "grid/arrayfile.h"
#include "grid/grid.h"
#include "pictures/layout.h"

namespace arraytool {

// A picture kept in memory instead of written to a file.
struct KeptPicture {
  std::string name;  // the file name it would have had
  std::string png;   // the bytes of the PNG file
};

struct MapOptions {
  std::string out_dir = ".";
  std::vector<KeptPicture>* keep = nullptr;  // when set, pictures go here, not into out_dir
  std::string ibound;    // "" : ../static/02.ibound when it is there
  std::string counties;  // "" : no county outlines
  int cell = 4;
  bool cell_given = false;  // --cell was given
  // The part of the grid a value picture shows, with a locator of the whole
  // model; none: the whole grid. Without --cell, the cells are as large as
  // fits (cell_to_fit).
  std::optional<Window> window;
};

// Marks the cells of the array that hold data: a value not 0, asterisks, NaN
// or an infinity (by node - 1; marked has nnode entries).
void mark_data(const grid::ArrayFile& a, std::vector<bool>& marked);
// The part of the grid around the marked cells with a margin of a tenth of
// their extent (3 cells at least), numbered on its edges; the whole grid when
// no cell is marked.
Window window_around(const std::vector<bool>& marked);
// Pixels a cell for a map of the window that fits in 600 x 600 pixels, 3 to 32.
int cell_to_fit(const Window& w);

struct MapContext {
  std::vector<bool> active;  // by node - 1; empty when no boundary file is used
  std::string boundary;      // the boundary file used, or ""
  std::unique_ptr<grid::IntArray> counties;
};

// The boundary file where a working folder has it.
inline constexpr const char* default_boundary = "../static/02.ibound";

// Reads the boundary and county files of the options; std::runtime_error with
// the file's problem when one cannot be read.
MapContext load_map_context(const MapOptions& o);

// What `arraytool picture` is asked: the array files, and where and how
// their pictures are drawn.
struct PictureOptions {
  std::vector<std::string> files;
  MapOptions map;
};

// Draws the picture of each file and names it on out (a file's trouble on
// err); 0, or 2 when a file could not be read or its picture written.
int picture(const PictureOptions& o, std::ostream& out, std::ostream& err);

// Parses the picture options among args (out_flag DIR, --ibound FILE,
// --counties FILE, --cell N; also as --flag=value) into o and tells whether
// out_flag was given; the other arguments are returned in order, options
// listed in `plain` among them (one written --flag=value as the two arguments
// --flag value). Throws UsageError.
std::vector<std::string> take_map_options(const std::vector<std::string>& args, MapOptions& o,
                                          const std::string& out_flag, const std::string& command,
                                          bool& out_given, const std::vector<std::string>& plain = {});

// The picture of one array file, written as out_dir/<file name>.png; returns
// that path (or, with o.keep, the name of the picture kept). Throws DrawError.
std::string value_picture(const grid::ArrayFile& a, const std::string& path, const MapContext& ctx,
                          const MapOptions& o);

// How a difference map is drawn: which differences count (cells differing by
// at most `tolerance` are drawn as equal; below 0: every difference), and
// whether only the area of the differing cells is drawn, with row and column
// numbers on its edges.
struct DifferenceMap {
  double tolerance = -1;
  std::string tolerance_text;  // the tolerance as given, for the title
  bool crop = false;
};

// The map of b - a, each differing cell ringed, written as
// out_dir/<rel with '/' as '_'>.diff.png; returns that path.
std::string difference_picture(const grid::ArrayFile& a, const grid::ArrayFile& b, const std::string& rel,
                               const std::string& path_a, const std::string& path_b, const MapContext& ctx,
                               const MapOptions& o, const DifferenceMap& how = {});

}  // namespace arraytool

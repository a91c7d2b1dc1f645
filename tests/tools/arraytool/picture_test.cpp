// Pictures read back: the PNG has the size of its layout and every cell is
// drawn where it belongs (row 1 at the top, column 1 at the left) in the
// colour its value calls for.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "grid/grid.h"
#include "pictures/layout.h"
#include "png.h"
#include "runs.h"
#include "scratch.h"
#include "pictures/scale.h"

namespace toolstest {
namespace {

// The middle pixel of a cell, worked out here from the map's corner: row 1 at
// the top, column 1 at the left.
arraytool::Pixel middle(const arraytool::Layout& l, int jloc, int iloc) {
  return {l.map_x + (jloc - 1) * l.cell + l.cell / 2, l.map_y + (iloc - 1) * l.cell + l.cell / 2};
}

using arraytool::Rgb;

// The colour drawn in the middle of a cell.
Rgb cell_colour(const Png& png, const arraytool::Layout& l, int jloc, int iloc) {
  const arraytool::Pixel p = middle(l, jloc, iloc);
  return png.at(p.x, p.y);
}

std::string show(Rgb c) {
  std::ostringstream s;
  s << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
  return s.str();
}

constexpr Rgb top{253, 231, 37};

// Every cell of the picture against the values and flags read here by hand:
// asterisks magenta (also outside the model), outside the model white, 0 grey, the largest value the top of the scale,
// any other value a colour that is none of these; NaN marks asterisks.
void check_cells(const Png& png, const arraytool::Layout& l, const std::vector<double>& v,
                 const std::vector<int>& ibound) {
  double largest = 0;
  for (std::size_t k = 0; k < v.size(); ++k)
    if (ibound[k] != 0 && !std::isnan(v[k])) largest = std::max(largest, v[k]);
  ASSERT_GT(largest, 0);
  long tops = 0, values = 0;
  for (int i = 1; i <= grid::nrow; ++i)
    for (int j = 1; j <= grid::ncol; ++j) {
      const std::size_t k = std::size_t(grid::node(j, i) - 1);
      const Rgb got = cell_colour(png, l, j, i);
      SCOPED_TRACE("column " + std::to_string(j) + ", row " + std::to_string(i) + ": " + show(got));
      if (std::isnan(v[k])) {
        ASSERT_EQ(got, arraytool::asterisk_colour);
      } else if (ibound[k] == 0) {
        ASSERT_EQ(got, arraytool::inactive_colour);
      } else if (v[k] == 0) {
        ASSERT_EQ(got, arraytool::zero_colour);
      } else if (v[k] == largest) {
        ASSERT_EQ(got, top);
        ++tops;
      } else {
        ASSERT_NE(got, arraytool::zero_colour);
        ASSERT_NE(got, arraytool::inactive_colour);
        ASSERT_NE(got, arraytool::asterisk_colour);
        ++values;
      }
    }
  EXPECT_GE(tops, 1);
  EXPECT_GT(values, 10);
}

TEST(Picture, EveryCellInItsPlaceAndColour) {
  const Runs& r = runs();
  // From the working folder: the boundary file is found at ../static/02.ibound.
  const auto res = arraytool({"picture", "ks/2010.08.pmp", "--out", "../pics-a"}, "v12");
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find("ks/2010.08.pmp -> ../pics-a/2010.08.pmp.png"), std::string::npos) << res.out;
  const Png png(r.at("pics-a/2010.08.pmp.png"));
  ASSERT_TRUE(png.ok());
  const arraytool::Layout l = arraytool::picture_layout(4);
  EXPECT_EQ(png.width(), l.width);
  EXPECT_EQ(png.height(), l.height);
  check_cells(png, l, values_per_line(r.tree.read("v12/ks/2010.08.pmp")), sample_ibound());
}

TEST(Picture, AsteriskCellsInTheWarningColourAtAnyCellSize) {
  const Runs& r = runs();
  const auto res = arraytool({"picture", "v11/ks/2010.mi", "--out", "pics-b", "--ibound", "static/02.ibound",
                              "--cell", "3", "--counties", "data0/cty.flg"});
  ASSERT_EQ(res.status, 0) << res.err;
  const Png png(r.at("pics-b/2010.mi.png"));
  const arraytool::Layout l = arraytool::picture_layout(3);
  ASSERT_EQ(png.width(), l.width);
  ASSERT_EQ(png.height(), l.height);
  int j, i;
  grid::node_cell(r.starred_node, j, i);
  EXPECT_EQ(cell_colour(png, l, j, i), arraytool::asterisk_colour);
  check_cells(png, l, rows_per_line(r.tree.read("v11/ks/2010.mi")), sample_ibound());
  // The county outlines are drawn.
  long county_pixels = 0;
  for (int y = l.map_y; y < l.map_y + l.map_h; ++y)
    for (int x = l.map_x; x < l.map_x + l.map_w; ++x) county_pixels += png.at(x, y) == arraytool::county_colour;
  EXPECT_GT(county_pixels, 1000);
}

TEST(Picture, BinaryRecordsAndPlotFilesMapOntoTheirCells) {
  const Runs& r = runs();
  // rgen's own boundary file, in the same layout as the model's.
  std::vector<int> rgen_ibound;
  {
    std::istringstream in(r.tree.read("rgen/ibound.txt"));
    std::string line;
    while (std::getline(in, line) && rgen_ibound.size() < std::size_t(grid::nnode))
      for (int c = 0; c < grid::ncol; ++c)
        rgen_ibound.push_back(std::size_t(2 * c) < line.size() ? std::atoi(line.substr(std::size_t(2 * c), 2).c_str()) : 0);
  }
  auto res = arraytool({"picture", "rgen/bin/2009.07.rch", "--out", "pics-c", "--ibound", "rgen/ibound.txt"});
  ASSERT_EQ(res.status, 0) << res.err;
  const arraytool::Layout l = arraytool::picture_layout(4);
  check_cells(Png(r.at("pics-c/2009.07.rch.png")), l, binary_record(r.tree.read("rgen/bin/2009.07.rch")), rgen_ibound);

  res = arraytool({"picture", "v12/ks/pumpgrid2010.dat", "--out", "pics-c", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 0) << res.err;
  std::vector<double> v(std::size_t(grid::nnode), 0.0);
  std::istringstream in(r.tree.read("v12/ks/pumpgrid2010.dat"));
  std::string x, y, value, iloc, jloc, node;
  while (in >> x >> y >> value >> iloc >> jloc >> node) v[std::size_t(std::stol(node) - 1)] = std::stod(value);
  check_cells(Png(r.at("pics-c/pumpgrid2010.dat.png")), l, v, sample_ibound());
}

TEST(Picture, WithoutABoundaryFileEveryCellIsDrawnAsActive) {
  const Runs& r = runs();
  const auto res = arraytool({"picture", "sw/ks/2010.asw", "--out", "pics-d"});  // no ../static here
  ASSERT_EQ(res.status, 0) << res.err;
  check_cells(Png(r.at("pics-d/2010.asw.png")), arraytool::picture_layout(4),
              values_per_line(r.tree.read("sw/ks/2010.asw")), std::vector<int>(std::size_t(grid::nnode), 1));
}

// NaN and infinite cells are drawn in the warning colour, even outside the
// model, and named in the title.
TEST(Picture, NaNAndInfinitiesInTheWarningColour) {
  const Runs& r = runs();
  testsupport::ScratchTree t("picture-nonfinite");
  std::string text = r.tree.read("v12/ks/2010.08.pmp");
  text.replace(0, 6, "   NaN");                  // node 1
  text.replace(7 * 400, 6, "  -Inf");            // node 401
  t.write("2010.08.pmp", text);
  const auto res = t.run(ARRAYTOOL, {"picture", "2010.08.pmp", "--out", "pics", "--ibound", r.at("static/02.ibound")});
  ASSERT_EQ(res.status, 0) << res.err;
  const Png png(t.at("pics/2010.08.pmp.png"));
  ASSERT_TRUE(png.ok());
  const arraytool::Layout l = arraytool::picture_layout(4);
  for (int node : {1, 401}) {
    int j, i;
    grid::node_cell(node, j, i);
    EXPECT_EQ(cell_colour(png, l, j, i), arraytool::asterisk_colour) << node;
  }
}

// A picture that cannot be written whole leaves no partial file and the
// earlier picture of that name as it was: here the writes fail beyond the
// file-size limit of the process.
TEST(Picture, AFailedWriteLeavesNoPartialFile) {
  const Runs& r = runs();
  testsupport::ScratchTree t("picture-failed");
  t.write("pics/2010.08.pmp.png", "the earlier picture");
  const auto res = t.run("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", ARRAYTOOL, "picture",
                                     r.at("v12/ks/2010.08.pmp"), "--out", "pics"});
  EXPECT_EQ(res.status, 2) << res.out << res.err;
  EXPECT_NE(res.err.find("2010.08.pmp.png: cannot write: File too large"), std::string::npos) << res.err;
  EXPECT_EQ(t.list("pics"), std::vector<std::string>{"2010.08.pmp.png"});
  EXPECT_EQ(t.read("pics/2010.08.pmp.png"), "the earlier picture");
}

// The boundary and county files are read only when they are regular files of
// a size such a file can have: a device or a pipe in their place is refused
// by name (the default boundary file too), a file too large from its size;
// damage is told at its line. Nothing is drawn.
TEST(Picture, BoundaryAndCountyFilesAreReadWithinTheirSize) {
  const Runs& r = runs();
  testsupport::ScratchTree t("picture-grid-files");
  t.write("work/2010.07.pmp", r.tree.read("v12/ks/2010.07.pmp"));
  const std::string ibound = r.tree.read("static/02.ibound"), counties = r.tree.read("data0/cty.flg");
  t.write("long.ibound", ibound + std::string(120000, '0'));
  t.write("bad.flg", std::string(counties).replace(counties.find('\n') + 1, 2, " x"));
  t.write("short.ibound", ibound.substr(0, 1000));
  t.write("good.ibound", ibound);
  struct Case {
    std::vector<std::string> options;
    const char* message;
  } const cases[] = {
      {{"--counties", "/dev/null"}, "arraytool: /dev/null: is a character device, not a regular file: not read as the "
                                    "county file\n"},
      {{"--ibound", "../long.ibound"}, "arraytool: ../long.ibound: holds more than the 217128 bytes such a file may "
                                       "hold: not a boundary file (165 rows of 326 two-character fields take 107745 "
                                       "bytes)\n"},
      {{"--counties", "../bad.flg"}, "arraytool: ../bad.flg, line 2: Bad value during integer read\n"},
      {{"--ibound", "../short.ibound"}, "arraytool: ../short.ibound, line 3: End of file\n"},
      {{}, "arraytool: ../static/02.ibound: is a named pipe, not a regular file: not read as the boundary file\n"},
  };
  t.mkdir("static");
  ASSERT_EQ(::mkfifo(t.at("static/02.ibound").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"picture", "2010.07.pmp", "--out", "maps"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (!c.options.empty() && c.options[0] == "--counties") args.insert(args.end(), {"--ibound", "../good.ibound"});
    const auto res = t.run(ARRAYTOOL, args, "work");
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.err, c.message);
    EXPECT_FALSE(t.exists("work/maps"));
  }
}

// Two files of one name from two folders would have one picture: the later
// is refused, and the picture is the earlier's; the others are drawn.
TEST(Picture, FilesOfOneNameFromTwoFoldersAreNotDrawnOverEachOther) {
  auto res = arraytool({"picture", "v12/ks/2010.07.pmp", "--out", "pics-alone"});
  ASSERT_EQ(res.status, 0) << res.err;
  res = arraytool({"picture", "v12/ks/2010.07.pmp", "v11/ks/2010.07.pmp", "./v12/ks/2010.07.pmp",
                   "v11/ks/2010.08.pmp", "--out", "pics-same"});
  EXPECT_EQ(res.status, 2);
  EXPECT_EQ(res.err, "arraytool: v11/ks/2010.07.pmp: not drawn: its picture pics-same/2010.07.pmp.png is that of "
                     "v12/ks/2010.07.pmp; draw files of one name into different folders (--out DIR)\n");
  EXPECT_EQ(res.out, "v12/ks/2010.07.pmp -> pics-same/2010.07.pmp.png\n"
                     "./v12/ks/2010.07.pmp -> pics-same/2010.07.pmp.png\n"
                     "v11/ks/2010.08.pmp -> pics-same/2010.08.pmp.png\n");
  EXPECT_EQ(runs().tree.read("pics-same/2010.07.pmp.png"), runs().tree.read("pics-alone/2010.07.pmp.png"));
}

TEST(Picture, TroubleIsReportedWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"picture", "v12/ks/check2010.out", "--out", "pics-e"}, "not an array file"},
      {{"picture", "v12/ks/nosuch.pmp", "--out", "pics-e"}, "nosuch.pmp: cannot open"},
      {{"picture", "v12/ks/2010.mi", "--ibound", "nosuch.ibound"}, "nosuch.ibound"},
      {{"picture", "v12/ks/2010.mi", "--cell", "0"}, "--cell takes a whole number"},
      {{"picture", "v12/ks/2010.mi", "--colour", "red"}, "unknown option --colour"},
      {{"picture"}, "name at least one array file"},
  };
  for (const Case& c : cases) {
    const auto res = arraytool(c.args);
    EXPECT_EQ(res.status, 2) << c.message;
    EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
  }
}

}  // namespace
}  // namespace toolstest

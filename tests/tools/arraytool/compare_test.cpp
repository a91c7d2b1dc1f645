// arraytool compare: a run against itself, against a copy with one field or
// one listing line changed, and with files missing on one side; the
// difference map of a changed array.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>

#include "grid/grid.h"
#include "pictures/draw.h"
#include "pictures/layout.h"
#include "png.h"
#include "runs.h"
#include "scratch.h"

#include <unistd.h>
#include "pictures/scale.h"

namespace fs = std::filesystem;

namespace toolstest {
namespace {

// The middle pixel of a cell, worked out here from the map's corner: row 1 at
// the top, column 1 at the left.
arraytool::Pixel middle(const arraytool::Layout& l, int jloc, int iloc) {
  return {l.map_x + (jloc - 1) * l.cell + l.cell / 2, l.map_y + (iloc - 1) * l.cell + l.cell / 2};
}

// A copy of the allocator's run folder under a name of the test's own.
std::string copy_of_run(const std::string& name) {
  const Runs& r = runs();
  r.tree.remove(name);
  fs::create_directories(r.at(name));
  fs::copy(r.at("v12/ks"), r.at(name + "/ks"), fs::copy_options::recursive);
  return name;
}

// Replaces line `line` (from 1) of a file.
void change_line(const std::string& rel, long line, const std::string& to) {
  const Runs& r = runs();
  std::string t = r.tree.read(rel);
  std::size_t b = 0;
  for (long i = 1; i < line; ++i) b = t.find('\n', b) + 1;
  const std::size_t e = t.find('\n', b);
  r.tree.write(rel, t.replace(b, e - b, to));
}

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

TEST(Compare, ARunWithItselfIsIdentical) {
  const auto res = arraytool({"compare", "v12", "v12"});
  EXPECT_EQ(res.status, 0) << res.out << res.err;
  EXPECT_NE(res.out.find(" files identical, 0 differ, 0 only in A, 0 only in B"), std::string::npos) << res.out;
  EXPECT_EQ(arraytool({"compare", "v12/ks/2010.07.pmp", "v12/ks/2010.07.pmp"}).status, 0);
}

TEST(Compare, OneChangedFieldIsNamedByItsCell) {
  const std::string b = copy_of_run("changed-field");
  // Column 150, row 80 is an active cell without pumping in the sample.
  const int node = grid::node(150, 80);
  ASSERT_EQ(sample_ibound()[std::size_t(node - 1)] != 0, true);
  ASSERT_EQ(values_per_line(runs().tree.read("v12/ks/2010.07.pmp"))[std::size_t(node - 1)], 0.0);
  change_line(b + "/ks/2010.07.pmp", node, "  12.5");

  const auto res = arraytool({"compare", "v12", b, "--picture", "diff-maps", "--ibound", "static/02.ibound"});
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_NE(res.out.find("ks/2010.07.pmp: 1 cell differs; largest difference +12.5 at column 150, row 80 (node 25904): "
                         "0.0 in A, 12.5 in B"),
            std::string::npos)
      << res.out;
  EXPECT_NE(res.out.find("(B - A +12.5)"), std::string::npos) << res.out;
  EXPECT_EQ(count(res.out, "\n"), 3u) << res.out;  // that file, its picture and the summary
  EXPECT_NE(res.out.find(", 1 differ, 0 only in A, 0 only in B"), std::string::npos) << res.out;

  // The difference map: the changed cell at the top of the scale above 0,
  // every other active cell 0 (but for those its ring crosses, checked in
  // TheDifferingCellIsRinged).
  cairo_surface_t* s = cairo_image_surface_create_from_png(runs().at("diff-maps/ks_2010.07.pmp.diff.png").c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const arraytool::Layout l = arraytool::picture_layout(4);
  auto colour = [&](int j, int i) {
    const arraytool::Pixel p = middle(l, j, i);
    std::uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s) + std::ptrdiff_t(p.y) * cairo_image_surface_get_stride(s) + 4 * p.x, 4);
    return arraytool::Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  };
  for (int i = 1; i <= grid::nrow; ++i)
    for (int j = 1; j <= grid::ncol; ++j) {
      if ((j != 150 || i != 80) && std::abs(j - 150) <= 3 && std::abs(i - 80) <= 3) continue;
      const bool active = sample_ibound()[std::size_t(grid::node(j, i) - 1)] != 0;
      const arraytool::Rgb want = (j == 150 && i == 80) ? arraytool::Rgb{103, 0, 31}
                                  : active              ? arraytool::zero_colour
                                                        : arraytool::inactive_colour;
      ASSERT_EQ(colour(j, i), want) << "column " << j << ", row " << i;
    }
  cairo_surface_destroy(s);
}

// Three cells of a copy of the run changed by +0.1, +0.2 and +0.5 acre-feet
// (active cells without pumping in the sample).
std::string run_with_small_changes() {
  const std::string b = copy_of_run("small-changes");
  const char* to[] = {"   0.1", "   0.2", "   0.5"};
  for (int c = 0; c < 3; ++c) {
    const int node = grid::node(150 + 10 * c, 80);
    EXPECT_NE(sample_ibound()[std::size_t(node - 1)], 0);
    change_line(b + "/ks/2010.07.pmp", node, to[c]);
  }
  return b;
}

TEST(Compare, ATolerancePassesExactlyTheDifferencesUpToIt) {
  const std::string b = run_with_small_changes();
  struct Case {
    const char* tolerance;
    const char* line;  // what the report says of the array
    int status;
  } cases[] = {
      {"0", "ks/2010.07.pmp: 3 cells differ by more than 0; largest difference +0.5", 1},
      {"0.1", "ks/2010.07.pmp: 2 cells differ by more than 0.1; largest difference +0.5 at column 170, row 80 "
              "(node 25924): 0.0 in A, 0.5 in B; 1 cell differs by at most 0.1 (counted as equal)",
       1},
      {"0.2", "ks/2010.07.pmp: 1 cell differs by more than 0.2; largest difference +0.5", 1},
      {"0.49", "ks/2010.07.pmp: 1 cell differs by more than 0.49;", 1},
      {"0.5", "ks/2010.07.pmp: 3 cells differ by at most 0.5: counted as equal\n", 0},
      {"1e3", "ks/2010.07.pmp: 3 cells differ by at most 1e3: counted as equal\n", 0},
  };
  for (const Case& c : cases) {
    const auto res = arraytool({"compare", "v12", b, "--tolerance", c.tolerance});
    EXPECT_EQ(res.status, c.status) << c.tolerance << "\n" << res.out << res.err;
    EXPECT_NE(res.out.find(c.line), std::string::npos) << c.tolerance << "\n" << res.out;
    const std::string summary = c.status == 0 ? ", 1 equal, 0 differ, 0 only in A, 0 only in B"
                                              : ", 0 equal, 1 differ, 0 only in A, 0 only in B";
    EXPECT_NE(res.out.find(summary + " (counted as equal: differences of at most " + c.tolerance + ")\n"),
              std::string::npos)
        << res.out;
  }
  // Two files: the same rule, and the status tells.
  EXPECT_EQ(arraytool({"compare", "v12/ks/2010.07.pmp", b + "/ks/2010.07.pmp", "--tolerance=0.5"}).status, 0);
  EXPECT_EQ(arraytool({"compare", "v12/ks/2010.07.pmp", b + "/ks/2010.07.pmp", "--tolerance=0.4"}).status, 1);
}

TEST(Compare, ValuesSetTheEditionsLayoutsAside) {
  // Without --values the same acres in the other layout differ; with it they are equal.
  auto res = arraytool({"compare", "v12/ks/2010.agw", "v11/ks/2010.agw", "--values"});
  EXPECT_EQ(res.status, 0) << res.out << res.err;
  EXPECT_EQ(res.out,
            "2010.agw: the same values, written differently (A one value per line, B one row per line): counted as "
            "equal\n");

  // The whole run of each edition: every monthly array and the acreage are
  // the same values; the plot files differ in their ninth digit only, which
  // a tolerance passes; the listings still differ.
  res = arraytool({"compare", "v12", "v11", "--values", "--tolerance", "0.0001"});
  EXPECT_EQ(res.status, 1) << res.err;
  for (const char* month : {"05", "06", "07", "08", "09", "10"})
    for (const char* kind : {"pmp", "rcg"}) {
      const std::string name = std::string("ks/2010.") + month + "." + kind;
      EXPECT_NE(res.out.find(name + ": the same values, written differently (A one value per line, B one row per "
                                    "line): counted as equal\n"),
                std::string::npos)
          << name << "\n" << res.out;
    }
  EXPECT_NE(res.out.find("ks/pumpgrid2010.dat: "), std::string::npos) << res.out;
  EXPECT_NE(res.out.find(" by at most 0.0001: counted as equal\n"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("ks/authacres2010.out: "), std::string::npos) << res.out;
  EXPECT_NE(res.out.find(" only in B (counted as equal: the same values written differently; differences of at "
                         "most 0.0001)\n"),
            std::string::npos)
      << res.out;
}

TEST(Compare, TheDifferingCellIsRinged) {
  const std::string b = run_with_small_changes();
  // At 0.1 the cell of +0.1 counts as equal: neither coloured nor ringed.
  const auto res = arraytool({"compare", "v12/ks/2010.07.pmp", b + "/ks/2010.07.pmp", "--tolerance", "0.1",
                              "--picture", "ringed", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 1) << res.out << res.err;
  const Png png(runs().at("ringed/2010.07.pmp.diff.png"));
  ASSERT_TRUE(png.ok());
  const arraytool::Layout l = arraytool::picture_layout(4);
  ASSERT_EQ(png.width(), l.width);
  ASSERT_EQ(png.height(), l.height);
  // The ring: a circle from 7 to 9.5 pixels about the middle of the cell.
  auto ringed = [&](int j, int i) {
    const arraytool::Pixel m = middle(l, j, i);  // 0.5 pixel right of and below the cell's centre
    int on = 0;
    for (const arraytool::Pixel& p : std::vector<arraytool::Pixel>{{m.x - 8, m.y}, {m.x + 7, m.y}, {m.x, m.y - 8},
                                                                    {m.x, m.y + 7}})
      on += png.at(p.x, p.y) == arraytool::ring_colour;
    return on;
  };
  EXPECT_EQ(ringed(160, 80), 4);
  EXPECT_EQ(ringed(170, 80), 4);
  EXPECT_EQ(ringed(150, 80), 0);  // within the tolerance
  EXPECT_NE(png.at(middle(l, 170, 80).x, middle(l, 170, 80).y), arraytool::zero_colour);
  EXPECT_EQ(png.at(middle(l, 150, 80).x, middle(l, 150, 80).y), arraytool::zero_colour);
  // Inside the ring the cell's neighbours keep their colour; beyond it nothing is drawn.
  const arraytool::Pixel m = middle(l, 170, 80);
  EXPECT_EQ(png.at(m.x - 4, m.y), arraytool::zero_colour);
  EXPECT_NE(png.at(m.x - 12, m.y), arraytool::ring_colour);
  long ring_pixels = 0;
  for (int y = l.map_y; y < l.map_y + l.map_h; ++y)
    for (int x = l.map_x; x < l.map_x + l.map_w; ++x) ring_pixels += png.at(x, y) == arraytool::ring_colour;
  EXPECT_GT(ring_pixels, 2 * 40);
  EXPECT_LT(ring_pixels, 2 * 19 * 19);
}

TEST(Compare, ACropShowsTheAreaOfTheDifferencesWithItsNumbers) {
  const std::string b = copy_of_run("cropped");
  change_line(b + "/ks/2010.07.pmp", grid::node(150, 80), "  12.5");
  change_line(b + "/ks/2010.07.pmp", grid::node(160, 84), "  -3.0");
  const auto res = arraytool({"compare", "v12/ks/2010.07.pmp", b + "/ks/2010.07.pmp", "--picture", "cropped-maps",
                              "--crop", "--ibound", "static/02.ibound"});
  ASSERT_EQ(res.status, 1) << res.out << res.err;
  const Png png(runs().at("cropped-maps/2010.07.pmp.diff.png"));
  ASSERT_TRUE(png.ok());
  // Columns 147 to 163 and rows 77 to 87: the two cells and three more on
  // every side, as large as the room of the whole map allows, at most 32
  // pixels a cell.
  arraytool::Window w;
  w.j0 = 147, w.cols = 17, w.i0 = 77, w.rows = 11, w.numbered = true;
  const arraytool::Layout l = arraytool::picture_layout(32, w);
  ASSERT_EQ(png.width(), l.width);
  ASSERT_EQ(png.height(), l.height);
  auto colour = [&](int j, int i) {
    const arraytool::Pixel p = arraytool::cell_middle(l, j, i);
    return png.at(p.x, p.y);
  };
  EXPECT_EQ(colour(150, 80), (arraytool::Rgb{103, 0, 31}));
  EXPECT_NE(colour(160, 84), arraytool::zero_colour);
  EXPECT_EQ(colour(147, 77), arraytool::zero_colour);
  EXPECT_EQ(colour(163, 87), arraytool::zero_colour);
  // The numbers: dark text left of each row and above the columns, nothing
  // but the page beyond.
  auto dark_in = [&](int x0, int y0, int x1, int y1) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const arraytool::Rgb c = png.at(x, y);
        n += c.r < 128 && c.g < 128 && c.b < 128;
      }
    return n;
  };
  for (int i = 77; i <= 87; ++i) {
    const int y = arraytool::cell_pixel(l, 147, i).y;
    EXPECT_GT(dark_in(l.map_x - 36, y, l.map_x - 5, y + l.cell), 10) << "row " << i;
  }
  EXPECT_GT(dark_in(l.map_x, l.map_y - l.text_size - 6, l.map_x + l.map_w, l.map_y - 5), 50);
}

TEST(Compare, AChangedListingLineAndFilesOnOneSide) {
  const std::string b = copy_of_run("changed-listing");
  change_line(b + "/ks/output2010.dat", 3, " changed");
  runs().tree.remove(b + "/ks/2010.agw");
  runs().tree.write(b + "/ks/extra.txt", "x\n");
  const auto res = arraytool({"compare", "v12", b});
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_NE(res.out.find("ks/output2010.dat: 1 line differs"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("the first is line 3\n"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("  B:  changed\n"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("only in A: ks/2010.agw\n"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("only in B: ks/extra.txt\n"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find(", 1 differ, 1 only in A, 1 only in B"), std::string::npos) << res.out;
}

TEST(Compare, TheSameValuesInTheOtherLayoutAndAsterisksOnOneSide) {
  // The agw of both editions: the same acres, written with 7 and 6 characters.
  auto res = arraytool({"compare", "v12/ks/2010.agw", "v11/ks/2010.agw"});
  EXPECT_EQ(res.status, 1);
  EXPECT_NE(res.out.find("the same values, written differently (A one value per line, B one row per line)"),
            std::string::npos)
      << res.out;

  const std::string b = copy_of_run("changed-stars");
  change_line(b + "/ks/2010.mi", runs().starred_node, "   1.0");
  res = arraytool({"compare", "v12/ks/2010.mi", b + "/ks/2010.mi"});
  EXPECT_EQ(res.status, 1);
  EXPECT_NE(res.out.find("1 cell differs; 1 cell written as asterisks on one side only"), std::string::npos) << res.out;
}

// NaN and the infinities are cells without a value, like the asterisks:
// out of the sums, and a difference wherever the two sides do not hold the
// same word.
TEST(Compare, NaNAndInfinitiesDifferLikeAsterisks) {
  struct Case {
    const char* a;
    const char* b;
    const char* says;  // "" when the files hold the same values
  };
  const Case cases[] = {
      {"   NaN", "   0.0", "1 cell differs; 1 cell NaN or infinite on one side only, or not the same word; sums"},
      {"  -Inf", "   Inf", "1 cell differs; 1 cell NaN or infinite on one side only"},
      {"   NaN", "******", "1 cell differs; 1 cell written as asterisks on one side only"},
      {"   Inf", "  +Inf", "the same values, written differently"},
  };
  const std::string b = copy_of_run("nonfinite");
  const std::string c = copy_of_run("nonfinite-b");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.a) + " / " + k.b);
    change_line(b + "/ks/2010.07.pmp", 1, k.a);
    change_line(c + "/ks/2010.07.pmp", 1, k.b);
    const auto res = arraytool({"compare", b + "/ks/2010.07.pmp", c + "/ks/2010.07.pmp"});
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_NE(res.out.find(k.says), std::string::npos) << res.out;
    EXPECT_EQ(res.out.find("nan"), std::string::npos) << res.out;
  }
}

// Differences and sums beyond the largest double are shown as overflow, never
// as NaN or an infinity; the difference map is still drawn.
TEST(Compare, DifferencesAndSumsBeyondTheLargestNumberAreOverflow) {
  testsupport::ScratchTree t("compare-overflow");
  const auto plot = [](const char* second) {
    return std::string("  268663.0  14961366.0  1.7E+308  1  1  1\n  273943.0  14961366.0  ") + second +
           "  1  2  2\n";
  };
  t.write("a/pumpgrid2012.dat", plot("1.7E+308"));
  t.write("b/pumpgrid2012.dat", plot("-1.7E+308"));
  const auto res = t.run(ARRAYTOOL, {"compare", "a", "b", "--picture", "maps"});
  EXPECT_EQ(res.status, 1) << res.out << res.err;
  EXPECT_NE(res.out.find("1 cell differs; largest difference overflow at column 2, row 1 (node 2): 1.7e+308 in A, "
                         "-1.7e+308 in B; sums overflow and 0\n"),
            std::string::npos)
      << res.out;
  for (const char* word : {"NaN", "nan", "Inf", "inf "}) EXPECT_EQ(res.out.find(word), std::string::npos) << word;
  EXPECT_TRUE(t.exists("maps/pumpgrid2012.dat.diff.png"));
}

// Lines of text files are shown with their control characters escaped; files
// larger than any array are compared byte by byte in pieces.
TEST(Compare, TextsShownEscapedAndLargeFilesInPieces) {
  testsupport::ScratchTree t("compare-texts");
  t.write("a/notes.txt", "one\n");
  t.write("b/notes.txt", "\033]0;owned\007\033[2J\r\n");
  auto res = t.run(ARRAYTOOL, {"compare", "a", "b"});
  EXPECT_EQ(res.status, 1);
  EXPECT_NE(res.out.find("  B: \\033]0;owned\\007\\033[2J\\r\n"), std::string::npos) << res.out;
  EXPECT_EQ(res.out.find('\033'), std::string::npos);

  for (const char* side : {"a/big.pmp", "b/big.pmp"}) {
    t.write(side, "   0.0\n");
    ASSERT_EQ(::truncate(t.at(side).c_str(), 64 << 20), 0);
  }
  res = t.run(ARRAYTOOL, {"compare", "a/big.pmp", "b/big.pmp"});
  EXPECT_EQ(res.status, 0) << res.out << res.err;
  t.write("b/big.pmp", "   1.0\n");
  ASSERT_EQ(::truncate(t.at("b/big.pmp").c_str(), 64 << 20), 0);
  res = t.run(ARRAYTOOL, {"compare", "a/big.pmp", "b/big.pmp"});
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_NE(res.out.find("A is not an array file: 67108864 bytes, more than any array file can have"),
            std::string::npos)
      << res.out;
  EXPECT_NE(res.out.find("files differ from byte 4 (A 67108864 bytes, B 67108864 bytes"), std::string::npos)
      << res.out;
}

// A damaged array cannot be compared: status 2 with the file's damage at its
// line, whether it stands against an array or is named as a model array; the
// other files of the folders are still compared. One named as a model array
// and larger than any is refused from its size, unread.
TEST(Compare, ADamagedArrayIsTrouble) {
  const Runs& r = runs();
  testsupport::ScratchTree t("compare-damaged");
  const std::string good = r.tree.read("v12/ks/2010.07.pmp");
  for (const char* side : {"a", "b"}) {
    t.write(std::string(side) + "/2012.07.pmp", good);
    t.write(std::string(side) + "/2012.08.pmp", good);
  }
  t.write("b/2012.07.pmp", std::string(good).replace(14, 6, "  1x.0"));
  t.write("a/2012.08.pmp", "   0.0\n");
  ASSERT_EQ(::truncate(t.at("a/2012.08.pmp").c_str(), 64 << 20), 0);
  t.write("text", "not an array\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;  // on standard error
    const char* out;                // a part of standard output
  } const cases[] = {
      {{"compare", "a", "b"},
       {"b/2012.07.pmp, line 3: characters 1 to 6, '  1x.0'", "a/2012.08.pmp: 67108864 bytes, more than any array"},
       "0 files identical, 0 differ, 0 only in A, 0 only in B\n"},
      {{"compare", "a/2012.07.pmp", "b/2012.07.pmp"}, {"b/2012.07.pmp, line 3: characters 1 to 6"}, ""},
      {{"compare", "b/2012.07.pmp", "a/2012.07.pmp"}, {"b/2012.07.pmp, line 3"}, ""},
      {{"compare", "a/2012.07.pmp", "text"}, {"text: not an array file"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const auto res = t.run(ARRAYTOOL, c.args);
    EXPECT_EQ(res.status, 2) << res.out << res.err;
    for (const std::string& part : c.says) EXPECT_NE(res.err.find(part), std::string::npos) << res.err;
    EXPECT_NE(res.out.find(c.out), std::string::npos) << res.out;
  }
}

TEST(Compare, TroubleIsStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"compare", "v12", "nosuch"}, "nosuch: no such file or folder"},
      {{"compare", "v12", "v12/ks/2010.mi"}, "is a folder and v12/ks/2010.mi is not"},
      {{"compare", "v12", "v12", "--picture"}, "--picture needs a value"},
      {{"compare", "v12", "v12", "--tolerance"}, "--tolerance needs a value"},
      {{"compare", "v12", "v12", "--tolerance", "-1"}, "--tolerance takes a number of 0 or more, not -1"},
      {{"compare", "v12", "v12", "--tolerance=0.1x"}, "--tolerance takes a number of 0 or more, not 0.1x"},
      {{"compare", "v12", "v12", "--crop"}, "--crop goes with --picture DIR"},
  };
  for (const Case& c : cases) {
    const auto res = arraytool(c.args);
    EXPECT_EQ(res.status, 2) << c.message;
    EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
  }
}

}  // namespace
}  // namespace toolstest

// arraytool compare: a run against itself, against a copy with one field or
// one listing line changed, and with files missing on one side; the
// difference map of a changed array.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "grid/grid.h"
#include "layout.h"
#include "runs.h"
#include "scratch.h"

#include <unistd.h>
#include "scale.h"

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
  // every other active cell 0.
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
      const bool active = sample_ibound()[std::size_t(grid::node(j, i) - 1)] != 0;
      const arraytool::Rgb want = (j == 150 && i == 80) ? arraytool::Rgb{103, 0, 31}
                                  : active              ? arraytool::zero_colour
                                                        : arraytool::inactive_colour;
      ASSERT_EQ(colour(j, i), want) << "column " << j << ", row " << i;
    }
  cairo_surface_destroy(s);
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

TEST(Compare, TroubleIsStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"compare", "v12", "nosuch"}, "nosuch: no such file or folder"},
      {{"compare", "v12", "v12/ks/2010.mi"}, "is a folder and v12/ks/2010.mi is not"},
      {{"compare", "v12", "v12", "--picture"}, "--picture needs a value"},
  };
  for (const Case& c : cases) {
    const auto res = arraytool(c.args);
    EXPECT_EQ(res.status, 2) << c.message;
    EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
  }
}

}  // namespace
}  // namespace toolstest

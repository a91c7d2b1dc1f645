// arraytool report: the years that stand out in a period, the reasons of the
// exceptions listing, the inline pictures, and the pages of a run folder and
// of a runyears tree with failed years, with their troubles.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "budget/budget.h"
#include "grid/grid.h"
#include "html.h"
#include "pictures/draw.h"
#include "pictures/pictures.h"
#include "png.h"
#include "compare/compare.h"
#include "report/report.h"
#include "report/runfacts.h"
#include "runs.h"
#include "runs/record.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;
using arraytool::departures;
using V = std::vector<std::optional<double>>;

// The marks fit a comparison with the mean of the adjacent years that have values. In the second
// case 160 is 60% above 100 and is marked, while the year before it is measured against (100 +
// 160) / 2 = 130, is 23% off and stays unmarked. In the third case the third year meets (100 + 50)
// / 2 = 75, is 33% off and is marked along with the year that fell.
TEST(Report, YearsThatDepartFromTheirNeighbours) {
  const struct {
    const char* name;
    V values;
    std::vector<bool> marked;
  } cases[] = {
      {"steady years", {100, 105, 98, 102}, {false, false, false, false}},
      {"one year jumps", {100, 100, 160, 100, 100}, {false, false, true, false, false}},
      // the last year has one neighbour only
      {"the last year falls", {100, 100, 100, 50}, {false, false, true, true}},
      {"a year without a value is skipped", {100, std::nullopt, 200}, {false, false, false}},
      {"exactly the share is not more", {100, 125, 100}, {false, false, false}},
      {"one year alone", {100}, {false}},
  };
  for (const auto& c : cases) EXPECT_EQ(departures(c.values, 0.25), c.marked) << c.name;
}

// The last word of a line is not enough to tell the reason. "pumping" ends both the line with
// three whole numbers, a well off the grid, and the line with two whole numbers and a real one, a
// well on an inactive cell; "miloc" is split the same way. Headings, notes, bare rows of numbers
// and an empty line must give an empty reason, since callers count a line as a record when its
// reason is not empty.
TEST(Report, ReasonsOfTheExceptionsListing) {
  const struct {
    const char* line;
    const char* reason;  // "" : the line lists no record
  } cases[] = {
      {"           2        2835         -49  pumping", "well off the grid (its pumping, return flow and acres are lost)"},
      {"         115           1   15.5000000      pumping", "well on an inactive cell (its pumping, return flow and acres are lost)"},
      {"          16   44.8899994       193.500000       44.8899994       193.500000             139          17       45005           1",
       "pumping of a group without authorized acres (put back at its well)"},
      {"          35        2835         -49  return flow 1", "tract off the grid (its return flow and acres are lost)"},
      {"          36        2835         -49 return flow ", "tract off the grid (its return flow and acres are lost)"},
      {"           8           1         149           1   0.00000000       0.00000000     I",
       "tract on an inactive cell (its return flow and acres are lost)"},
      {"        5001          16           4          26           6   40.0000000      tract not placed: group not authorized",
       "tract not placed: group not authorized"},
      {"         158         143           0         161       20601   882.280029       882.280029      miloc",
       "m&i well off the grid"},
      {"         159           2         146  miloc", "m&i well on an inactive cell"},
      {"           1        2835         -49  (i,row,col) condition 1 (column outside model grid):   40.0000000     acres",
       "tract in a column outside the model grid"},
      {"           4           9         312  (i,row,col) condition 3 (inactive grid cell, ibound=0):   40.0000000     acres",
       "tract on an inactive cell"},
      {" grpgwlocaclocgwrfnotauthgwacnotauthilocjlocnodenanumna", ""},
      {" 18400.04  af sumgwret", ""},
      {" reassign unauthorized place of use to pd", ""},
      {"           1          16   193.500000    ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(arraytool::listing_reason(c.line), c.reason) << c.line;
}

// Grouping has to stay quick and keep the order of first appearance when nearly every line brings
// a new reason.
TEST(Report, ManyDistinctReasonsAreGroupedInOrder) {
  testsupport::ScratchTree t("arraytool-reasons");
  t.write("ks/check2010.out", " sum(pump)\n sum(m&i)\n");
  std::string listing;
  constexpr int n = 100000;
  // The number runs through 0 to 49999 twice, so line i and line i + 50000 share a reason and each
  // group ends up with two lines.
  for (int i = 0; i < n; ++i) listing += "  tract not placed: reason " + std::to_string(i % (n / 2)) + "\n";
  t.write("ks/output2010.dat", listing);
  const arraytool::RunFacts f = arraytool::run_facts(t.root().string(), "2010");
  ASSERT_EQ(f.reasons.size(), std::size_t(n / 2));
  EXPECT_EQ(f.reasons.front().reason, "tract not placed: reason 0");
  // This tells order of appearance from order of text: sorted as text, the last reason would be
  // 9999 and not 49999.
  EXPECT_EQ(f.reasons.back().reason, "tract not placed: reason " + std::to_string(n / 2 - 1));
  // ASSERT stops at the first wrong group, where EXPECT could print up to 50000 failures.
  for (const auto& r : f.reasons) ASSERT_EQ(r.lines.size(), 2u) << r.reason;
}

// One, two and three bytes cover the three endings of base64: two padding signs, one, and none.
TEST(Report, PicturesAndTextInThePage) {
  EXPECT_EQ(arraytool::base64(""), "");
  EXPECT_EQ(arraytool::base64("M"), "TQ==");
  EXPECT_EQ(arraytool::base64("Ma"), "TWE=");
  EXPECT_EQ(arraytool::base64("Man"), "TWFu");
  // The length 3 is passed because the zero byte would otherwise end the string early. Bytes above
  // 0x7f must be taken as unsigned: ff 00 80 splits into the six-bit values 63, 48, 2 and 0, which
  // are "/", "w", "C" and "A".
  EXPECT_EQ(arraytool::base64(std::string("\xff\x00\x80", 3)), "/wCA");
  // The ampersand must not be escaped again inside the entities made for the other characters, or
  // "a<b" would come out as "a&amp;lt;b".
  EXPECT_EQ(arraytool::escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
}

// The page is read into memory and removed before the checks, so a failed check leaves no page
// behind in the tree of sample runs.
TEST(Report, PageOfTheSampleRun) {
  const Runs& r = runs();
  const std::string page = r.at("v12-report.html");
  const auto run = arraytool({"report", "v12", "--out", page});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = r.tree.read("v12-report.html");
  fs::remove(page);
  EXPECT_NE(html.find("wellfluxv12 2010: report of the run"), std::string::npos);
  EXPECT_NE(html.find("ended normally"), std::string::npos);
  EXPECT_NE(html.find("well off the grid (its pumping, return flow and acres are lost)"), std::string::npos);
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
  // The page has to stand alone: its pictures are inside it and no source is fetched from the net.
  EXPECT_EQ(html.find("src=\"http"), std::string::npos);

  // The listing's lines of each reason add up to the lines that name a record.
  const arraytool::RunFacts f = arraytool::run_facts(r.at("v12"), "2010");
  // The same lines are counted in two ways: by the groups that run_facts made, and by passing each
  // line of the listing through listing_reason again. A line dropped or grouped twice would make
  // the counts differ.
  std::size_t listed = 0, named = 0;
  for (const auto& reason : f.reasons) listed += reason.lines.size();
  std::istringstream in(f.listing);
  for (std::string l; std::getline(in, l);) named += !arraytool::listing_reason(l).empty();
  EXPECT_EQ(listed, named);
  // Without this, two counts of 0 would pass as equal.
  EXPECT_GT(listed, 0u);
  EXPECT_EQ(f.program, "wellfluxv12");
  EXPECT_EQ(arraytool::run_facts(r.at("v11"), "").program, "wellfluxv11");
  EXPECT_EQ(arraytool::run_facts(r.at("sw"), "").program, "flumerv3");
}

// The pictures of a page: their alt text and their PNG bytes.
std::vector<std::pair<std::string, std::string>> pictures_of(const std::string& html) {
  // Reads the markup as plain text and relies on the alt attribute following the picture's data
  // directly. Pictures come out in page order, and the alt text keeps its HTML escapes, so it is
  // compared in that form.
  std::vector<std::pair<std::string, std::string>> out;
  const std::string start = "data:image/png;base64,", alt = "\" alt=\"";
  for (std::size_t at = html.find(start); at != std::string::npos; at = html.find(start, at)) {
    // Stepping past the prefix also moves the search on; otherwise the loop would find the same
    // picture again.
    at += start.size();
    const std::size_t end = html.find(alt, at), alt_end = html.find('"', end + alt.size());
    std::string bytes;
    unsigned v = 0;
    int bits = 0;
    for (std::size_t k = at; k < end && html[k] != '='; ++k) {
      // Each character adds six bits at the low end of v, and a byte is taken as soon as eight are
      // waiting. For "TW" the values 19 and 22 make 1238 with 12 bits waiting; shifted right by 4
      // that is 77, "M", and 4 bits stay for the next byte. Older bits run off the top of the
      // unsigned v or are masked away by 0xff, so v is never cleared.
      v = v << 6 |
          unsigned(std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(html[k]));
      if ((bits += 6) >= 8) bytes += char(v >> (bits -= 8) & 0xff);
    }
    out.push_back({html.substr(end + alt.size(), alt_end - end - alt.size()), bytes});
  }
  return out;
}

// The part of the grid a picture's note names: "columns 1 to 36, rows 110 to 154".
arraytool::Window window_named(const std::string& text) {
  // Only the first match in the text counts, so callers cut the page down to the place they mean.
  // EXPECT is used because ASSERT can't stand in a function that returns a value; without a match
  // the function goes on to return a window with no numbers filled in.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, std::regex("columns (\\d+) to (\\d+), rows (\\d+) to (\\d+)"))) << text;
  arraytool::Window w;
  w.numbered = true;
  if (m.empty()) return w;
  // Both ends are included, hence the 1: columns 1 to 36 give j0 = 1 and cols = 36, rows 110 to
  // 154 give i0 = 110 and rows = 45.
  w.j0 = std::stoi(m[1]), w.cols = std::stoi(m[2]) - w.j0 + 1;
  w.i0 = std::stoi(m[3]), w.rows = std::stoi(m[4]) - w.i0 + 1;
  return w;
}

// One margin serves both directions: a tenth of the longer extent, but at least 3 cells, cut off
// at the edge of the model. For the cells (100, 50) and (160, 70) it is 6, so columns run from 94
// to 166, which is 73, and rows from 44 to 76, which is 33, although the rows alone span only 20.
TEST(Report, WindowAroundTheCellsThatHoldData) {
  using grid::ncol, grid::nrow;
  const struct {
    std::vector<std::pair<int, int>> cells;  // (column, row)
    int j0, i0, cols, rows;
  } cases[] = {
      {{}, 1, 1, ncol, nrow},                     // nothing: the whole model
      {{{1, 1}}, 1, 1, 4, 4},                     // a corner: 3 cells of margin, cut at the edge
      {{{100, 50}}, 97, 47, 7, 7},                // one cell: 3 cells each way
      {{{100, 50}, {160, 70}}, 94, 44, 73, 33},   // a tenth of the longer extent, 60 / 10
      {{{ncol, nrow}, {ncol - 1, nrow}}, ncol - 4, nrow - 3, 5, 4},
  };
  for (const auto& c : cases) {
    std::vector<bool> marked(std::size_t(grid::nnode), false);
    // Node numbers start at 1 and the vector at 0.
    for (const auto& [j, i] : c.cells) marked[std::size_t(grid::node(j, i) - 1)] = true;
    const arraytool::Window w = arraytool::window_around(marked);
    // Comparing the four numbers as one vector shows them all when a case fails.
    EXPECT_EQ(std::vector<int>({w.j0, w.i0, w.cols, w.rows}), std::vector<int>({c.j0, c.i0, c.cols, c.rows}))
        << c.cells.size() << " cells";
  }
}

// Checks the drawn maps against figures worked out apart from the page: the pumping array of the
// run and a budget computed in the test.
TEST(Report, MapsShowThePartOfTheModelThatHoldsDataAndTheLosses) {
  const Runs& r = runs();
  const auto run = arraytool({"report", "v12", "--factor", "0.7187758", "--out", r.at("v12-maps.html")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = r.tree.read("v12-maps.html");
  fs::remove(r.at("v12-maps.html"));

  // Every cell of July's pumping that is not 0 lies in the part drawn, the
  // part reaches no further than the margin, and the map shows at its size.
  const arraytool::Window w = window_named(html.substr(html.find("id=\"maps\""), 2000));
  const std::vector<double> pmp = values_per_line(r.tree.read("v12/ks/2010.07.pmp"));
  // Both start at the far edge, so that the minimum ends at the first column and the first row
  // with pumping.
  int j0 = grid::ncol, i0 = grid::nrow;
  for (int i = 1; i <= grid::nrow; ++i)
    for (int j = 1; j <= grid::ncol; ++j)
      if (pmp[std::size_t(grid::node(j, i) - 1)] != 0) {
        EXPECT_TRUE(w.holds(j, i)) << "column " << j << ", row " << i;
        j0 = std::min(j0, j), i0 = std::min(i0, i);
      }
  // A window that simply covered the whole model would hold every cell too; this rules it out.
  EXPECT_LT(w.cols * w.rows, grid::ncol * grid::nrow / 4);
  // A window starting at 1 was cut at the edge of the model, so its margin can't be measured
  // there.
  EXPECT_TRUE(w.j0 == 1 || j0 - w.j0 <= std::max(3, w.cols / 10)) << w.j0;
  EXPECT_TRUE(w.i0 == 1 || i0 - w.i0 <= std::max(3, w.rows / 10)) << w.i0;
  // If no alt text matched, the loop would check nothing and still pass; the flag catches that.
  bool pumping_map = false;
  for (const auto& [alt, png] : pictures_of(html))
    if (alt.starts_with("Map: July 2010 groundwater pumping")) {
      // Png reads from a path, so the decoded bytes go to a file first.
      r.tree.write("v12-map.png", png);
      const Png p(r.at("v12-map.png"));
      ASSERT_TRUE(p.ok());
      EXPECT_LE(p.width(), 1184);  // the page's room: no picture is shrunk
      pumping_map = true;
    }
  EXPECT_TRUE(pumping_map);

  // The map of the losses: every cell where the budget lost a volume of a
  // well on an inactive cell is inactive and drawn in its reason's colour.
  arraytool::BudgetOptions bo;
  bo.workdir = r.at("v12");
  // The same factor as given to the report above, so that the budget here and the one on the page
  // rest on the same input.
  bo.factor = "0.7187758";
  const arraytool::BudgetResult b = arraytool::budget(bo);
  // Each node is entered once, even when several quantities lost a volume there, because the
  // number is compared with the count of cells in the map's alt text. Index 0 of by_node stands
  // for no cell, so the loop over it starts at 1.
  std::vector<int> lost_at;
  for (const auto& q : b.quantities)
    for (const auto& l : q.lost)
      if (l.reason == "well on an inactive cell")
        for (std::size_t k = 1; k < l.by_node.size(); ++k)
          if (l.by_node[k] != 0 && std::find(lost_at.begin(), lost_at.end(), int(k)) == lost_at.end())
            lost_at.push_back(int(k));
  // With no lost cells the pixel checks below would have nothing to look at.
  ASSERT_FALSE(lost_at.empty());
  for (const auto& [alt, png] : pictures_of(html)) {
    if (!alt.starts_with("Map of the cells where the run lost")) continue;
    EXPECT_NE(alt.find("well on an inactive cell (" + std::to_string(lost_at.size()) + " cells)"), std::string::npos)
        << alt;
    EXPECT_NE(alt.find("lost off the grid, with no cell to draw: "), std::string::npos) << alt;
    r.tree.write("v12-losses.png", png);
    const Png p(r.at("v12-losses.png"));
    ASSERT_TRUE(p.ok());
    // The map of the losses has a window of its own, so it is read from that figure's caption and
    // not taken from w.
    const arraytool::Window lw = window_named(html.substr(html.find("<figcaption>Cells where"), 2000));
    // The picture is filled in just far enough for extras_of to give the layout that the page
    // used: one key for each semicolon in the alt text, a ring, and a locator when the window is
    // smaller than the grid. These have to agree with the drawn map, because single pixels are
    // looked up by this layout below.
    arraytool::Picture shape;
    shape.category.assign(1, 1);
    shape.category_keys.resize(std::size_t(std::count(alt.begin(), alt.end(), ';')));
    shape.ringed.assign(1, true);
    shape.locator = lw.cols != grid::ncol || lw.rows != grid::nrow;
    const arraytool::Layout l = arraytool::picture_layout(arraytool::cell_to_fit(lw), lw, arraytool::extras_of(shape));
    for (int node : lost_at) {
      // Turns a node number back into column and row; nodes run along a row first. Node ncol is
      // column ncol of row 1, and node ncol + 1 is column 1 of row 2.
      const int j = (node - 1) % grid::ncol + 1, i = (node - 1) / grid::ncol + 1;
      EXPECT_EQ(sample_ibound()[std::size_t(node - 1)], 0) << "column " << j << ", row " << i;
      const arraytool::Pixel px = arraytool::cell_middle(l, j, i);
      // The parentheses around the colour keep the macro from splitting it at the commas inside
      // the braces.
      EXPECT_EQ(p.at(px.x, px.y), (arraytool::Rgb{230, 159, 0})) << "column " << j << ", row " << i;
    }
  }
}

TEST(Report, PageOfAnRgenRun) {
  const Runs& r = runs();
  const auto run = arraytool({"report", "--rgen", "rgen/rgen.par", "--month", "6", "--out", "rgen.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = r.tree.read("rgen.html");
  fs::remove(r.at("rgen.html"));
  EXPECT_NE(html.find("rgen: report of the run of rgen.par"), std::string::npos);
  EXPECT_NE(html.find("<dt>arrays</dt><dd>rgen/out</dd>"), std::string::npos);
  EXPECT_NE(html.find("The budget closes"), std::string::npos);
  EXPECT_NE(html.find("2009.06.rch"), std::string::npos);  // in the totals table
  std::vector<std::string> alts;
  for (const auto& [alt, png] : pictures_of(html)) alts.push_back(alt);
  // Compared whole and not by its beginning, so that month 6 must come out as June, with the year,
  // the array's name and the note on the legend.
  EXPECT_NE(std::find(alts.begin(), alts.end(), "Map: June 2009 area-return recharge (.rch) (legend at the right of the map)"),
            alts.end());
  EXPECT_TRUE(std::any_of(alts.begin(), alts.end(),
                          [](const std::string& a) { return a.starts_with("Map of the cells where the run lost"); }));
}

// Three years in three states: 2010 has a run and a good record, 2011 a record of failure, and
// 2012 only a log. A year that failed is something to show on the page and not an error of the
// report, so the status stays 0.
TEST(Report, PeriodWithFailedYears) {
  const Runs& r = runs();
  testsupport::ScratchTree t("arraytool-period");
  // The run is copied because records and a log are added to it; the sample runs themselves stay
  // as they are.
  fs::copy(r.at("v12"), t.at("work-wellfluxv12"), fs::copy_options::recursive);
  runyears::YearRecord ok;
  ok.ok = true;
  ok.ended = "exit status 0";
  ok.totals = {"177036.69", "17880.83", "91011.16"};
  t.write("work-wellfluxv12/log/2010.status", runyears::record_text(ok));
  runyears::YearRecord failed;
  failed.ended = "exit status 2";
  failed.stop = "File '../data/ks/gw/wellflux2011.txt' does not exist";
  t.write("work-wellfluxv12/log/2011.status", runyears::record_text(failed));
  // A log without a status record is what marks the year as not finished.
  t.write("work-wellfluxv12/log/2012.log", " run for year 2012, almena factor=0.7\n");

  const auto run = arraytool({"report", "--period", t.root().string(), "--out", t.at("out/period.html")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = t.read("out/period.html");
  // The stop message passes through the HTML escaping, so its apostrophes are looked for as
  // entities.
  EXPECT_NE(html.find("<tr class=\"marked\"><th scope=\"row\">2011</th><td>FAILED: File &#39;../data/ks/gw/"
                      "wellflux2011.txt&#39; does not exist</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">2012</th><td>no record: not finished</td>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"period-wellfluxv12-2010.html\">2010</a>"), std::string::npos);
  // The totals are kept as text in the record, and this one must reach the page digit for digit.
  EXPECT_NE(html.find("177036.69"), std::string::npos);
  EXPECT_TRUE(t.exists("out/period-wellfluxv12-2010.html"));
  // Only the year that ended well gets a page of its own and a link.
  EXPECT_FALSE(t.exists("out/period-wellfluxv12-2011.html"));
}

// The pages of a period are the same whatever the pages written at a time,
// and so are what report says of them, in order, and its status: three
// programs' years, a year whose page fails and a failed year.
TEST(Report, PeriodPagesAreTheSameAtAnyJobs) {
  const Runs& r = runs();
  testsupport::ScratchTree t("arraytool-period-jobs");
  runyears::YearRecord ok;
  ok.ok = true;
  ok.ended = "exit status 0";
  ok.totals = {"177036.69", "17880.83", "91011.16"};
  for (const auto& [from, to] : {std::pair{"v12", "work-wellfluxv12"}, {"v11", "work-wellfluxv11"}, {"sw", "work-flumerv3"}}) {
    fs::copy(r.at(from), t.at(to), fs::copy_options::recursive);
    t.write(std::string(to) + "/log/2010.status", runyears::record_text(ok));
  }
  // The record says the year went well but there are no arrays for it. Unlike a year recorded as
  // failed, this makes report end with status 2, and the other pages are still written.
  t.write("work-wellfluxv12/log/2011.status", runyears::record_text(ok));  // no run of 2011: its page fails
  runyears::YearRecord failed;
  failed.ended = "exit status 2";
  failed.stop = "File '../data/ks/gw/wellflux2012.txt' does not exist";
  t.write("work-wellfluxv11/log/2012.status", runyears::record_text(failed));

  // The footer tells the minute the page was written.
  const auto page = [&](const std::string& path) {
    return std::regex_replace(t.read(path), std::regex("Written by arraytool report on [^<]*"), "");
  };
  // Both runs work on the same tree with the same relative paths and differ only in the number of
  // jobs and the output folder. The second also writes its options with an equals sign, so both
  // spellings are covered.
  const auto one = t.run(ARRAYTOOL, {"report", "--period", ".", "--jobs", "1", "--out", "j1/period.html"});
  const auto three = t.run(ARRAYTOOL, {"report", "--period=.", "--jobs=3", "--out", "j3/period.html"});
  EXPECT_EQ(one.status, 2) << one.err;
  EXPECT_NE(one.err.find("2011"), std::string::npos) << one.err;
  EXPECT_EQ(three.status, one.status);
  EXPECT_EQ(three.err, one.err);
  // The output names the pages written, so the folder is made the same before comparing. The error
  // text is compared unchanged above and must not depend on the folder.
  EXPECT_EQ(std::regex_replace(three.out, std::regex("j3/"), "j1/"), one.out);
  std::vector<std::string> names;
  // The directory may list its entries in any order; the names only serve to pair the pages of the
  // two folders.
  for (const auto& e : fs::directory_iterator(t.at("j1"))) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 4u);  // the period's page and three years' pages
  for (const std::string& n : names) EXPECT_EQ(page("j3/" + n), page("j1/" + n)) << n;
}

// The page of an ensemble: for each figure and year the spread over the
// realizations whose year ended well (quartiles computed here by hand), the
// realization that stands out, each realization in the ensemble's order with
// a link to its period page where one is beside the page; tidy finds no
// error and the tree's name is escaped.
TEST(Report, EnsembleSpreadAndWhatStandsOut) {
  testsupport::ScratchTree t("arraytool-ensemble");
  const std::string tree = "ens & <co>";
  // The realizations stand in the order d, a, c, b, which is not alphabetical, so a page that
  // sorted them would be caught. The failed year of d has empty fields and must not count as
  // zeros, and the "!" of b in 2011 takes away that one field while its other figures still count.
  t.write(tree + "/ensemble/years.csv",
          "realization,program,year,status,console_warnings,exception_lines,pumping,recharge,acres,lost_af,"
          "discrepancy_percent,unwritten_af\n"
          "d,wellfluxv12,2010,ok,0,0,300.0,30.0,3.0,0,0.00,0\n"
          "d,wellfluxv12,2011,FAILED,0,,,,,,,\n"
          "a,wellfluxv12,2010,ok,0,0,1000.0,40.0,4.0,0,0.00,0\n"
          "a,wellfluxv12,2011,ok,0,0,10.0,1.0,1.0,0,0.00,0\n"
          "c,wellfluxv12,2010,ok,0,0,100.0,10.0,1.0,0,0.00,0\n"
          "c,wellfluxv12,2011,ok,0,0,40.0,4.0,4.0,0,0.00,0\n"
          "b,wellfluxv12,2010,ok,0,0,200.0,20.0,2.0,0,0.00,0\n"
          "b,wellfluxv12,2011,ok,0,0,20.0,2.0,2.0,0,!,0\n");
  // Only b has a page beside the output, so only b may be linked.
  t.write("out/b.html", "<!DOCTYPE html><title>b</title>\n");
  const auto run = arraytool({"report", "--ensemble", t.at(tree), "--out", t.at("out/ensemble.html")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = t.read("out/ensemble.html");
  // Builds a table row without its opening tag, so that a caller can put the marked one in front.
  // An empty last argument demands an empty last cell, which means that no realization stands out.
  auto row = [](const std::string& year, const std::vector<std::string>& cells, const std::string& stands) {
    std::string r = "<th scope=\"row\">" + year + "</th>";
    for (const std::string& c : cells) r += "<td class=\"num\">" + c + "</td>";
    return r + "<td>" + stands + "</td></tr>";
  };
  // 2010 pumping, sorted 100 200 300 1000: quartiles at 0.75, 1.5 and 2.25
  // of the way: 175, 250, 475; 1000 lies beyond 475 + 1.5 x 300.
  EXPECT_NE(html.find("<tr class=\"marked\">" + row("2010", {"4", "100.00", "175.00", "250.00", "475.00", "1000.00"},
                                                        "a (1000.00)")),
            std::string::npos)
      << html;
  // 2011 pumping without the failed d: 10 20 40, quartiles 15, 20, 30.
  EXPECT_NE(html.find(row("2011", {"3", "10.00", "15.00", "20.00", "30.00", "40.00"}, "")), std::string::npos);
  // 2011 discrepancy: b's field is marked, so two values: 0 and 0.
  EXPECT_NE(html.find(row("2011", {"2", "0.00", "0.00", "0.00", "0.00", "0.00"}, "")), std::string::npos);
  // recharge 2010, sorted 10 20 30 40: 17.50, 25.00, 32.50; none beyond.
  EXPECT_NE(html.find(row("2010", {"4", "10.00", "17.50", "25.00", "32.50", "40.00"}, "")), std::string::npos);
  // the realizations in the ensemble's order, b linked to its page
  const std::size_t d = html.find("<th scope=\"row\">d</th>"), a = html.find("<th scope=\"row\">a</th>"),
                    c = html.find("<th scope=\"row\">c</th>"), b = html.find("<th scope=\"row\">b</th>");
  // Checking b alone is enough: npos is the largest value there is, so once b is found, the order
  // below can only hold if the other three were found too.
  ASSERT_NE(b, std::string::npos);
  EXPECT_TRUE(d < a && a < c && c < b);
  // The search starts at b's own heading, so a link placed before it doesn't count.
  EXPECT_NE(html.find("<a href=\"b.html\">b.html</a>", b), std::string::npos);
  EXPECT_EQ(html.find("<a href=\"a.html\">"), std::string::npos);
  EXPECT_NE(html.find("ens &amp; &lt;co&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<co>"), std::string::npos);
  // fan charts: one per figure with values (no flumerv3 here, so six)
  std::size_t charts = 0;
  // Moving on by one character is enough to leave the match just counted.
  for (std::size_t at = 0; (at = html.find("data:image/png;base64,", at)) != std::string::npos; ++at) ++charts;
  EXPECT_EQ(charts, 6u);
  const auto tidy = t.run("/usr/bin/tidy", {"-e", "-q", t.at("out/ensemble.html")});
  // Tidy ends with 1 for warnings and 2 for errors, so warnings are let through.
  EXPECT_LT(tidy.status, 2) << tidy.err;
}

// Each case must end with status 2 and a message that names the trouble; only a telling part of
// the message is compared, so its wording around that part may change.
TEST(Report, Troubles) {
  const Runs& r = runs();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"report", "v12"}, 2, "--out FILE.html names the page"},
      {{"report", "v12", "--month", "13", "--out", "x.html"}, 2, "--month takes a month from 1 to 12"},
      {{"report", "v12", "--year", "10", "--out", "x.html"}, 2, "--year takes a year of four digits"},
      {{"report", "--period", "v12", "v11", "--out", "x.html"}, 2, "takes no working folder"},
      {{"report", "v12", "--year", "1999", "--out", "x.html"}, 2, "no run of 1999 here"},
      {{"report", "rgen", "--out", "x.html"}, 2, "no run here"},
      {{"report", "--period", "v12", "--out", "x.html"}, 2, "not a runyears tree"},
      {{"report", "v12", "--departure", "nan", "--out", "x.html"}, 2, "--departure takes a share above 0"},
      {{"report", "--period", "v12", "--jobs", "0", "--out", "x.html"}, 2, "--jobs takes how many pages"},
      {{"report", "v12", "--factor", "-1", "--out", "x.html"}, 2, "--factor takes the Almena factor"},
      {{"report", "v12", "--console", "nowhere.log", "--out", "x.html"}, 2, "--console nowhere.log: no such file"},
      {{"report", "--rgen", "nowhere.par", "--out", "x.html"}, 2, "nowhere.par: no such parameter file"},
      {{"report", "--rgen", "rgen/rgen.par", "v12", "--out", "x.html"}, 2, "--rgen PARFILE takes no working folder"},
      {{"report", "--ensemble", "v12", "--year", "2010", "--out", "x.html"}, 2, "--ensemble TREE takes no working"},
      {{"report", "--ensemble", "v12", "--out", "x.html"}, 2, "v12 is not the tree of an ensemble"},
      {{"report", "v12", "--out", "v11"}, 2, "v11: cannot put the file in place: Is a directory"},
  };
  for (const auto& c : cases) {
    const auto run = arraytool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << ' ' << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Checked once after all the cases: none of the refused calls may leave a page behind, not even
  // an incomplete one.
  EXPECT_FALSE(r.tree.exists("x.html"));

  // A missing older run is said on the page, which is written.
  const auto run = arraytool({"report", "v12", "--against", "nowhere", "--out", "against.html"});
  // Status 2 doesn't mean here that no page exists: the trouble is reported on the error stream
  // and on the page as well.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nowhere/ks: no such folder"), std::string::npos) << run.err;
  EXPECT_NE(r.tree.read("against.html").find("Nothing was compared: the older run's folder nowhere/ks does not exist"),
            std::string::npos);
  fs::remove(r.at("against.html"));
}

TEST(Report, SignificantDigitsOfAFile) {
  const struct {
    const char* text;
    int digits;
  } cases[] = {
      {"", 0},
      {"   0.0\n   0.0\n", 0},
      {"   332023.00       14348886.       45.654346             117", 8},
      {"   332023.000       14348886.0       45.6543465", 9},
      {"  1.25E+03 -0.000125", 3},  // neither the exponent nor the leading zeros count
      {"1897.3\n12.5", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(arraytool::significant_digits(c.text), c.digits) << c.text;
}

// Two editions may write one value with different numbers of digits, so the comparison must not
// take a difference in text for a difference in value.
TEST(Report, AgainstAnEarlierEditionComparesByValue) {
  const Runs& r = runs();
  const auto run = arraytool({"report", "v12", "--factor", "0.7187758", "--against", "v11", "--out", "by-value.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = r.tree.read("by-value.html");
  fs::remove(r.at("by-value.html"));
  // Cut from the start of the section, so that the maps of the run itself, which come earlier on
  // the page, can't be taken for difference maps.
  const std::string against = html.substr(html.find("id=\"against\""));
  // The arrays of the two layouts and the plot files of 8 and of 9
  // significant digits hold the same values: listed on one line, no map.
  const std::size_t same = against.find(" the same values written differently: ");
  ASSERT_NE(same, std::string::npos);
  // Only the rest of that one line is kept; a file named further down, say among those that
  // differ, would not satisfy the checks.
  const std::string listed = against.substr(same, against.find('\n', same) - same);
  for (const char* f : {"2010.07.pmp", "2010.agw", "pumpgrid2010.dat", "gwretgrid2010.dat", "acresgrid2010.dat"})
    EXPECT_NE(listed.find(f), std::string::npos) << f;
  EXPECT_NE(against.find("half a unit of the last digit"), std::string::npos);
  // The list may well be empty, as no difference map is required; the rule is only that none is
  // drawn for the plot files.
  std::vector<std::string> maps;
  for (const auto& [alt, png] : pictures_of(against))
    if (alt.starts_with("Map: Difference map")) maps.push_back(alt);
  for (const std::string& m : maps) EXPECT_EQ(m.find("grid2010.dat"), std::string::npos) << m;
  // The budgets side by side: the same inputs give the same pumping.
  EXPECT_NE(against.find("The budgets side by side: A wellfluxv11, B wellfluxv12"), std::string::npos);
  EXPECT_NE(against.find("<th scope=\"row\">pumping (af): in</th>"), std::string::npos);
}

}  // namespace
}  // namespace toolstest

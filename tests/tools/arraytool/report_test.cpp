// arraytool report: the years that stand out in a period, the reasons of the
// exceptions listing, the inline pictures, and the pages of a run folder and
// of a runyears tree with failed years, with their troubles.
#include <gtest/gtest.h>

#include <filesystem>

#include "html.h"
#include "report/report.h"
#include "report/runfacts.h"
#include "runs.h"
#include "runs/record.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;
using arraytool::departures;
using V = std::vector<std::optional<double>>;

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

TEST(Report, ReasonsOfTheExceptionsListing) {
  const struct {
    const char* line;
    const char* reason;  // "" : the line lists no record
  } cases[] = {
      {"           2        2835         -49  pumping", "well off the grid (its pumping is lost)"},
      {"         115           1   15.5000000      pumping", "well on an inactive cell (its pumping is lost)"},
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

TEST(Report, PicturesAndTextInThePage) {
  EXPECT_EQ(arraytool::base64(""), "");
  EXPECT_EQ(arraytool::base64("M"), "TQ==");
  EXPECT_EQ(arraytool::base64("Ma"), "TWE=");
  EXPECT_EQ(arraytool::base64("Man"), "TWFu");
  EXPECT_EQ(arraytool::base64(std::string("\xff\x00\x80", 3)), "/wCA");
  EXPECT_EQ(arraytool::escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;");
}

TEST(Report, PageOfTheSampleRun) {
  const Runs& r = runs();
  const std::string page = r.at("v12-report.html");
  const auto run = arraytool({"report", "v12", "--out", page});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = r.tree.read("v12-report.html");
  fs::remove(page);
  EXPECT_NE(html.find("wellfluxv12 2010: report of the run"), std::string::npos);
  EXPECT_NE(html.find("ended normally"), std::string::npos);
  EXPECT_NE(html.find("well off the grid (its pumping is lost)"), std::string::npos);
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(html.find("src=\"http"), std::string::npos);

  // The listing's lines of each reason add up to the lines that name a record.
  const arraytool::RunFacts f = arraytool::run_facts(r.at("v12"), "2010");
  std::size_t listed = 0, named = 0;
  for (const auto& reason : f.reasons) listed += reason.lines.size();
  std::istringstream in(f.listing);
  for (std::string l; std::getline(in, l);) named += !arraytool::listing_reason(l).empty();
  EXPECT_EQ(listed, named);
  EXPECT_GT(listed, 0u);
  EXPECT_EQ(f.program, "wellfluxv12");
  EXPECT_EQ(arraytool::run_facts(r.at("v11"), "").program, "wellfluxv11");
  EXPECT_EQ(arraytool::run_facts(r.at("sw"), "").program, "flumerv3");
}

TEST(Report, PeriodWithFailedYears) {
  const Runs& r = runs();
  testsupport::ScratchTree t("arraytool-period");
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
  t.write("work-wellfluxv12/log/2012.log", " run for year 2012, almena factor=0.7\n");

  const auto run = arraytool({"report", "--period", t.root().string(), "--out", t.at("out/period.html")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = t.read("out/period.html");
  EXPECT_NE(html.find("<tr class=\"marked\"><th scope=\"row\">2011</th><td>FAILED: File &#39;../data/ks/gw/"
                      "wellflux2011.txt&#39; does not exist</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">2012</th><td>no record: not finished</td>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"period-wellfluxv12-2010.html\">2010</a>"), std::string::npos);
  EXPECT_NE(html.find("177036.69"), std::string::npos);
  EXPECT_TRUE(t.exists("out/period-wellfluxv12-2010.html"));
  EXPECT_FALSE(t.exists("out/period-wellfluxv12-2011.html"));
}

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
      {{"report", "v12", "--against", "nowhere", "--out", "x.html"}, 2, "nowhere/ks: no such folder"},
      {{"report", "v12", "--out", "v11"}, 2, "v11: cannot put the file in place: Is a directory"},
  };
  for (const auto& c : cases) {
    const auto run = arraytool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << ' ' << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(r.tree.exists("x.html"));
}

}  // namespace
}  // namespace toolstest

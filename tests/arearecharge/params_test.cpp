// The parameter file, run through the program: commands, their checks and the
// fatal messages, each ending the run with status 1 before any output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workdir.h"

namespace rgentest {
namespace {

// A working directory with an output directory, one acreage file, a return
// file for the area A and an active-cell file.
void layout(const workdir& w) {
  w.mkdir("out");
  // A month's return is divided over an area's acres, so with 30 and 10 acres the 8 of May 1990
  // becomes 6 and 2. The tests here look at messages, file names and sizes, not at cell values.
  w.write("a.acr", acreage({{{10, 10}, "30"}, {{10, 11}, "10"}}));
  w.write("ret.txt", "YRMO A\n199005 8\n");
  std::string ib;
  for (int r = 0; r < 165; ++r) ib += flagrow(" 1") + "\n";
  w.write("ib.txt", ib);
}

const std::string good = "FILE out rch are\nTRANSIENT 1990 1990\nAREA A a.acr\nRETURN ret.txt\n";

struct Fatal {
  const char* par;
  const char* message;
};

TEST(ParameterFile, EachFatalMessage) {
  // Each text holds just the lines needed to reach its error, since a line is checked when it is
  // met and the first failure ends the run. A # opens a comment only in column one, so "  # word"
  // is an unknown command. Unknown names are shown in capitals, cut to 16 characters. A year must
  // be an integer, so 1996.0 is refused. A quoted empty directory passes the FILE line but counts
  // as no FILE at the end.
  const Fatal cases[] = {
      {"\"FILE out rch are\n", " Invalid command \"FILE out rch are\n"},
      {"FOO x\n", " Unknown parameter FOO\n"},
      {"  # word\n", " Unknown parameter #\n"},
      {"abcdefghijklmnopqrstu\n", " Unknown parameter ABCDEFGHIJKLMNOP\n"},
      {"FILE\n", " Invalid FILE directory\n"},
      {"FILE \"out\n", " Invalid FILE directory\n"},
      {"FILE out\n", " Invalid FILE recharge extension\n"},
      {"FILE out rch\n", " Invalid FILE area/rate extension\n"},
      {"FILE out rch are binary\n", " Unknown FILE option BINARY\n"},
      {"TRANSIENT\n", " Invalid TRANSIENT start year\n"},
      {"TRANSIENT 1996.0 1997\n", " Invalid TRANSIENT start year\n"},
      {"TRANSIENT 1996\n", " Invalid TRANSIENT end year\n"},
      {"TRANSIENT 1996 x\n", " Invalid TRANSIENT end year\n"},
      {"TRANSIENT 1997 1996\n", " Invalid TRANSIENT period\n"},
      {"IBOUND\n", " Invalid IBOUND file name IBOUND\n"},
      {"IBOUND missing.txt\n", " Error opening file missing.txt\n"},
      {"RETURN ret.txt\n", " Specify AREAs before RETURNs\n"},
      {"AREA A a.acr\nRETURN ret.txt\nAREA B a.acr\n", " Specify AREAs before RETURNs\n"},
      {"AREA\n", " Invalid AREA name AREA\n"},
      {"AREA  A   \n", " Invalid AREA file AREA  A\n"},
      {"AREA A *\n", " Invalid AREA X coordinate\n"},
      {"AREA A * east\n", " Invalid AREA X coordinate\n"},
      {"AREA A * 300000\n", " Invalid AREA Y coordinate\n"},
      {"AREA A * 300000 14100000\n", " Invalid AREA acres\n"},
      {"AREA A * 300000 14100000 many\n", " Invalid AREA acres\n"},
      {"AREA A nofile.acr\n", " Error opening file nofile.acr\n"},
      {"AREA A a.acr\nRETURN\n", " Invalid RETURNs file RETURN\n"},
      {"AREA A a.acr\nRETURN ret.txt\n", " No FILE specified\n"},
      {"FILE \"\" rch are\nAREA A a.acr\nRETURN ret.txt\n", " No FILE specified\n"},
      {"FILE out rch are\n", " No AREAs specified\n"},
      {"FILE out rch are\nAREA A a.acr\n", " No RETURNs specified\n"},
      // The data files are read when their line is met, before the end checks.
      {"AREA A nofile.acr\nRETURN ret.txt\n", " Error opening file nofile.acr\n"},
  };
  for (const Fatal& c : cases) {
    // Every case needs a fresh directory: arrays left by another run would fail the check that out
    // is empty.
    workdir w;
    layout(w);
    outcome o = runpar(w, c.par);
    EXPECT_EQ(o.out, c.message) << c.par;
    EXPECT_EQ(o.status, 1) << c.par;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(w.list("out").empty()) << c.par;
  }
}

TEST(ParameterFile, UsageAndMissingFile) {
  workdir w;
  // The program takes exactly one argument, so none and two both give the usage line, on standard
  // output like the fatal messages.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    outcome o = run(w, args);
    EXPECT_EQ(o.out, " Usage: rgen <parameter file>\n");
    EXPECT_EQ(o.status, 1);
  }
  outcome o = run(w, {"none.par"});
  EXPECT_EQ(o.out, " Error opening parameter file\n");
  EXPECT_EQ(o.status, 1);
  // On Linux a directory can be opened for reading and fails only at the first read, so a
  // successful open does not prove the file usable.
  w.mkdir("adir");
  EXPECT_EQ(run(w, {"adir"}).out, " Error opening parameter file\n");
}

TEST(ParameterFile, YearsOutsideTheReturnTableEndTheRun) {
  // The table covers 1940 to 2050: 1939 fails at the start and 2051 at the end. The empty head
  // shows that leaving TRANSIENT out is an error too. The rest of the parameter file is complete,
  // so only the period can fail.
  const char* heads[] = {"", "TRANSIENT 1939 1990\n", "TRANSIENT 2050 2051\n", "TRANSIENT 0 0\n"};
  for (const char* head : heads) {
    workdir w;
    layout(w);
    outcome o = runpar(w, std::string(head) + "FILE out rch are\nAREA A a.acr\nRETURN ret.txt\n");
    EXPECT_EQ(o.out, " Invalid TRANSIENT period\n") << head;
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(w.list("out").empty());
  }
  // The end checks come first.
  workdir w;
  layout(w);
  // Both FILE and TRANSIENT are missing here, and the missing FILE is the one reported.
  EXPECT_EQ(runpar(w, "AREA A a.acr\nRETURN ret.txt\n").out, " No FILE specified\n");
  // The whole table is allowed.
  EXPECT_EQ(runpar(w, "TRANSIENT 1940 2050\n" + good.substr(good.find("FILE"))).status, 0);
}

TEST(ParameterFile, CommentsTabsCarriageReturnsAndCase) {
  workdir w;
  layout(w);
  // Reading the #AREA line as a command would end the run, because layout writes no b.acr. The
  // carriage return after "are" must be dropped or it would become part of the extension.
  std::string par =
      "# a comment\r\n"
      "\r\n"
      "\t\t \n"
      "file\tout rch\tare\r\n"
      "\"Transient\" 1990 1990   trailing words\r\n"
      "#AREA B b.acr\n"
      "Ibound\tib.txt\r\n"
      "area a a.acr\r\n"
      "\"RETURN\" ret.txt\r\n";
  outcome o = runpar(w, par);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  // A month with a return gets a recharge array and its year gets one area array; the other eleven
  // months leave no file.
  EXPECT_EQ(w.list("out"), (std::vector<std::string>{"1990.05.rch", "1990.are"}));
}

TEST(ParameterFile, LongLinesAreReadWhole) {
  workdir w;
  layout(w);
  // A line cut short inside the blanks would lose the file name and end the run with an invalid
  // AREA or RETURN message.
  std::string pad(9000, ' ');
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\nAREA A" + pad + "a.acr\nRETURN" + pad + "ret.txt\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(w.exists("out/1990.05.rch"));
}

TEST(ParameterFile, TwoHundredFiftySixAreasButNotMore) {
  workdir w;
  layout(w);
  std::string areas, header = "YRMO", values = "199005";
  // Labels in the return file must follow the order of the AREA lines, so the three strings grow
  // together. All 256 points share one cell, which is allowed.
  for (int k = 1; k <= 256; ++k) {
    areas += "AREA P" + std::to_string(k) + " * 300000 14100000 1\n";
    header += " P" + std::to_string(k);
    values += " 1";
  }
  w.write("many.txt", header + "\n" + values + "\n");
  outcome o = runpar(w, "FILE out rch are\nTRANSIENT 1990 1990\n" + areas + "RETURN many.txt\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  // P257 names a file that exists, so the count alone stops it. The missing TRANSIENT does not
  // matter, as the period is checked after the last line.
  o = runpar(w, "FILE out rch are\n" + areas + "AREA P257 a.acr\nRETURN many.txt\n");
  EXPECT_EQ(o.out, " Too many AREAs\n");
  EXPECT_EQ(o.status, 1);
}

TEST(ParameterFile, LaterCommandsReplaceEarlierOnes) {
  workdir w;
  layout(w);
  // This directory exists so that an array sent to it would be written and then found by the check
  // below.
  w.mkdir("first");
  // The later FILE sets the directory; BIN, once on, stays on. The later
  // TRANSIENT sets the years.
  outcome o = runpar(w, "FILE first x y bin\nFILE out rch are\nTRANSIENT 1980 1985\nTRANSIENT 1990 1990\n"
                        "AREA A a.acr\nRETURN ret.txt\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(w.list("first").empty());
  // 165 rows of 326 values at 8 bytes make 430320 bytes, and two 8-byte record marks bring that to
  // 430336. May 1990 lies outside 1980 to 1985, so the file also proves that the later years
  // apply.
  EXPECT_EQ(w.read("out/1990.05.rch").size(), 430336u);
}

}  // namespace
}  // namespace rgentest

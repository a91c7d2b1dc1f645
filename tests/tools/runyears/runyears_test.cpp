// runyears on generated five-year trees: the outputs and consoles of every year
// as a run by hand gives them, only the years whose inputs changed run again,
// a year that fails leaves no outputs and stops no other year, and a bad
// command line or tree is refused before anything runs.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

using testsupport::RunResult;
using testsupport::ScratchTree;

namespace {

const std::string kYears = "2008-2012";
const std::vector<std::string> kYearList = {"2008", "2009", "2010", "2011", "2012"};

// A tree with the year files of 2008 to 2012.
void generate(const ScratchTree& t) {
  RunResult r = t.run(GENERATE_SAMPLE, {t.root().string(), "sample", "--years", kYears});
  ASSERT_EQ(r.status, 0) << r.err;
}

RunResult runyears(const ScratchTree& t, std::vector<std::string> args) {
  args.insert(args.end(), {"--tree", t.root().string(), "--jobs", "2"});
  return t.run(RUNYEARS, args);
}

// The table's rows: "program year" -> status.
std::map<std::string, std::string> rows(const std::string& out) {
  std::map<std::string, std::string> m;
  static const std::regex row(R"(^(\d{4})  (\S+) +(ok|unchanged|FAILED|not run) )");
  std::istringstream in(out);
  std::string l;
  std::smatch mt;
  while (std::getline(in, l))
    if (std::regex_search(l, mt, row)) m[mt[2].str() + " " + mt[1].str()] = mt[3].str();
  return m;
}

// The fields of the table's row of a program-year.
std::vector<std::string> row_fields(const std::string& out, const std::string& program, const std::string& year) {
  std::istringstream in(out);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind(year + "  " + program + " ", 0) == 0) {
      std::istringstream f(l);
      std::vector<std::string> v;
      for (std::string w; f >> w;) v.push_back(w);
      return v;
    }
  return {};
}

std::set<std::string> with_status(const std::string& out, const std::string& status) {
  std::set<std::string> s;
  for (const auto& [job, st] : rows(out))
    if (st == status) s.insert(job);
  return s;
}

// Sets a file's time to now, a little after everything written before, as an
// edit would.
void touch(const ScratchTree& t, const std::string& rel) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(::utimensat(AT_FDCWD, t.at(rel).c_str(), nullptr, 0), 0) << rel;
}

// ---------------------------------------------------------------------------

struct ByHandCase {
  const char* name;
  const char* gw;
  bool sw;
  bool period_file;  // factors from a period file, one for each year
};
// Shown by name in the test listing.
void PrintTo(const ByHandCase& c, std::ostream* os) { *os << c.name; }

class ByHand : public ::testing::TestWithParam<ByHandCase> {};

// Every output and every console of every year are those of the same program
// run by hand for that year in a working folder of the tree.
TEST_P(ByHand, EveryYearAsRunByHand) {
  const ByHandCase& c = GetParam();
  ScratchTree t("runyears-byhand");
  generate(t);
  std::map<std::string, std::string> factor;
  for (size_t i = 0; i < kYearList.size(); ++i) factor[kYearList[i]] = c.period_file ? "0.7" + std::to_string(i) : "0.7187758";
  std::vector<std::string> args;
  if (c.period_file) {
    std::string period = "# year factor\n";
    for (const std::string& y : kYearList) period += y + "  " + factor[y] + "\n";
    t.write("period.txt", period);
    args = {"--period", t.at("period.txt")};
  } else {
    args = {"--years", kYears, "--factor", "0.7187758"};
  }
  std::vector<std::string> programs;
  if (c.gw) {
    args.insert(args.end(), {"--gw", c.gw});
    programs.push_back(c.gw);
  }
  if (c.sw) {
    args.push_back("--sw");
    programs.push_back("flumerv3");
  }
  args.insert(args.end(), {"--budget", t.at("budget.csv")});
  RunResult r = runyears(t, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), kYearList.size() * programs.size()) << r.out;
  const std::string budget = t.read("budget.csv");
  EXPECT_EQ(budget.rfind("program,year,quantity,unit,stage,", 0), 0u) << budget.substr(0, 200);

  for (const std::string& p : programs) {
    const std::string hand = "hand-" + p, run = "work-" + p;
    t.mkdir(hand + "/ks");
    for (const std::string& y : kYearList) {
      std::vector<std::string> a{y};
      if (p != "flumerv3") a.push_back(factor[y]);
      RunResult h = t.run(std::string(BIN_DIR) + "/" + p, a, hand);
      ASSERT_EQ(h.status, 0) << p << " " << y << ": " << h.err;
      EXPECT_EQ(t.read(run + "/log/" + y + ".log"), h.out + h.err) << p << " " << y;
      // the acres in the table (and flumerv3's recharge) are the check file's,
      // the exception lines those of the year's exceptions listing
      std::vector<std::string> f = row_fields(r.out, p, y);
      // the year's budget closes, its files match the inputs, and its lost
      // and unwritten acre-feet are the table's
      ASSERT_EQ(f.size(), 12u) << r.out;
      EXPECT_EQ(f[10].find('!'), std::string::npos) << p << " " << y << ": " << f[10];
      double lost = 0, unwritten = 0;
      std::istringstream lines(budget);
      for (std::string l; std::getline(lines, l);) {
        if (l.rfind(p + "," + y + ",", 0) != 0) continue;
        // program,year,quantity,unit,stage,line,zone,records,volume,reported
        std::vector<std::string> c(1);
        bool quoted = false;
        for (char ch : l) {
          if (ch == '"') quoted = !quoted;
          else if (ch == ',' && !quoted) c.emplace_back();
          else c.back() += ch;
        }
        if (c.size() >= 9 && c[3] == "af" && c[4] == "lost") lost += std::stod(c[8]);
        if (c.size() >= 9 && c[3] == "af" && c[4] == "not-written") unwritten += std::stod(c[8]);
      }
      EXPECT_NEAR(lost, std::stod(f[9]), 0.011) << p << " " << y;
      EXPECT_NEAR(unwritten, std::stod(f[11]), 0.011) << p << " " << y;
      const std::string listing = t.read(run + "/ks/output" + y + ".dat");
      EXPECT_EQ(f[5], std::to_string(std::count(listing.begin(), listing.end(), '\n'))) << p << " " << y;
      const std::string check = t.read(run + "/ks/" + (p == "flumerv3" ? "flumer_check" : "check") + y + ".out");
      if (p == "wellfluxv10") {  // its year total as a list-style real
        size_t at = check.find("gw acres\n");
        ASSERT_NE(at, std::string::npos) << check;
        EXPECT_NEAR(std::stod(check.substr(at + 9, 20)), std::stod(f[8]), 0.006) << y;
      } else {
        EXPECT_NE(check.find(" " + f[8]), std::string::npos) << p << " " << y << " acres " << f[8];
      }
      if (p == "flumerv3") {
        EXPECT_NE(check.find(" " + f[7] + "\n"), std::string::npos) << y << " recharge " << f[7];
      }
    }
    ASSERT_EQ(t.list(run + "/ks"), t.list(hand + "/ks")) << p;
    for (const std::string& f : t.list(hand + "/ks"))
      EXPECT_TRUE(t.read(run + "/ks/" + f) == t.read(hand + "/ks/" + f)) << p << ": " << f << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ByHand,
                         ::testing::Values(ByHandCase{"v12_and_sw", "wellfluxv12", true, false},
                                           ByHandCase{"v10_period_file", "wellfluxv10", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// After a first run, each change reruns exactly the program-years that read
// what changed; with nothing changed nothing runs.
TEST(Reruns, OnlyWhatChangedRunsAgain) {
  ScratchTree t("runyears-reruns");
  generate(t);
  auto period = [&](const std::string& factor2011) {
    std::string p;
    for (const std::string& y : kYearList) p += y + " " + (y == "2011" ? factor2011 : "0.7187758") + "\n";
    t.write("period.txt", p);
  };
  period("0.7187758");
  const std::vector<std::string> args{"--period", t.at("period.txt"), "--gw", "wellfluxv12", "--sw"};
  RunResult first = runyears(t, args);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_EQ(with_status(first.out, "ok").size(), 10u) << first.out;

  std::set<std::string> every;
  for (const std::string& y : kYearList) every.insert({"wellfluxv12 " + y, "flumerv3 " + y});
  struct Case {
    const char* change;
    std::function<void()> make;
    std::set<std::string> reruns;
  };
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"one year's pumping file", [&] { touch(t, "data/ks/gw/wellflux2010.txt"); }, {"wellfluxv12 2010"}},
      {"one year's diversions", [&] { touch(t, "data/ks/sw/flumer2009.txt"); }, {"flumerv3 2009"}},
      {"one year's factor", [&] { period("0.5"); }, {"wellfluxv12 2011"}},
      {"the m&i records of a year", [&] { touch(t, "data/ks/gw/2012mi.txt"); }, {"wellfluxv12 2012"}},
      {"the Almena list", [&] { touch(t, "data/ks/gw/almenapdivs.txt"); },
       {"wellfluxv12 2008", "wellfluxv12 2009", "wellfluxv12 2010", "wellfluxv12 2011", "wellfluxv12 2012"}},
      {"the tract coordinates", [&] { touch(t, "data/ks/40coords.dat"); }, every},
      {"nothing again", [] {}, {}},
  };
  for (const Case& c : cases) {
    c.make();
    RunResult r = runyears(t, args);
    EXPECT_EQ(r.status, 0) << c.change << "\n" << r.out << r.err;
    EXPECT_EQ(with_status(r.out, "ok"), c.reruns) << c.change << "\n" << r.out;
    EXPECT_EQ(with_status(r.out, "unchanged").size(), 10 - c.reruns.size()) << c.change << "\n" << r.out;
  }
}

// The build file alone: written with --write-only, run by the engine by hand;
// runyears then finds every year done and --table shows them without running.
TEST(Reruns, TheBuildFileRunsWithoutRunyears) {
  ScratchTree t("runyears-buildfile");
  generate(t);
  const std::vector<std::string> args{"--years", kYears, "--gw", "wellfluxv11", "--sw", "--factor", "0.7187758"};
  std::vector<std::string> write = args;
  write.push_back("--write-only");
  RunResult r = runyears(t, write);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(t.exists("work-wellfluxv11"));
  r = t.run(NINJA, {"-f", "runyears/build.ninja"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[10/10]"), std::string::npos) << r.out;

  std::vector<std::string> table = args;
  table.push_back("--table");
  r = runyears(t, table);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 10u) << r.out;
  r = runyears(t, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 10u) << r.out;
}

// ---------------------------------------------------------------------------

// A year whose pumping file is missing fails with the program's stop message
// and leaves no outputs, while every other year completes; once the file is
// back only that year runs.
TEST(Failures, AMissingInputFailsItsYearOnly) {
  ScratchTree t("runyears-fail");
  generate(t);
  const std::vector<std::string> args{"--years", kYears, "--gw", "wellfluxv12", "--sw", "--factor", "0.7187758"};
  const std::string pumping = t.read("data/ks/gw/wellflux2010.txt");
  t.remove("data/ks/gw/wellflux2010.txt");

  RunResult r = runyears(t, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "FAILED"), std::set<std::string>{"wellfluxv12 2010"}) << r.out;
  EXPECT_EQ(with_status(r.out, "ok").size(), 9u) << r.out;
  EXPECT_NE(r.out.find("2010 wellfluxv12: wellfluxv12: Cannot open file '../data/ks/gw/wellflux2010.txt'"),
            std::string::npos)
      << r.out;
  // As it fails, the console says which year and why; the engine's own lines
  // about it (every output of the job, its command) are kept in its log.
  EXPECT_NE(r.out.find("\nwellfluxv12 2010 failed: wellfluxv12: Cannot open file '../data/ks/gw/wellflux2010.txt'"),
            std::string::npos)
      << r.out;
  for (const char* engine_only : {"FAILED:", "--job", "ks/2010.05.pmp", "ninja: build stopped"})
    EXPECT_EQ((r.out + r.err).find(engine_only), std::string::npos) << engine_only << "\n" << r.out << r.err;
  const std::string engine = t.read("runyears/engine.log");
  EXPECT_NE(engine.find("FAILED: work-wellfluxv12/ks/output2010.dat "), std::string::npos) << engine;
  EXPECT_NE(engine.find(" --job gw work-wellfluxv12 2010 "), std::string::npos) << engine;
  EXPECT_NE(engine.find("[10/10] "), std::string::npos) << engine;
  for (const std::string& f : t.list("work-wellfluxv12/ks")) EXPECT_EQ(f.find("2010"), std::string::npos) << f;
  EXPECT_NE(t.read("work-wellfluxv12/log/2010.log").find("..reading pumping file"), std::string::npos);

  t.write("data/ks/gw/wellflux2010.txt", pumping);
  r = runyears(t, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok"), std::set<std::string>{"wellfluxv12 2010"}) << r.out;

  // a year that ran well and then fails loses its outputs: none stays stale
  t.remove("data/ks/sw/authacres2012.txt");
  r = runyears(t, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "FAILED"), std::set<std::string>{"flumerv3 2012"}) << r.out;
  for (const std::string& f : t.list("work-flumerv3/ks")) EXPECT_EQ(f.find("2012"), std::string::npos) << f;
}

// ---------------------------------------------------------------------------

// The fields of each line of comma-separated values.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> f;
    std::size_t start = 0, comma;
    while ((comma = l.find(',', start)) != std::string::npos) {
      f.push_back(l.substr(start, comma - start));
      start = comma + 1;
    }
    f.push_back(l.substr(start));
    rows.push_back(f);
  }
  return rows;
}

// With --csv standard output holds the table alone, one line of values for
// each program-year, the same as the aligned table (with an empty field for
// "-"); the progress and the closing line go to standard error.
TEST(Table, CsvOnStandardOutputTheRestOnStandardError) {
  ScratchTree t("runyears-csv");
  generate(t);
  const std::vector<std::string> args{"--years", kYears, "--gw", "wellfluxv12", "--sw", "--factor", "0.7187758"};
  std::vector<std::string> csv = args;
  csv.push_back("--csv");
  t.mkdir("run-flumerv3");  // the folder of an earlier version, named once among the notes
  RunResult r = runyears(t, csv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("[10/10] "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("runyears: note: run-flumerv3/ is the folder of an earlier version of runyears; the years "
                       "now run in work-flumerv3/"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("runyears: 10 program-years: 10 ran, 0 unchanged, 0 failed, 0 not run\n"), std::string::npos)
      << r.err;
  const auto lines = csv_rows(r.out);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  EXPECT_EQ(lines[0], (std::vector<std::string>{"year", "program", "status", "seconds", "console_warnings",
                                               "exception_lines", "pumping", "recharge", "acres", "lost_af",
                                               "discrepancy_percent", "unwritten_af"}));

  std::vector<std::string> table = args;
  table.push_back("--table");
  RunResult text = runyears(t, table);
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 12u) << r.out;
    std::vector<std::string> want = row_fields(text.out, lines[i][1], lines[i][0]);
    ASSERT_EQ(want.size(), 12u) << text.out;
    EXPECT_EQ(lines[i][2], "ok");
    // the budget's second stage: a few acre-feet of rounding to the written
    // digits, never the whole year
    ASSERT_FALSE(lines[i][11].empty()) << r.out;
    EXPECT_LT(std::fabs(std::stod(lines[i][11])), 100.0) << r.out;
    want[2] = "ok";  // the text table shows the records of that run as unchanged
    for (std::string& w : want)
      if (w == "-") w.clear();
    EXPECT_EQ(lines[i], want) << r.out << text.out;
  }
  EXPECT_EQ(lines[2][1], "flumerv3");  // the allocator first in each year
  EXPECT_EQ(lines[2][6], "");          // no pumping
}

// ---------------------------------------------------------------------------
// Faults: runyears with a slow stand-in allocator, so that signals and a
// second run land while a period is at work.

// A stand-in for the allocator: it prints a line, waits the seconds that the
// file ../delay of the tree says, then writes every output of its year with
// the year and the factor in it. Where the tree holds a file fail-YEAR, that
// year stops at once as on a full disk: a message on standard error, exit
// status 2.
void stand_in(const ScratchTree& t, double delay) {
  std::string outs;
  for (const char* o : {"output$y.dat", "check$y.out", "authacres$y.out", "pumpgrid$y.dat", "gwretgrid$y.dat",
                        "acresgrid$y.dat", "$y.05.pmp", "$y.05.rcg", "$y.06.pmp", "$y.06.rcg", "$y.07.pmp",
                        "$y.07.rcg", "$y.08.pmp", "$y.08.rcg", "$y.09.pmp", "$y.09.rcg", "$y.10.pmp", "$y.10.rcg",
                        "$y.agw", "${y}migrid.dat", "$y.mi"})
    outs += std::string(" ") + o;
  t.write("stand-in/wellfluxv12",
          "#!/bin/sh\ny=$1\nf=$2\necho \"..stand-in for $y with $f\"\n"
          "if [ -e ../fail-$y ]; then echo \"stand-in: ks/$y.05.pmp: No space left on device\" >&2; exit 2; fi\n"
          "sleep \"$(cat ../delay)\"\nfor o in" +
              outs + "; do echo \"year $y factor $f\" > ks/$o; done\n");
  ASSERT_EQ(::chmod(t.at("stand-in/wellfluxv12").c_str(), 0755), 0);
  t.write("delay", std::to_string(delay) + "\n");
}

std::vector<std::string> stand_in_args(const ScratchTree& t, const std::string& factor) {
  return {"--years", kYears, "--gw", "wellfluxv12", "--factor", factor, "--bin", t.at("stand-in"), "--jobs", "1"};
}

// Polls for a condition, with a generous time limit for a loaded machine.
bool eventually(const std::function<bool()>& done, int seconds = 120) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// runyears started in the background, its console into files of the tree.
struct Background {
  pid_t pid = -1;
  std::string out, err;
};

Background start_runyears(const ScratchTree& t, const std::vector<std::string>& args, const std::string& name) {
  Background b{-1, t.at(name + ".out"), t.at(name + ".err")};
  std::vector<std::string> words{RUNYEARS};
  words.insert(words.end(), args.begin(), args.end());
  words.insert(words.end(), {"--tree", t.root().string()});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, b.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(posix_spawn(&b.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  return b;
}

// The wait status of a background runyears.
int wait_for(const Background& b) {
  int ws = 0;
  while (::waitpid(b.pid, &ws, 0) < 0)
    if (errno != EINTR) return -1;
  return ws;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Processes still at work in the tree (their working folder inside it), by
// name.
std::vector<std::string> processes_in(const ScratchTree& t) {
  std::vector<std::string> found;
  const std::string root = t.root().string();
  DIR* d = ::opendir("/proc");
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    char cwd[4096];
    const std::string base = std::string("/proc/") + e->d_name;
    const ssize_t n = ::readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) continue;
    const std::string dir(cwd, std::size_t(n));
    if (dir == root || dir.rfind(root + "/", 0) == 0) {
      std::string comm = read_all(base + "/comm");
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      found.push_back(comm + " (" + e->d_name + ")");
    }
  }
  ::closedir(d);
  return found;
}

// Every file below a folder with its content.
std::map<std::string, std::string> contents(const ScratchTree& t, const std::string& rel) {
  std::map<std::string, std::string> m;
  for (const auto& [path, content] : t.snapshot())
    if (path.rfind(rel + "/", 0) == 0) m[path] = content;
  return m;
}

// A stop signal sent to runyears alone mid-period stops the engine and the
// year at work: runyears waits for them, shows the years not run and ends
// with the signal; nothing of the run goes on behind it, and the next run
// runs what was left.
TEST(Faults, AStopSignalToRunyearsAloneStopsTheWholeRun) {
  ScratchTree t("runyears-signal");
  generate(t);
  stand_in(t, 0.5);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    t.remove("work-wellfluxv12");
    Background b = start_runyears(t, stand_in_args(t, "0.8"), "signal");
    ASSERT_TRUE(eventually([&] { return t.exists("work-wellfluxv12/log/2009.log"); }));
    ASSERT_EQ(::kill(b.pid, sig), 0);
    const int ws = wait_for(b);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << ws << "\n" << read_all(b.err);
    EXPECT_EQ(processes_in(t), std::vector<std::string>{});
    const std::string out = read_all(b.out);
    EXPECT_EQ(with_status(out, "ok"), std::set<std::string>{"wellfluxv12 2008"}) << out;
    EXPECT_EQ(with_status(out, "not run").size(), 4u) << out;
    EXPECT_NE(out.find("not run: runyears was stopped by"), std::string::npos) << out;
    // nothing changes afterwards: the year at work left nothing
    const auto after = contents(t, "work-wellfluxv12/ks");
    for (const auto& [path, content] : after) EXPECT_EQ(path.find("2009"), std::string::npos) << path;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(contents(t, "work-wellfluxv12/ks"), after);
  }
  // the next run runs the years that were not done
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), 4u) << r.out;
  EXPECT_EQ(with_status(r.out, "unchanged"), std::set<std::string>{"wellfluxv12 2008"}) << r.out;
}

// A second runyears on a tree at work is refused, naming the process that
// holds it; the first ends as it would alone.
TEST(Faults, OneRunAtATimeInATree) {
  ScratchTree t("runyears-lock");
  generate(t);
  stand_in(t, 0.3);
  Background first = start_runyears(t, stand_in_args(t, "0.8"), "first");
  ASSERT_TRUE(eventually([&] { return t.exists("work-wellfluxv12/log/2008.log"); }));
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--table"}, {"--write-only"}}) {
    std::vector<std::string> args = stand_in_args(t, "0.7187758");
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult second = runyears(t, args);
    EXPECT_EQ(second.status, 2) << second.out << second.err;
    EXPECT_NE(second.err.find("is in use by another runyears (process " + std::to_string(first.pid) + ", runyears"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
  }
  const int ws = wait_for(first);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << read_all(first.out) << read_all(first.err);
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2012.07.pmp"), "year 2012 factor 0.8\n");
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 5u) << r.out;
}

// Outputs emptied or edited by hand after their run: --table marks their
// years, and the next run says so and runs them again. An input touched or
// another factor makes years out of date, which --table shows.
TEST(Faults, TheTableTellsChangedOutputsAndYearsOutOfDate) {
  ScratchTree t("runyears-changed");
  generate(t);
  stand_in(t, 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto table = [&](const std::string& factor) {
    std::vector<std::string> args = stand_in_args(t, factor);
    args.push_back("--table");
    return runyears(t, args);
  };
  r = table("0.8");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 5u) << r.out;
  EXPECT_FALSE(t.exists("runyears/table.ninja"));

  t.write("work-wellfluxv12/ks/2010.07.pmp", "");
  t.write("work-wellfluxv12/ks/2011.mi", "year 2011 factor 0.9\n");  // the same size, other bytes
  touch(t, "data/ks/gw/wellflux2009.txt");
  struct Case {
    const char* factor;
    std::map<std::string, std::string> statuses;
  };
  const Case cases[] = {
      {"0.8",
       {{"2008", "unchanged"}, {"2009", "out of date"}, {"2010", "changed since its run"},
        {"2011", "changed since its run"}, {"2012", "unchanged"}}},
      {"0.7187758",
       {{"2008", "out of date"}, {"2009", "out of date"}, {"2010", "changed since its run"},
        {"2011", "changed since its run"}, {"2012", "out of date"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    r = table(c.factor);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const auto& [year, status] : c.statuses)
      EXPECT_NE(r.out.find(year + "  wellfluxv12  " + status + " "), std::string::npos) << year << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("2010 wellfluxv12: ks/2010.07.pmp is 0 bytes, was 21"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2011 wellfluxv12: ks/2011.mi was edited"), std::string::npos) << r.out;

  r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("runyears: wellfluxv12 2010: ks/2010.07.pmp is 0 bytes, was 21 since its run; running the "
                       "year again"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(with_status(r.out, "ok"),
            (std::set<std::string>{"wellfluxv12 2009", "wellfluxv12 2010", "wellfluxv12 2011"}))
      << r.out;
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2010.07.pmp"), "year 2010 factor 0.8\n");
  r = table("0.8");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 5u) << r.out;
}

// A year whose record cannot be written (its log folder full) is a failed
// year with its cause, not a year "not run".
TEST(Faults, AYearThatCannotLeaveItsRecordFailsWithItsCause) {
  ScratchTree t("runyears-full");
  generate(t);
  stand_in(t, 0);
  t.mkdir("work-wellfluxv12/log/2010.status/taken");
  ASSERT_EQ(::symlink("/dev/full", t.at("work-wellfluxv12/log/2010.log").c_str()), 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "FAILED"), std::set<std::string>{"wellfluxv12 2010"}) << r.out;
  EXPECT_EQ(with_status(r.out, "ok").size(), 4u) << r.out;
  EXPECT_NE(r.out.find("2010 wellfluxv12: cannot write the year's record: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 failed, 0 not run"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("the engine stopped before"), std::string::npos) << r.out;
  for (const std::string& f : t.list("work-wellfluxv12/ks")) EXPECT_EQ(f.find("2010"), std::string::npos) << f;
}

// runyears' own files are never written through a link planted at their
// names: a log is made anew in place of the link, a lock behind a link is
// refused; the file the links point to keeps its bytes either way.
TEST(Faults, OwnFilesAreNeverWrittenThroughALink) {
  ScratchTree t("runyears-links");
  generate(t);
  stand_in(t, 0);
  t.write("victim", "precious\n");
  const std::string victim = t.at("victim");
  for (const char* rel : {"runyears/engine.log", "runyears/build.ninja", "work-wellfluxv12/log/2010.log",
                          "work-wellfluxv12/log/2010.status", "work-wellfluxv12/log/2011.err"}) {
    t.mkdir(std::filesystem::path(rel).parent_path().string());
    ASSERT_EQ(::symlink(victim.c_str(), t.at(rel).c_str()), 0) << rel;
  }
  ASSERT_EQ(::symlink(victim.c_str(), t.at("runyears/lock").c_str()), 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find(t.at("runyears/lock") + ": is a symbolic link; it is not written through"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(t.read("victim"), "precious\n");

  t.remove("runyears/lock");
  r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), 5u) << r.out;
  EXPECT_EQ(t.read("victim"), "precious\n");
  for (const char* rel : {"runyears/engine.log", "runyears/build.ninja", "work-wellfluxv12/log/2010.log"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(t.at(rel)))) << rel;
  EXPECT_NE(t.read("work-wellfluxv12/log/2010.log").find("stand-in for 2010"), std::string::npos);
}

// A year is recorded ok only once the engine has ended and its outputs are
// still those its job found: here a later job of the same run removes an
// output of a year already done (as the engine's clean-up does when a stop
// reaches a job that has looked at its outputs), and edits one of another
// year in place, keeping its size; in the next run, one of a year that run
// does not run again. Those years are shown and kept as not run, with
// nothing of them left, and the next run runs them.
TEST(Faults, AYearIsOkOnlyWithTheOutputsItsJobFound) {
  ScratchTree t("runyears-settle");
  generate(t);
  stand_in(t, 0);
  // a stand-in for flumerv3 that writes its outputs; for 2012 it also
  // removes an output of the allocator's 2010 and edits one of its 2011
  const std::string sw_outputs =
      "for o in output$1.dat flumer_check$1.out swretgrid$1.dat swacresgrid$1.dat $1.asw $1.05.rcs $1.06.rcs "
      "$1.07.rcs $1.08.rcs $1.09.rcs $1.10.rcs; do echo \"year $1\" > ks/$o; done\n";
  t.write("stand-in/flumerv3",
          "#!/bin/sh\nif [ \"$1\" = 2012 ]; then rm ../work-wellfluxv12/ks/2010.mi; "
          "printf YEAR 1<> ../work-wellfluxv12/ks/2011.07.pmp; fi\n" +
              sw_outputs);
  ASSERT_EQ(::chmod(t.at("stand-in/flumerv3").c_str(), 0755), 0);
  std::vector<std::string> args = stand_in_args(t, "0.8");
  args.push_back("--sw");
  RunResult r = runyears(t, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "not run"), (std::set<std::string>{"wellfluxv12 2010", "wellfluxv12 2011"})) << r.out;
  EXPECT_NE(r.out.find("runyears: wellfluxv12 2010: ks/2010.mi is gone after its job had ended"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("runyears: wellfluxv12 2011: ks/2011.07.pmp was edited (its checksum differs) after its job "
                       "had ended"),
            std::string::npos)
      << r.out;
  for (const char* gone : {"work-wellfluxv12/log/2010.status", "work-wellfluxv12/ks/2010.05.pmp",
                           "work-wellfluxv12/log/2011.status", "work-wellfluxv12/ks/2011.07.pmp"})
    EXPECT_FALSE(t.exists(gone)) << gone;
  // the others are recorded ok, checked
  EXPECT_EQ(t.read("work-wellfluxv12/log/2012.status").rfind("status ok\n", 0), 0u);

  t.write("stand-in/flumerv3",
          "#!/bin/sh\nif [ \"$1\" = 2012 ]; then printf YEAR 1<> ../work-wellfluxv12/ks/2009.07.pmp; fi\n" +
              sw_outputs);
  r = runyears(t, args);
  EXPECT_EQ(with_status(r.out, "ok"),
            (std::set<std::string>{"wellfluxv12 2010", "wellfluxv12 2011", "flumerv3 2008", "flumerv3 2009",
                                   "flumerv3 2010", "flumerv3 2011", "flumerv3 2012"}))
      << r.out;
  EXPECT_EQ(with_status(r.out, "not run"), std::set<std::string>{"wellfluxv12 2009"}) << r.out;
  EXPECT_NE(r.out.find("runyears: wellfluxv12 2009: ks/2009.07.pmp was edited (its checksum differs) after its job "
                       "had ended"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2010.mi"), "year 2010 factor 0.8\n");
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2011.07.pmp"), "year 2011 factor 0.8\n");
  EXPECT_FALSE(t.exists("work-wellfluxv12/log/2009.status"));

  t.write("stand-in/flumerv3", "#!/bin/sh\n" + sw_outputs);
  r = runyears(t, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), 6u) << r.out;  // 2009 and flumerv3's years, its program changed
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2009.07.pmp"), "year 2009 factor 0.8\n");
}

// A year that fails keeps its cause even when nothing more can be written on
// the disk (its program's message does not go through a file), and the
// period's budget holds no budget of a year that failed or did not run,
// whatever an earlier run left (nor does the year's folder).
TEST(Faults, AFailedYearKeepsItsCauseAndLeavesNoBudget) {
  ScratchTree t("runyears-cause");
  generate(t);
  stand_in(t, 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // budgets as a real allocator's run would have left them
  for (const char* y : {"2008", "2010"})
    t.write(std::string("work-wellfluxv12/log/") + y + ".budget.csv", std::string("wellfluxv12,") + y + ",stale\n");
  t.write("work-wellfluxv12/log/2010.budget.stored", "stale\n");
  t.write("fail-2010", "");
  ASSERT_EQ(::symlink("/dev/full", t.at("work-wellfluxv12/log/2010.err").c_str()), 0);
  touch(t, "data/ks/gw/wellflux2010.txt");
  std::vector<std::string> args = stand_in_args(t, "0.8");
  args.insert(args.end(), {"--budget", t.at("budget.csv")});
  r = runyears(t, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "FAILED"), std::set<std::string>{"wellfluxv12 2010"}) << r.out;
  EXPECT_NE(r.out.find("2010 wellfluxv12: stand-in: ks/2010.05.pmp: No space left on device"), std::string::npos)
      << r.out;
  const std::string budget = t.read("budget.csv");
  EXPECT_NE(budget.find("wellfluxv12,2008,stale"), std::string::npos) << budget;
  EXPECT_EQ(budget.find("2010"), std::string::npos) << budget;
  EXPECT_FALSE(t.exists("work-wellfluxv12/log/2010.budget.csv"));
  EXPECT_FALSE(t.exists("work-wellfluxv12/log/2010.budget.stored"));
}

// Whatever goes wrong inside a job (here the budget trips over a link that
// loops, in ks/) fails its year with the cause, removes what the year wrote
// and leaves no scratch folder behind.
TEST(Faults, AnUnexpectedErrorInAJobFailsTheYearWithItsCause) {
  ScratchTree t("runyears-throws");
  generate(t);
  t.mkdir("tmp");
  t.mkdir("work-wellfluxv12/ks");
  ASSERT_EQ(::symlink("flumer_check2010.out", t.at("work-wellfluxv12/ks/flumer_check2010.out").c_str()), 0);
  RunResult r = t.run("/usr/bin/env", {"TMPDIR=" + t.at("tmp"), RUNYEARS, "--years", "2010", "--gw", "wellfluxv12",
                                       "--factor", "0.7187758", "--tree", t.root().string(), "--bin", BIN_DIR});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "FAILED"), std::set<std::string>{"wellfluxv12 2010"}) << r.out;
  EXPECT_NE(r.out.find("Too many levels of symbolic links"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_FALSE(t.exists("work-wellfluxv12/ks/2010.05.pmp"));
  EXPECT_EQ(t.list("tmp"), std::vector<std::string>{});
}

// A named pipe, an endless device or a huge file in place of a recorded
// output or record is told from the year's output at once, without waiting
// or reading it: --table shows the year changed, and a run runs it again.
TEST(Faults, WhatIsNoLongerARegularOutputIsToldAtOnce) {
  ScratchTree t("runyears-fifo");
  generate(t);
  stand_in(t, 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  t.remove("work-wellfluxv12/ks/2009.mi");
  ASSERT_EQ(::mkfifo(t.at("work-wellfluxv12/ks/2009.mi").c_str(), 0644), 0);
  t.remove("work-wellfluxv12/ks/2010.mi");
  ASSERT_EQ(::symlink("/dev/zero", t.at("work-wellfluxv12/ks/2010.mi").c_str()), 0);
  ASSERT_EQ(::truncate(t.at("work-wellfluxv12/ks/2011.mi").c_str(), off_t(3) << 30), 0);
  t.remove("work-wellfluxv12/log/2012.status");
  ASSERT_EQ(::symlink("/dev/zero", t.at("work-wellfluxv12/log/2012.status").c_str()), 0);

  std::vector<std::string> table = stand_in_args(t, "0.8");
  table.push_back("--table");
  r = runyears(t, table);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const char* says : {"2009 wellfluxv12: ks/2009.mi: is a named pipe, not a regular file",
                           "2010 wellfluxv12: ks/2010.mi: is a character device, not a regular file",
                           "2011 wellfluxv12: ks/2011.mi is 3221225472 bytes, was 21"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
  EXPECT_EQ(with_status(r.out, "not run"), std::set<std::string>{"wellfluxv12 2012"}) << r.out;

  r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), 4u) << r.out;
  EXPECT_NE(r.out.find("wellfluxv12 2012: " + t.at("work-wellfluxv12/log/2012.status") +
                       ": is a character device, not a regular file since its run; running the year again"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(t.read("work-wellfluxv12/ks/2010.mi"), "year 2010 factor 0.8\n");
}

// A tree and a folder of programs whose names hold what the build file
// writes specially ('|', '$', ':', blanks) run once, and are then unchanged.
TEST(Reruns, NamesWithSpecialCharactersRunOnce) {
  ScratchTree t("runyears-names");
  const std::string tree = t.at("a tree|$x:y");
  RunResult g = t.run(GENERATE_SAMPLE, {tree, "sample", "--years", kYears});
  ASSERT_EQ(g.status, 0) << g.err;
  stand_in(t, 0);
  std::filesystem::rename(t.at("stand-in"), t.at("stand in|$b:c"));
  std::filesystem::rename(t.at("delay"), tree + "/delay");
  const std::vector<std::string> args{"--years", kYears, "--gw",  "wellfluxv12",       "--factor",
                                      "0.8",     "--tree", tree, "--bin", t.at("stand in|$b:c")};
  RunResult r = t.run(RUNYEARS, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size(), 5u) << r.out;
  r = t.run(RUNYEARS, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "unchanged").size(), 5u) << r.out;
}

// Trouble with the tree or the machine: exit status 2 with a message that
// says what is wrong, and no year runs.
TEST(Faults, TroubleWithTheTreeIsRefused) {
  ScratchTree t("runyears-tree");
  generate(t);
  stand_in(t, 0);
  t.mkdir("elsewhere");
  ASSERT_EQ(::symlink(t.at("elsewhere").c_str(), t.at("work-wellfluxv12").c_str()), 0);
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("work-wellfluxv12/ in the tree is a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(t.list("elsewhere"), std::vector<std::string>{});
  t.remove("work-wellfluxv12");

  // no build engine on the PATH: neither a run nor the table can tell anything
  t.mkdir("empty-bin");
  for (const char* extra : {"", "--table"}) {
    std::vector<std::string> args{"PATH=" + t.at("empty-bin"), RUNYEARS, "--tree", t.root().string()};
    for (const std::string& a : stand_in_args(t, "0.8")) args.push_back(a);
    if (*extra) args.push_back(extra);
    r = t.run("/usr/bin/env", args);
    EXPECT_EQ(r.status, 2) << extra << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("cannot find the build engine ninja on the PATH"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("unchanged"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(t.exists("work-wellfluxv12"));
}

// The outputs a year's record lists, each with its size and checksum: true
// when every one is there with exactly those bytes.
bool outputs_as_recorded(const ScratchTree& t, const std::string& dir, const std::string& record) {
  std::istringstream lines(record);
  int listed = 0;
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("output ", 0) != 0) continue;
    std::istringstream f(l.substr(7));
    std::uintmax_t size = 0;
    std::string crc, path;
    f >> size >> crc >> path;
    const std::string bytes = t.read(dir + "/" + path);
    char now[16];
    std::snprintf(now, sizeof now, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    if (!t.exists(dir + "/" + path) || bytes.size() != size || crc != now) {
      ADD_FAILURE() << dir << "/" << path << " is not as its record says:\n" << record;
      return false;
    }
    ++listed;
  }
  EXPECT_EQ(listed, 21) << record;
  return listed == 21;
}

// Every year shown ok or unchanged in the table, and every year recorded ok,
// has exactly the outputs of its record.
void expect_true_records(const ScratchTree& t, const std::string& table) {
  const auto shown = rows(table);
  for (const std::string& y : kYearList) {
    const std::string rel = "work-wellfluxv12/log/" + y + ".status";
    const std::string record = t.exists(rel) ? t.read(rel) : "";
    const bool recorded_ok = record.rfind("status ok\n", 0) == 0;
    const auto row = shown.find("wellfluxv12 " + y);
    if (row != shown.end() && (row->second == "ok" || row->second == "unchanged")) {
      EXPECT_TRUE(recorded_ok) << y << " is shown " << row->second << " with the record:\n" << record;
    }
    if (recorded_ok) outputs_as_recorded(t, "work-wellfluxv12", record);
  }
}

// What a stopped run left in the temporary folder. The thread sanitizer's
// runtime keeps a file of its own there for a moment at every start
// ("tsan.rodata.PID"), which a SIGKILL in that moment leaves behind: that one
// is the sanitizer's, not the run's.
std::vector<std::string> left_in_tmp(const ScratchTree& t) {
  std::vector<std::string> left;
  for (const std::string& name : t.list("tmp"))
    if (name.rfind("tsan.rodata.", 0) != 0) left.push_back(name);
  return left;
}

// A period run stopped at random moments by SIGTERM, SIGINT or SIGKILL, round
// after round (the factor changes every round, so that every round has years
// to run): after each, every year shown or recorded ok has exactly the outputs
// of its record, nothing of the run is left at work and no scratch folder is
// left behind; the next run repairs the rest. The rounds stop after a fixed
// share of time, whatever they found.
TEST(Faults, RunsStoppedAtRandomMomentsLeaveTrueRecords) {
  ScratchTree t("runyears-chaos");
  generate(t);
  stand_in(t, 0.05);
  t.mkdir("tmp");
  const char* const old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", t.at("tmp").c_str(), 1);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int signals[] = {SIGTERM, SIGINT, SIGKILL};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int rounds = 0;
  for (; rounds < 40 && std::chrono::steady_clock::now() < until; ++rounds) {
    const int sig = signals[random() % 3];
    const int after_ms = int(random() % 1500);
    SCOPED_TRACE("round " + std::to_string(rounds) + ": " + strsignal(sig) + " after " + std::to_string(after_ms) +
                 " ms");
    std::vector<std::string> args = stand_in_args(t, rounds % 2 ? "0.9" : "0.8");
    args.back() = "2";  // --jobs 2
    Background b = start_runyears(t, args, "chaos");
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ::kill(b.pid, sig);
    wait_for(b);
    ASSERT_TRUE(eventually([&] { return processes_in(t).empty(); })) << testing::PrintToString(processes_in(t));
    expect_true_records(t, read_all(b.out));
    EXPECT_EQ(left_in_tmp(t), std::vector<std::string>{});
    if (HasFailure()) break;
  }
  std::cout << rounds << " rounds stopped at random moments\n";
  // the next run repairs whatever the stops left
  RunResult r = runyears(t, stand_in_args(t, "0.8"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(with_status(r.out, "ok").size() + with_status(r.out, "unchanged").size(), kYearList.size()) << r.out;
  expect_true_records(t, r.out);
  for (const std::string& y : kYearList) {
    EXPECT_EQ(t.read("work-wellfluxv12/ks/" + y + ".07.pmp"), "year " + y + " factor 0.8\n");
    EXPECT_EQ(t.read("work-wellfluxv12/log/" + y + ".status").rfind("status ok\n", 0), 0u) << y;
  }
  EXPECT_EQ(left_in_tmp(t), std::vector<std::string>{});
  if (old_tmpdir)
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// ---------------------------------------------------------------------------

// A bad command line, period file or tree: exit status 2 with a message, and
// nothing runs or is written into the tree.
TEST(CommandLine, TroubleIsRefusedBeforeAnythingRuns) {
  ScratchTree t("runyears-args");
  generate(t);
  t.write("bad-period.txt", "2008 0.7\n2009 0.7 extra\n");
  t.write("twice.txt", "2008 0.7\n2008 0.8\n");
  t.write("negative.txt", "2008 -0.5\n");
  ASSERT_EQ(::mkfifo(t.at("fifo.txt").c_str(), 0644), 0);
  t.mkdir("not-a-tree");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--gw", "wellfluxv12", "--factor", "0.7"}, "--years"},
      {{"--years", kYears, "--factor", "0.7"}, "--gw PROGRAM, --sw"},
      {{"--years", kYears, "--gw", "wellfluxv9", "--factor", "0.7"}, "wellfluxv9"},
      {{"--years", kYears, "--gw", "wellfluxv12"}, "no Almena factor"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "abc"}, "'abc'"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "0.71877581234"}, "ten characters"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "1e999"}, "'1e999'"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "-1"}, "'-1'"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "0"}, "above zero"},
      {{"--years", kYears, "--gw", "wellfluxv12", "--factor", "nan"}, "'nan'"},
      {{"--period", t.at("negative.txt"), "--gw", "wellfluxv12"}, "negative.txt:1: '-0.5' is not a factor"},
      {{"--years", "0000", "--sw"}, "'0000' is not a year"},
      {{"--years", "0999-1001", "--sw"}, "'0999-1001' is not a year"},
      {{"--years", "2012-2010", "--sw"}, "ends before it starts"},
      {{"--years", "201", "--sw"}, "'201'"},
      {{"--years", kYears, "--period", t.at("twice.txt"), "--sw"}, "not both"},
      {{"--period", t.at("bad-period.txt"), "--sw"}, "bad-period.txt:2:"},
      {{"--period", t.at("twice.txt"), "--sw"}, "twice.txt:2: year 2008 is given twice"},
      {{"--period", t.at("none.txt"), "--sw"}, "cannot open the period file"},
      {{"--period", t.at("fifo.txt"), "--sw"}, "fifo.txt: is a named pipe, not a regular file"},
      {{"--years", kYears, "--sw", "--jobs", "0"}, "--jobs"},
      {{"--years", kYears, "--sw", "--colour"}, "unknown option '--colour'"},
      {{"--years", kYears, "--sw", "--bin", t.at("not-a-tree")}, "no program"},
      {{"--years", kYears, "--sw", "--table", "--write-only"}, "do not go together"},
  };
  for (const Case& c : cases) {
    RunResult r = runyears(t, c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.out, "") << line;
  }
  RunResult r = t.run(RUNYEARS, {"--years", kYears, "--sw", "--tree", t.at("not-a-tree")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("has no static/ folder"), std::string::npos) << r.err;
  for (const std::string& f : t.list(".")) {
    EXPECT_NE(f.rfind("runyears", 0), 0u) << f << " was made";
    EXPECT_NE(f.rfind("work-", 0), 0u) << f << " was made";
  }

  r = t.run(RUNYEARS, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: runyears", 0), 0u) << r.out;
  r = t.run(RUNYEARS, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("runyears ", 0), 0u) << r.out;

  // Output that cannot be written is trouble too, not a failed year.
  if (std::filesystem::exists("/dev/full")) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"--years", kYears, "--sw", "--table"}}) {
      r = t.run_with_stdout(RUNYEARS, args, ".", "/dev/full");
      EXPECT_EQ(r.status, 2) << args[0] << "\n" << r.err;
      EXPECT_NE(r.err.find("cannot write"), std::string::npos) << args[0] << "\n" << r.err;
    }
  }
}

}  // namespace

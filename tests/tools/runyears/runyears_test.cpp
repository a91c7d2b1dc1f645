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

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
      ASSERT_EQ(f.size(), 11u) << r.out;
      // the year's budget closes, its files match the inputs, and its lost
      // acre-feet are the table's
      ASSERT_EQ(f.size(), 11u) << r.out;
      EXPECT_EQ(f[10].find('!'), std::string::npos) << p << " " << y << ": " << f[10];
      double lost = 0;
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
      }
      EXPECT_NEAR(lost, std::stod(f[9]), 0.011) << p << " " << y;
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
                                               "discrepancy_percent"}));

  std::vector<std::string> table = args;
  table.push_back("--table");
  RunResult text = runyears(t, table);
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 11u) << r.out;
    std::vector<std::string> want = row_fields(text.out, lines[i][1], lines[i][0]);
    ASSERT_EQ(want.size(), 11u) << text.out;
    EXPECT_EQ(lines[i][2], "ok");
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
// the year and the factor in it.
void stand_in(const ScratchTree& t, double delay) {
  std::string outs;
  for (const char* o : {"output$y.dat", "check$y.out", "authacres$y.out", "pumpgrid$y.dat", "gwretgrid$y.dat",
                        "acresgrid$y.dat", "$y.05.pmp", "$y.05.rcg", "$y.06.pmp", "$y.06.rcg", "$y.07.pmp",
                        "$y.07.rcg", "$y.08.pmp", "$y.08.rcg", "$y.09.pmp", "$y.09.rcg", "$y.10.pmp", "$y.10.rcg",
                        "$y.agw", "${y}migrid.dat", "$y.mi"})
    outs += std::string(" ") + o;
  t.write("stand-in/wellfluxv12",
          "#!/bin/sh\ny=$1\nf=$2\necho \"..stand-in for $y with $f\"\nsleep \"$(cat ../delay)\"\nfor o in" + outs +
              "; do echo \"year $y factor $f\" > ks/$o; done\n");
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

// ---------------------------------------------------------------------------

// A bad command line, period file or tree: exit status 2 with a message, and
// nothing runs or is written into the tree.
TEST(CommandLine, TroubleIsRefusedBeforeAnythingRuns) {
  ScratchTree t("runyears-args");
  generate(t);
  t.write("bad-period.txt", "2008 0.7\n2009 0.7 extra\n");
  t.write("twice.txt", "2008 0.7\n2008 0.8\n");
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
      {{"--years", "2012-2010", "--sw"}, "ends before it starts"},
      {{"--years", "201", "--sw"}, "'201'"},
      {{"--years", kYears, "--period", t.at("twice.txt"), "--sw"}, "not both"},
      {{"--period", t.at("bad-period.txt"), "--sw"}, "bad-period.txt:2:"},
      {{"--period", t.at("twice.txt"), "--sw"}, "twice.txt:2: year 2008 is given twice"},
      {{"--period", t.at("none.txt"), "--sw"}, "cannot open the period file"},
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

// runyears --ensemble on generated two-year trees: each realization in a tree
// of its own laid over the base tree, outputs as a period's run gives them,
// only what changed runs again, the tables of the ensemble hold the years'
// own figures; and the cluster engine, on a one-node Slurm cluster started
// for the test, gives the same outputs and tables byte for byte, reports a
// failed realization with its task's cause and leaves nothing behind when it
// is stopped.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

using testsupport::RunResult;
using testsupport::ScratchTree;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kYears = {"2009", "2010"};

std::string alt_par(const ScratchTree& t) {
  std::string par = t.read("data/ks/sw/flumer.par");
  const std::size_t at = par.find("0.35");
  return par.replace(at, 4, "0.45");
}

// A tree of 2009 and 2010, an ensemble table and the files it names.
void ensemble_tree(const ScratchTree& t, bool broken) {
  RunResult g = t.run(GENERATE_SAMPLE, {t.root().string(), "sample", "--years", "2009-2010"});
  ASSERT_EQ(g.status, 0) << g.err;
  t.write("ens/alt.par", alt_par(t));
  t.write("ens/broken.par", "not a parameter file\n");
  std::string table =
      "# realization, its factor, the parameters of flumerv3\n"
      "realization,factor,data/ks/sw/flumer.par\n"
      "low,0.6,\n"
      "high,0.8,alt.par\n";
  if (broken) table += "broken,0.7,broken.par\n";
  t.write("ens/table.csv", table);
}

std::vector<std::string> ensemble_args(const ScratchTree& t, const std::string& engine) {
  return {"--ensemble", t.at("ens/table.csv"), "--years", "2009-2010", "--gw", "wellfluxv12", "--sw",
          "--engine",   engine,                "--tree",  t.root().string()};
}

// The closing table's line of a realization: program-years, ran, unchanged,
// failed, not run.
std::vector<int> counts(const std::string& out, const std::string& name) {
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(name + " ", 0) == 0) {
      std::istringstream f(l.substr(name.size()));
      std::vector<int> v;
      for (int n; f >> n;) v.push_back(n);
      if (v.size() == 5) return v;
    }
  return {};
}

std::vector<std::vector<std::string>> csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> row;
    std::istringstream f(l);
    for (std::string c; std::getline(f, c, ',');) row.push_back(c);
    if (!l.empty() && l.back() == ',') row.push_back("");
    rows.push_back(row);
  }
  return rows;
}

// Every file of the realizations' working folders and the ensemble's tables,
// with their content.
std::map<std::string, std::string> results(const ScratchTree& t) {
  std::map<std::string, std::string> m;
  for (const auto& [path, content] : t.snapshot())
    if ((path.rfind("realizations/", 0) == 0 && path.find("/work-") != std::string::npos &&
         path.find("/ks/") != std::string::npos) ||
        path.rfind("ensemble/", 0) == 0)
      m[path] = content;
  return m;
}

// ---------------------------------------------------------------------------

// A realization's tree shares the base tree's files by links and holds its
// own copy of what it replaces; its outputs are those of the period run in the
// base tree with its factor; a second run runs nothing, and a change runs
// again only the years that read it.
TEST(Ensemble, RealizationsOverTheBaseTree) {
  ScratchTree t("ensemble-ninja");
  ensemble_tree(t, false);
  RunResult r = t.run(RUNYEARS, ensemble_args(t, "ninja"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(counts(r.out, "low"), (std::vector<int>{4, 4, 0, 0, 0})) << r.out;
  EXPECT_EQ(counts(r.out, "high"), (std::vector<int>{4, 4, 0, 0, 0})) << r.out;

  EXPECT_TRUE(fs::is_symlink(t.at("realizations/low/data")));
  EXPECT_TRUE(fs::is_symlink(t.at("realizations/high/static")));
  EXPECT_TRUE(fs::is_symlink(t.at("realizations/high/data/ks/gw")));
  EXPECT_FALSE(fs::is_symlink(t.at("realizations/high/data/ks/sw/flumer.par")));
  EXPECT_TRUE(fs::is_symlink(t.at("realizations/high/data/ks/sw/flumer2009.txt")));
  EXPECT_EQ(t.read("realizations/high/data/ks/sw/flumer.par"), t.read("ens/alt.par"));
  EXPECT_NE(t.read("realizations/high/work-flumerv3/ks/flumer_check2009.out"),
            t.read("realizations/low/work-flumerv3/ks/flumer_check2009.out"));

  // the realization "low" is the base tree's period with its factor
  RunResult base = t.run(RUNYEARS, {"--years", "2009-2010", "--gw", "wellfluxv12", "--sw", "--factor", "0.6",
                                    "--tree", t.root().string(), "--jobs", "2"});
  ASSERT_EQ(base.status, 0) << base.out << base.err;
  for (const std::string p : {"work-wellfluxv12", "work-flumerv3"}) {
    ASSERT_EQ(t.list("realizations/low/" + p + "/ks"), t.list(p + "/ks"));
    for (const std::string& f : t.list(p + "/ks"))
      EXPECT_TRUE(t.read("realizations/low/" + p + "/ks/" + f) == t.read(p + "/ks/" + f)) << p << "/ks/" << f;
  }

  RunResult again = t.run(RUNYEARS, ensemble_args(t, "ninja"));
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(counts(again.out, "low"), (std::vector<int>{4, 0, 4, 0, 0})) << again.out;
  EXPECT_EQ(counts(again.out, "high"), (std::vector<int>{4, 0, 4, 0, 0})) << again.out;

  // high's parameters back to the base tree's (a copy becomes a link): its
  // flumerv3 years again; low's factor: its allocator years
  t.write("ens/table.csv", "realization,factor,data/ks/sw/flumer.par\nlow,0.65,\nhigh,0.8,\n");
  RunResult changed = t.run(RUNYEARS, ensemble_args(t, "ninja"));
  EXPECT_EQ(changed.status, 0) << changed.out << changed.err;
  EXPECT_EQ(counts(changed.out, "low"), (std::vector<int>{4, 2, 2, 0, 0})) << changed.out;
  EXPECT_EQ(counts(changed.out, "high"), (std::vector<int>{4, 2, 2, 0, 0})) << changed.out;
  EXPECT_TRUE(fs::is_symlink(t.at("realizations/high/data")));
  EXPECT_EQ(t.read("realizations/high/work-flumerv3/ks/flumer_check2009.out"),
            t.read("realizations/low/work-flumerv3/ks/flumer_check2009.out"));
}

// The observation table holds, for each realization, the figures of its
// years' own records, as the table of the realization's period shows them.
TEST(Ensemble, ObservationsAreTheYearsOwnTotals) {
  ScratchTree t("ensemble-observations");
  ensemble_tree(t, false);
  RunResult r = t.run(RUNYEARS, ensemble_args(t, "ninja"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto obs = csv(t.read("ensemble/observations.csv"));
  const auto years = csv(t.read("ensemble/years.csv"));
  ASSERT_EQ(obs.size(), 3u);
  ASSERT_EQ(years.size(), 9u);  // header, 2 realizations x 2 programs x 2 years
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 0; c < obs[0].size(); ++c) column[obs[0][c]] = c;
  EXPECT_EQ(column.count("flumerv3_pumping_2009"), 0u);
  std::size_t checked = 0;
  for (std::size_t i = 1; i < obs.size(); ++i) {
    const std::string name = obs[i][0];
    RunResult table = t.run(RUNYEARS, {"--years", "2009-2010", "--gw", "wellfluxv12", "--sw", "--table", "--csv",
                                       "--factor", name == "low" ? "0.6" : "0.8", "--tree",
                                       t.at("realizations/" + name)});
    const auto rows = csv(table.out);
    ASSERT_EQ(rows.size(), 5u) << table.out << table.err;
    // year,program,status,seconds,console_warnings,exception_lines,pumping,recharge,acres,lost_af,discrepancy_percent,unwritten_af
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const auto& row = rows[k];
      const std::string& year = row[0];
      const std::string& program = row[1];
      const std::vector<std::pair<std::string, std::size_t>> figures{
          {"pumping", 6}, {"recharge", 7}, {"acres", 8}, {"lost_af", 9}, {"discrepancy_percent", 10},
          {"unwritten_af", 11}};
      for (const auto& [figure, at] : figures) {
        const auto c = column.find(program + "_" + figure + "_" + year);
        if (program == "flumerv3" && figure == "pumping") continue;
        ASSERT_NE(c, column.end()) << program << " " << figure << " " << year;
        EXPECT_FALSE(row[at].empty()) << name << " " << program << " " << figure << " " << year;
        EXPECT_EQ(obs[i][c->second], row[at]) << name << " " << program << " " << figure << " " << year;
        ++checked;
      }
      bool in_years = false;
      for (const auto& y : years)
        if (y[0] == name && y[1] == program && y[2] == year) {
          in_years = true;
          EXPECT_EQ(y[3], "ok");
          EXPECT_EQ(std::vector<std::string>(y.begin() + 5, y.end()),
                    std::vector<std::string>(row.begin() + 5, row.end()));
        }
      EXPECT_TRUE(in_years) << name << " " << program << " " << year;
    }
  }
  EXPECT_EQ(checked, 44u);  // 2 realizations x (2 years x 6 figures + 2 years x 5)
  EXPECT_NE(obs[1], obs[2]);  // the realizations differ
}

// A year whose record cannot be written (a folder stands at its name) fails
// with that cause, named with its realization, in the closing table and in
// the table of years; its outputs go.
TEST(Ensemble, AYearWithoutItsRecordFails) {
  ScratchTree t("ensemble-no-record");
  ensemble_tree(t, false);
  t.write("realizations/high/work-flumerv3/log/2010.status/in-the-way", "");
  RunResult r = t.run(RUNYEARS, ensemble_args(t, "ninja"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(counts(r.out, "low"), (std::vector<int>{4, 4, 0, 0, 0})) << r.out;
  EXPECT_EQ(counts(r.out, "high"), (std::vector<int>{4, 3, 0, 1, 0})) << r.out;
  const std::size_t notes = r.out.find("\nhigh:\n");
  ASSERT_NE(notes, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  2010 flumerv3: cannot write the year's record", notes), std::string::npos) << r.out;
  EXPECT_FALSE(t.exists("realizations/high/work-flumerv3/ks/2010.asw"));
  bool row = false;
  for (const auto& y : csv(t.read("ensemble/years.csv")))
    if (y[0] == "high" && y[1] == "flumerv3" && y[2] == "2010") {
      row = true;
      EXPECT_EQ(y[3], "FAILED");
    }
  EXPECT_TRUE(row);
}

// A bad table is refused, with its file and line, before anything runs.
TEST(Ensemble, ABadTableIsRefused) {
  ScratchTree t("ensemble-refused");
  ensemble_tree(t, false);
  const struct {
    const char* table;
    const char* says;
  } cases[] = {
      {"realization,factor\n../up,0.6\n", "cannot name a realization"},
      {"realization,factor\n.hidden,0.6\n", "cannot name a realization"},
      {"realization,factor\na,0.6\na,0.7\n", "table.csv:3: the realization a is given twice"},
      {"realization,factor\na,0.6,x\n", "table.csv:2: has 3 fields, the header 2"},
      {"realization,factor\na,zero\n", "'zero' is not a factor"},
      {"realization,../outside.txt\na,x\n", "neither 'factor' nor the path of an input"},
      {"realization,/etc/passwd\na,x\n", "neither 'factor' nor the path of an input"},
      {"realization,factor,data/ks/gw/none.txt\na,0.6,alt.par\n", "replaces data/ks/gw/none.txt, which is no file of the tree"},
      {"realization,factor,data/ks/sw/flumer.par\na,0.6,missing.par\n", "missing.par, which is no file"},
      {"realization,factor\n", "no realizations"},
  };
  for (const auto& c : cases) {
    t.write("ens/table.csv", c.table);
    RunResult r = t.run(RUNYEARS, ensemble_args(t, "ninja"));
    EXPECT_EQ(r.status, 2) << c.table << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.table << r.err;
    EXPECT_FALSE(t.exists("realizations/a/work-flumerv3")) << c.table;
  }
  EXPECT_FALSE(t.exists("up"));
  RunResult engine = t.run(RUNYEARS, {"--years", "2009", "--sw", "--engine", "slurm", "--tree", t.root().string()});
  EXPECT_EQ(engine.status, 2);
  EXPECT_NE(engine.err.find("--engine goes with --ensemble"), std::string::npos) << engine.err;
}

// ---------------------------------------------------------------------------
// The cluster engine on a one-node Slurm cluster of the test's own.

bool have(const std::string& program) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/", "/usr/local/sbin/"})
    if (::access((dir + program).c_str(), X_OK) == 0) return true;
  return false;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool eventually(const std::function<bool()>& done, int seconds = 120) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class Cluster : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"sbatch", "squeue", "scancel", "scontrol", "sinfo", "slurmctld", "slurmd", "munged"})
      if (!have(p))
        GTEST_SKIP() << "no " << p << " on this machine: the cluster engine is not tested (Debian packages "
                     << "slurm-wlm and munge, installed by scripts/install-deps)";
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (path + ":/usr/sbin:/sbin").c_str(), 1);
    ::setenv("SLURM_CONF", dir_.at("slurm.conf").c_str(), 1);
    RunResult r = dir_.run(SLURM_CLUSTER, {dir_.root().string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    started_ = true;
    ASSERT_TRUE(eventually([&] {
      RunResult s = dir_.run("/usr/bin/sinfo", {"--noheader", "--format=%t"});
      return s.status == 0 && s.out.find("idle") != std::string::npos;
    }, 60)) << dir_.read("log/slurmctld.log") << dir_.read("log/slurmd.log");
  }
  void TearDown() override {
    if (!started_) return;
    std::vector<pid_t> pids;
    for (const char* f : {"d.pid", "ctld.pid", "munge/munged.pid"}) {
      const pid_t pid = std::atoi(dir_.read(f).c_str());
      if (pid > 0 && ::kill(pid, SIGTERM) == 0) pids.push_back(pid);
    }
    for (pid_t pid : pids) EXPECT_TRUE(eventually([&] { return gone(pid); }, 60)) << pid;
  }
  // The jobs still in the queue (pending, running, ending).
  std::string queue() const { return dir_.run("/usr/bin/squeue", {"--noheader", "--format=%i %T"}).out; }

  ScratchTree dir_{"slurm-cluster"};
  bool started_ = false;
};

// A small ensemble, one realization of which fails, through both engines:
// the same outputs and tables byte for byte; the failed realization is
// reported with its task's cause, and the others finish.
TEST_F(Cluster, BothEnginesGiveTheSameResults) {
  ScratchTree a("ensemble-by-ninja"), b("ensemble-by-slurm");
  ensemble_tree(a, true);
  ensemble_tree(b, true);
  RunResult by_ninja = a.run(RUNYEARS, ensemble_args(a, "ninja"));
  RunResult by_slurm = b.run(RUNYEARS, ensemble_args(b, "slurm"));
  for (const RunResult* r : {&by_ninja, &by_slurm}) {
    EXPECT_EQ(r->status, 1) << r->out << r->err;
    EXPECT_EQ(counts(r->out, "low"), (std::vector<int>{4, 4, 0, 0, 0})) << r->out;
    EXPECT_EQ(counts(r->out, "high"), (std::vector<int>{4, 4, 0, 0, 0})) << r->out;
    EXPECT_EQ(counts(r->out, "broken"), (std::vector<int>{4, 2, 0, 2, 0})) << r->out;
    EXPECT_NE(r->out.find("2009 flumerv3: "), std::string::npos) << r->out;
  }
  EXPECT_NE(by_slurm.out.find("its task failed: task "), std::string::npos) << by_slurm.out;
  EXPECT_NE(by_slurm.out.find("FAILED (exit code 1:0)"), std::string::npos) << by_slurm.out;
  const auto from_ninja = results(a), from_slurm = results(b);
  ASSERT_EQ(from_ninja.size(), from_slurm.size());
  EXPECT_GT(from_ninja.size(), 40u);
  for (const auto& [path, content] : from_ninja) {
    const auto other = from_slurm.find(path);
    ASSERT_NE(other, from_slurm.end()) << path;
    EXPECT_TRUE(content == other->second) << path << " differs between the engines";
  }
  EXPECT_NE(from_slurm.at("ensemble/years.csv").find("broken,flumerv3,2009,FAILED"), std::string::npos);
  EXPECT_EQ(queue(), "") << "jobs left in the queue";
}

// runyears stopped while the tasks run cancels them: it ends by the signal,
// no job is left in the queue, and every year's record tells the truth: a
// year with a record has its outputs as the record says, a year without one
// left no outputs.
TEST_F(Cluster, AStoppedEnsembleLeavesNothingBehind) {
  ScratchTree t("ensemble-stopped");
  ensemble_tree(t, false);
  // a stand-in allocator that takes its time and writes every output of its year
  t.write("stand-in/wellfluxv12",
          "#!/bin/sh\ny=$1\necho \"stand-in $y $2\"\nsleep 2\n"
          "for o in output$y.dat check$y.out authacres$y.out pumpgrid$y.dat gwretgrid$y.dat acresgrid$y.dat "
          "$y.05.pmp $y.05.rcg $y.06.pmp $y.06.rcg $y.07.pmp $y.07.rcg $y.08.pmp $y.08.rcg $y.09.pmp $y.09.rcg "
          "$y.10.pmp $y.10.rcg $y.agw ${y}migrid.dat $y.mi; do echo \"$y $2\" > ks/$o; done\n");
  ASSERT_EQ(::chmod(t.at("stand-in/wellfluxv12").c_str(), 0755), 0);
  std::vector<std::string> words{RUNYEARS, "--ensemble", t.at("ens/table.csv"), "--years", "2009-2010",
                                 "--gw", "wellfluxv12", "--engine", "slurm", "--bin", t.at("stand-in"),
                                 "--tree", t.root().string()};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = t.at("run.out");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_TRUE(eventually([&] { return t.exists("realizations/low/work-wellfluxv12/log/2009.log"); }))
      << t.read("run.out");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0) ASSERT_EQ(errno, EINTR);
  const std::string said = t.read("run.out");
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM) << ws << "\n" << said;
  EXPECT_NE(said.find("cancelling the jobs"), std::string::npos) << said;
  EXPECT_EQ(queue(), "") << "jobs left in the queue";
  for (const std::string r : {"low", "high"})
    for (const std::string& y : kYears) {
      const std::string dir = "realizations/" + r + "/work-wellfluxv12/";
      const bool record = t.exists(dir + "log/" + y + ".status");
      for (const std::string& o : {"ks/check" + y + ".out", "ks/output" + y + ".dat"})
        EXPECT_EQ(t.exists(dir + o), record) << r << " " << y << " " << o << "\n" << said;
      // a year is "ok" in the table only with its record; one whose run the
      // engine had not logged as it was stopped is "not run" (it runs again)
      const std::string years = t.read("ensemble/years.csv");
      const bool ok = years.find(r + ",wellfluxv12," + y + ",ok,") != std::string::npos;
      EXPECT_TRUE(ok || years.find(r + ",wellfluxv12," + y + ",not run,") != std::string::npos) << years;
      EXPECT_TRUE(record || !ok) << years;
    }
  EXPECT_NE(said.find("not run"), std::string::npos) << said;
}

}  // namespace

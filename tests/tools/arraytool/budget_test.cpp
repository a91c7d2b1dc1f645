// The budget of a run: a small year in which every way of losing a volume
// occurs a known number of times, the sample runs, and runs whose files no
// longer match their inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "budget/budget.h"
#include "runs.h"
#include "tree.h"

namespace {

using arraytool::BudgetOptions;
using arraytool::BudgetResult;
using arraytool::QuantityBudget;

// Where a record stands: a column of row 1 (cell centres), or off the grid.
constexpr int off = 0;
constexpr int inactive_col = 5;
double cx(int col) { return col == off ? 0.0 : 263383.0 + 5280.0 * col; }
constexpr double row1_y = 14961366.0;

struct Well {
  int grp, pdid, col;
  double pump, gwloc, acloc;
};
struct Tract {
  int grp, tract, col;  // col -1: no coordinates
  double authacres;
};
struct Mi {
  int col;
  double mivol;
};

constexpr double factor = 0.5;
constexpr int almena_pdid = 555;

// Groups 7 and 8 are authorized; 6000 lies beyond the tables; 20 and 21 have
// no tract, so their wells are put back, both on column 6: the first fills
// the cell past 640 acres, the second meets the full cell.
const std::vector<Well> wells = {
    {7, 101, 1, 100, 60, 100},       {7, almena_pdid, 2, 200, 40, 50}, {7, 102, off, 10, 1, 4},
    {7, 103, inactive_col, 70, 3, 6}, {8, 104, 3, -5, 0, 0},           {6000, 105, 4, 30, 9, 12},
    {20, 106, 6, 40, 11, 700},       {21, 107, 6, 0, 13, 30},
};
const std::vector<Tract> tracts = {
    {7, 1, 1, 40}, {7, 2, 2, 120}, {7, 3, -1, 40}, {7, 4, inactive_col, 40}, {8, 5, 3, 40},
};
const std::vector<Mi> mis = {{1, 7}, {off, 12}, {inactive_col, 5}, {2, 0}, {3, -2}};

void write_year(alloctest::Tree& t) {
  t.set_ibound(inactive_col, 1, 0);
  for (int col = 1; col <= 326; ++col) t.set_county(col, 1, col <= 3 ? 1 : 2);
  t.write("data/ks/gw/monthlyfactorsbycounty.txt", alloctest::factors());
  t.write("data/ks/gw/almenapdivs.txt", "1\n" + std::to_string(almena_pdid) + "\n");
  std::string auth, coords, pumping, mi;
  for (const Tract& r : tracts) {
    auth += std::to_string(r.grp) + " 1 1 1 " + std::to_string(r.tract) + " " + std::to_string(r.authacres) + "\n";
    if (r.col >= 0)
      coords += "1 1 1 " + std::to_string(r.tract) + " " + std::to_string(cx(r.col)) + " " + std::to_string(row1_y) + "\n";
  }
  for (const Well& w : wells)
    pumping += std::to_string(w.grp) + " " + std::to_string(w.pdid) + " " + std::to_string(cx(w.col)) + " " +
               std::to_string(w.col == off ? 0.0 : row1_y) + " 0.9 IRR " + std::to_string(w.pump) + " " +
               std::to_string(w.gwloc) + " " + std::to_string(w.acloc) + "\n";
  for (const Mi& m : mis)
    mi += "30 1 " + std::to_string(cx(m.col)) + " " + std::to_string(m.col == off ? 0.0 : row1_y) + " 1 2 3 " +
          std::to_string(m.mivol) + "\n";
  t.write("data/ks/gw/authacres2010.txt", auth);
  t.write("data/ks/40coords.dat", coords);
  t.write("data/ks/gw/wellflux2010.txt", pumping);
  t.write("data/ks/gw/2010mi.txt", mi);
}

// The expected lines of each table, worked out from the records above.
struct Expect {
  std::map<std::pair<std::string, std::string>, std::pair<double, long>> lines;  // (quantity, line)
  void add(const std::string& q, const std::string& line, double v, long n = 1) {
    auto& e = lines[{q, line}];
    e.first += v;
    e.second += n;
  }
};

Expect expected() {
  Expect e;
  std::map<int, double> authtot, gwretloc, acresloc;
  for (const Tract& r : tracts) authtot[r.grp] += r.authacres;
  double cell6 = 0;  // acres of column 6, where the put-back goes
  for (const Well& w : wells) {
    const double a = (w.pdid == almena_pdid ? factor : 1.0) * w.acloc;
    const std::string where = w.col == off ? "well off the grid"
                              : w.col == inactive_col ? "well on an inactive cell" : "";
    if (!where.empty()) {
      e.add("pumping", where, w.pump);
      e.add("return flow", where, w.gwloc);
      e.add("irrigated acres", where, a);
      continue;
    }
    e.add("pumping", w.pump > 0 ? "placed at wells" : "zero or negative volume, not put on the cell", w.pump);
    if (w.grp > 5000) {
      e.add("return flow", "group beyond the tables (above 5000)", w.gwloc);
      e.add("irrigated acres", "group beyond the tables (above 5000)", a);
    } else if (authtot.count(w.grp) == 0) {
      const double room = 640.0 - cell6;
      if (room > 0) {
        const double put = std::min(room, a);
        e.add("return flow", "put back at wells", w.gwloc);
        e.add("irrigated acres", "put back at wells", put);
        if (put < a) e.add("irrigated acres", "above the 640-acre cap of the put-back", a - put);
        cell6 += put;
      } else {
        e.add("return flow", "well cell already at 640 acres (put back)", w.gwloc);
        e.add("irrigated acres", "put back at wells", 0.0, 0);
        e.add("irrigated acres", "above the 640-acre cap of the put-back", a);
      }
    } else {
      gwretloc[w.grp] += w.gwloc;
      acresloc[w.grp] += a;
    }
  }
  for (const Tract& r : tracts) {
    const double f = r.authacres / authtot[r.grp];
    const std::string where = r.col < 0 ? "tract off the grid or without coordinates"
                              : r.col == inactive_col ? "tract on an inactive cell" : "spread over tracts";
    e.add("return flow", where, f * gwretloc[r.grp]);
    e.add("irrigated acres", where, f * acresloc[r.grp]);
  }
  for (const Mi& m : mis) {
    const std::string where = m.col == off ? "well off the grid"
                              : m.col == inactive_col ? "well on an inactive cell"
                              : m.mivol > 0 ? "placed at wells" : "zero or negative volume, not put on the cell";
    e.add("m&i pumping", where, m.mivol);
  }
  return e;
}

struct Year : ::testing::Test {
  alloctest::Tree tree;
  void SetUp() override {
    write_year(tree);
    ASSERT_EQ(tree.run(WELLFLUXV12, {"2010", "0.5"}).status, 0);
  }
  BudgetResult budget() {
    BudgetOptions o;
    o.workdir = tree.at("work");
    o.factor = "0.5";
    return arraytool::budget(o);
  }
};

TEST_F(Year, EveryLineHasTheVolumeAndRecordsOfItsRecords) {
  const BudgetResult r = budget();
  EXPECT_EQ(r.program, "wellfluxv12");
  EXPECT_EQ(r.year, "2010");
  std::map<std::pair<std::string, std::string>, std::pair<double, long>> got;
  for (const QuantityBudget& q : r.quantities) {
    for (const auto& l : q.on_grid)
      if (l.records > 0 || l.volume != 0) got[{q.quantity, l.route}] = {l.volume, l.records};
    for (const auto& l : q.lost) got[{q.quantity, l.reason}] = {l.volume, l.records};
    EXPECT_TRUE(q.closes) << q.quantity << ": " << q.discrepancy;
  }
  const Expect e = expected();
  for (const auto& [key, want] : e.lines) {
    if (want.first == 0 && want.second == 0) continue;
    ASSERT_TRUE(got.count(key)) << key.first << " / " << key.second;
    EXPECT_NEAR(got[key].first, want.first, 1e-3) << key.first << " / " << key.second;
    EXPECT_EQ(got[key].second, want.second) << key.first << " / " << key.second;
  }
  for (const auto& [key, have] : got)
    EXPECT_TRUE(e.lines.count(key)) << "unexpected line " << key.first << " / " << key.second;
  // The quiet losses are marked as such.
  for (const QuantityBudget& q : r.quantities) {
    for (const auto& l : q.lost) {
      if (l.reason.find("640 acres") != std::string::npos || l.reason.find("zero or negative") != std::string::npos) {
        EXPECT_EQ(l.reported, arraytool::Reported::NotReported) << l.reason;
      }
    }
  }
  EXPECT_TRUE(r.reconciliation.matches) << r.reconciliation.file << ": " << r.reconciliation.detail;
}

TEST_F(Year, ZoneRowsAddUpToTheTotals) {
  const BudgetResult r = budget();
  ASSERT_FALSE(r.zones.empty());
  for (std::size_t q = 0; q < r.quantities.size(); ++q) {
    double on = 0, lost = 0;
    for (const auto& z : r.zones) {
      on += z.on_grid[q];
      lost += z.lost[q];
    }
    EXPECT_NEAR(on, r.quantities[q].on_grid_total, 1e-6) << r.quantities[q].quantity;
    EXPECT_NEAR(lost, r.quantities[q].lost_total, 1e-6) << r.quantities[q].quantity;
  }
  // The well off the grid is lost "outside the grid"; the inactive well's
  // pumping in county 2.
  EXPECT_EQ(r.zones.back().zone, -1);
  EXPECT_NEAR(r.zones.back().lost[0], 10.0, 1e-9);
  EXPECT_EQ(r.zones[1].zone, 2);
  EXPECT_NEAR(r.zones[1].lost[0], 70.0, 1e-9);
}

TEST_F(Year, FilesThatNoLongerMatchTheInputsAreNamedWithTheirCell) {
  struct Case {
    const char* what;
    std::function<void(alloctest::Tree&)> spoil;
    const char* file_and_cell;
  };
  const std::vector<Case> cases = {
      {"an array edited in one cell",
       [](alloctest::Tree& t) {
         std::string agw = t.read("work/ks/2010.agw");
         const std::size_t second = agw.find('\n') + 1;  // line 2: node 2, column 2 of row 1
         agw.replace(second, 7, "  999.0");
         t.write("work/ks/2010.agw", agw);
       },
       "ks/2010.agw, line 2 (column 2, row 1)"},
      {"a pumping volume changed after the run",
       [](alloctest::Tree& t) {
         std::string p = t.read("data/ks/gw/wellflux2010.txt");
         p.replace(p.find(" 100.000000 "), 12, " 120.000000 ");
         t.write("data/ks/gw/wellflux2010.txt", p);
       },
       "ks/2010.05.pmp, line 1 (column 1, row 1)"},
  };
  for (const Case& c : cases) {
    alloctest::Tree t;
    write_year(t);
    ASSERT_EQ(t.run(WELLFLUXV12, {"2010", "0.5"}).status, 0);
    c.spoil(t);
    const auto res = t.ScratchTree::run(ARRAYTOOL, {"budget", "--factor", "0.5"}, "work");
    EXPECT_EQ(res.status, 1) << c.what << "\n" << res.out << res.err;
    EXPECT_NE(res.out.find(c.file_and_cell), std::string::npos) << c.what << "\n" << res.out;
  }
}

TEST(Budget, EverySampleRunCloses) {
  const auto& runs = toolstest::runs();
  for (const char* folder : {"v12", "v11", "sw"}) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--factor", "0.7187758"}, folder);
    EXPECT_EQ(res.status, 0) << folder << "\n" << res.out << res.err;
    EXPECT_NE(res.out.find("the budget closes"), std::string::npos) << folder;
    EXPECT_NE(res.out.find("all as the inputs give them"), std::string::npos) << folder;
  }
}

TEST(Budget, RgenRunsCloseAndTheirEditedArraysAreFound) {
  const auto& runs = toolstest::runs();
  for (const char* par : {"rgen.par", "bin.par"}) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--rgen", par, "--csv"}, "rgen");
    EXPECT_EQ(res.status, 0) << par << "\n" << res.out << res.err;
    EXPECT_NE(res.out.find(",files,,,match,"), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("acres on inactive cells,not reported"), std::string::npos) << res.out;
  }
  // A copy of the text run with one recharge value changed.
  testsupport::ScratchTree t("budget-rgen");
  std::filesystem::copy(runs.at("rgen"), t.at("rgen"), std::filesystem::copy_options::recursive);
  std::string first;
  for (const auto& n : t.list("rgen/out"))
    if (n.find(".rch") != std::string::npos) {
      first = n;
      break;
    }
  ASSERT_FALSE(first.empty());
  std::string text = t.read("rgen/out/" + first);
  const std::size_t at = text.find_first_of("123456789");
  text[at] = text[at] == '9' ? '8' : char(text[at] + 1);
  t.write("rgen/out/" + first, text);
  const auto res = t.run(ARRAYTOOL, {"budget", "--rgen", "rgen.par"}, "rgen");
  EXPECT_EQ(res.status, 1) << res.out << res.err;
  EXPECT_NE(res.out.find("out/" + first + ", line"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("(column "), std::string::npos) << res.out;
}

// Replays of several runs at once, each in a thread of its own: each reads
// from its run's folders and keeps what it writes in memory, so each gives
// what it gives alone, and the process stays in its folder.
TEST(Budget, RunsReplayedAtOnceInThreadsGiveWhatEachGivesAlone) {
  const auto& runs = toolstest::runs();
  std::vector<BudgetOptions> options(3);
  options[0].workdir = runs.at("v12");
  options[0].factor = "0.7187758";
  options[1].workdir = runs.at("sw");
  options[2].rgen_parfile = runs.at("rgen/rgen.par");
  auto text_of = [](const BudgetOptions& o) {
    try {
      std::ostringstream out;
      arraytool::write_budget_text(arraytool::budget(o), out);
      return out.str();
    } catch (const std::exception& e) {
      return std::string("trouble: ") + e.what();
    }
  };
  std::vector<std::string> alone, together(options.size());
  for (const BudgetOptions& o : options) alone.push_back(text_of(o));
  const std::filesystem::path here = std::filesystem::current_path();
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < options.size(); ++k)
    threads.emplace_back([&, k] { together[k] = text_of(options[k]); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::filesystem::current_path(), here);
  for (std::size_t k = 0; k < options.size(); ++k) {
    EXPECT_NE(alone[k].find("all as the inputs give them"), std::string::npos) << alone[k];
    EXPECT_EQ(together[k], alone[k]);
  }
}

TEST(Budget, TroubleIsStatusTwoWithAMessage) {
  testsupport::ScratchTree t("budget-trouble");
  t.mkdir("work/ks");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"budget"}, "no check file"},
      {{"budget", "nowhere"}, "no ks/ folder"},
      {{"budget", "--bogus"}, "unknown option"},
  };
  for (const Case& c : cases) {
    const auto res = t.run(ARRAYTOOL, c.args, "work");
    EXPECT_EQ(res.status, 2) << c.says;
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.err;
  }
  // A run whose Almena factor is nowhere to be found.
  t.write("work/ks/check2010.out", " month pumpfile    gwrechfile  sum(pump) sum(rech)\n");
  const auto res = t.run(ARRAYTOOL, {"budget"}, "work");
  EXPECT_EQ(res.status, 2);
  EXPECT_NE(res.err.find("--factor"), std::string::npos) << res.err;
}

}  // namespace

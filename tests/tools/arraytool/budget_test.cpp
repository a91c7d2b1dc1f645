// The budget of a run: a small year in which every way of losing a volume
// occurs a known number of times, the sample runs, and runs whose files no
// longer match their inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "arrays/stats.h"
#include "budget/budget.h"
#include "budget/budget_replay.h"
#include "budgetview/budget_view.h"
#include "runs.h"
#include "tree.h"

namespace {

// The rows of the budget's CSV as maps from column to cell (quoted cells
// unquoted).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted && c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
      cells.back() += '"';
      ++k;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else if (c == '\n' && !quoted) {
      lines.push_back(cells);
      cells.assign(1, "");
    } else {
      cells.back() += c;
    }
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < lines[0].size() && c < lines[r].size(); ++c) row[lines[0][c]] = lines[r][c];
    rows.push_back(row);
  }
  return rows;
}

// The volume of the rows of a quantity (and year) at a stage whose line
// holds `line` ("" for all).
double csv_volume(const std::vector<std::map<std::string, std::string>>& rows, const std::string& quantity,
                  const std::string& stage, const std::string& line = "", const std::string& year = "") {
  double v = 0;
  for (const auto& r : rows)
    if (r.at("quantity") == quantity && r.at("stage") == stage && r.at("line").find(line) != std::string::npos &&
        (year.empty() || r.at("year") == year))
      v += std::stod(r.at("volume"));
  return v;
}

// The last non-empty line of a text.
std::string last_line(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

using arraytool::BudgetOptions;
using arraytool::BudgetResult;
using arraytool::QuantityBudget;

// Where a record stands: a column of row 1 (cell centres), or off the grid.
constexpr int off = 0;
constexpr int inactive_col = 5;
// The x of a cell centre, with cells 5280 feet wide: column 1 gives 268663 and column 10 gives
// 316183. A record off the grid gets 0, far to the west of column 1.
double cx(int col) { return col == off ? 0.0 : 263383.0 + 5280.0 * col; }
constexpr double row1_y = 14961366.0;

// The last three fields are the volume pumped, the return flow and the irrigated acres of the
// well.
struct Well {
  int grp, pdid, col;
  double pump, gwloc, acloc;
};
// A tract with column -1 gets its acreage record but no line in the coordinate file.
struct Tract {
  int grp, tract, col;  // col -1: no coordinates
  double authacres;
};
struct Mi {
  int col;
  double mivol;
};

// Applies only to the acres of the well with almena_pdid. It has to agree with the "0.5" handed to
// the program and to the budget below.
constexpr double factor = 0.5;
constexpr int almena_pdid = 555;

// Groups 7 and 8 are authorized; 6000 lies beyond the tables; 20 and 21 have
// no tract, so their wells are put back, both on column 6: the first fills
// the cell past 640 acres, the second meets the full cell.
const std::vector<Well> wells = {
    {7, 101, 1, 100.25, 60.5, 100},          {7, almena_pdid, 2, 200.5, 40.25, 50},
    {7, 102, off, 10.125, 1.375, 4.5},       {7, 103, inactive_col, 70.75, 3.625, 6.25},
    {8, 104, 3, -5, 0, 0},                   {6000, 105, 4, 30.5, 9.125, 12.75},
    {20, 106, 6, 40.25, 11.875, 700},        {21, 107, 6, 0, 13.375, 30.5},
};
const std::vector<Tract> tracts = {
    {7, 1, 1, 40}, {7, 2, 2, 120}, {7, 3, -1, 30}, {7, 4, inactive_col, 40}, {8, 5, 3, 40},
};
// One placed volume, one off the grid, one on the inactive cell, and a zero and a negative volume
// that share a line.
const std::vector<Mi> mis = {{1, 7}, {off, 12}, {inactive_col, 5}, {2, 0}, {3, -2}};

void write_year(alloctest::Tree& t) {
  t.set_ibound(inactive_col, 1, 0);
  // Columns 1 to 3 belong to county 1 and the others to county 2, which puts the inactive cell in
  // county 2.
  for (int col = 1; col <= 326; ++col) t.set_county(col, 1, col <= 3 ? 1 : 2);
  t.write("data/ks/gw/monthlyfactorsbycounty.txt", alloctest::factors());
  t.write("data/ks/gw/almenapdivs.txt", "1\n" + std::to_string(almena_pdid) + "\n");
  std::string auth, coords, pumping, mi;
  for (const Tract& r : tracts) {
    auth += std::to_string(r.grp) + " 1 1 1 " + std::to_string(r.tract) + " " + std::to_string(r.authacres) + "\n";
    if (r.col >= 0)
      coords += "1 1 1 " + std::to_string(r.tract) + " " + std::to_string(cx(r.col)) + " " + std::to_string(row1_y) + "\n";
  }
  // std::to_string writes six decimals, and a test below searches this file for a volume in just
  // that form.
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
  // Records that end on the same line of the budget add up, both in volume and in number.
  void add(const std::string& q, const std::string& line, double v, long n = 1) {
    auto& e = lines[{q, line}];
    e.first += v;
    e.second += n;
  }
};

// Works out the budget from the tables above without the program's files. Wells come first,
// because the tracts then share out what the wells have gathered for each group.
Expect expected() {
  Expect e;
  std::map<int, double> authtot, gwretloc, acresloc;
  // Tracts that cannot be placed count in the total too, so their share is lost and not passed on
  // to the other tracts.
  for (const Tract& r : tracts) authtot[r.grp] += r.authacres;
  double cell6 = 0;  // acres of column 6, where the put-back goes
  for (const Well& w : wells) {
    const double a = (w.pdid == almena_pdid ? factor : 1.0) * w.acloc;
    const std::string where = w.col == off ? "well off the grid"
                              : w.col == inactive_col ? "well on an inactive cell" : "";
    // The place of a well is tested before its group. A well that fails here loses all three
    // quantities at once and adds nothing to its group, so wells 102 and 103 are missing from the
    // sums of group 7.
    if (!where.empty()) {
      e.add("pumping", where, w.pump);
      e.add("return flow", where, w.gwloc);
      e.add("irrigated acres", where, a);
      continue;
    }
    // Pumping goes to the cell of the well whatever its group: well 105 of group 6000 still places
    // its 30, while the -5 of well 104 is not put on the grid.
    e.add("pumping", w.pump > 0 ? "placed at wells" : "zero or negative volume, not put on the cell", w.pump);
    if (w.grp > 5000) {
      e.add("return flow", "group beyond the tables (above 5000)", w.gwloc);
      e.add("irrigated acres", "group beyond the tables (above 5000)", a);
    } else if (authtot.count(w.grp) == 0) {
      // Well 106 finds room for 640 of its 700 acres, and 60 go above the cap, but its whole
      // return flow of 11 is put back. Well 107 then finds no room: its return flow of 13 is lost
      // and its 30 acres are above the cap.
      const double room = 640.0 - cell6;
      if (room > 0) {
        const double put = std::min(room, a);
        e.add("return flow", "put back at wells", w.gwloc);
        e.add("irrigated acres", "put back at wells", put);
        if (put < a) e.add("irrigated acres", "above the 640-acre cap of the put-back", a - put);
        cell6 += put;
      } else {
        e.add("return flow", "well cell already at 640 acres (put back)", w.gwloc);
        // Adds neither volume nor record, so this line keeps the 640 acres and the one record of
        // well 106.
        e.add("irrigated acres", "put back at wells", 0.0, 0);
        e.add("irrigated acres", "above the 640-acre cap of the put-back", a);
      }
    } else {
      // Group 7 gathers 60 + 40 = 100 of return flow and 100 + 0.5 * 50 = 125 acres from its two
      // wells on active cells.
      gwretloc[w.grp] += w.gwloc;
      acresloc[w.grp] += a;
    }
  }
  for (const Tract& r : tracts) {
    // Tract 2 has f = 120 / 240 and takes 50 of the return flow and 62.5 acres. Each tract counts
    // as one record, even that of group 8, whose only well brings nothing to share.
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
  // The program has to have run before a budget can be made. A failed ASSERT in SetUp keeps the
  // test body from running on missing output.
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
  // The quiet loss is marked as such.
  for (const QuantityBudget& q : r.quantities) {
    for (const auto& l : q.lost) {
      if (l.reason.find("zero or negative") != std::string::npos) {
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
  EXPECT_NEAR(r.zones.back().lost[0], 10.125, 1e-9);
  EXPECT_EQ(r.zones[1].zone, 2);
  EXPECT_NEAR(r.zones[1].lost[0], 70.75, 1e-9);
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
         p.replace(p.find(" 100.250000 "), 12, " 120.000000 ");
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
    // The tables are the inputs' figures, and the last line says the files
    // do not hold them: the arrays no longer hold what the cells give.
    EXPECT_NE(res.out.find("the tables show the figures of the inputs"), std::string::npos) << res.out;
    const std::string last = last_line(res.out);
    EXPECT_EQ(last.rfind("the budget DOES NOT CLOSE", 0), 0u) << last;
    EXPECT_NE(last.find("DO NOT MATCH its inputs"), std::string::npos) << last;
  }
}

// The replay's files are held in pieces: a run's file is held against them
// across the pieces' ends and the ends of the blocks it is read in, and a
// difference anywhere in a long file is found and said at its line.
TEST(Budget, ReplayedFilesInPiecesAreHeldAgainstTheRunsWhole) {
  testsupport::ScratchTree t("budget-pieces");
  std::string text;
  for (int k = 0; text.size() < (std::size_t(5) << 19); ++k) text += " tract " + std::to_string(k) + " of many\n";
  const std::size_t late = text.rfind('\n', text.size() - 1000) + 1;  // a line past two blocks of the reading
  const long late_line = long(std::count(text.begin(), text.begin() + long(late), '\n')) + 1;
  std::string edited = text;
  edited[edited.find("many", late)] = 'M';
  struct Case {
    const char* what;
    std::string run_file;
    bool matches;
    long line;
    std::string detail_start;
  };
  const std::vector<Case> cases = {
      {"the same bytes", text, true, 0, ""},
      {"a byte edited late", edited, false, late_line, "the inputs give \""},
      {"cut short", text.substr(0, late), false, late_line, "ends early"},
      {"longer", text + "one more\n", false, long(std::count(text.begin(), text.end(), '\n')) + 1, "has more lines"},
  };
  // The replay's bytes whole, and in pieces of odd sizes (one of them empty).
  const std::string_view all = text;
  const std::vector<records::MemoryFolder::Pieces> held = {
      {all},
      {all.substr(0, 7), all.substr(7, 0), all.substr(7, (std::size_t(1) << 20) - 3),
       all.substr((std::size_t(1) << 20) + 4, 0), all.substr((std::size_t(1) << 20) + 4), },
  };
  for (const Case& c : cases) {
    t.write("ks/listing.out", c.run_file);
    for (std::size_t k = 0; k < held.size(); ++k) {
      SCOPED_TRACE(std::string(c.what) + ", replay in " + std::to_string(held[k].size()) + " pieces");
      const arraytool::Reconciliation r = arraytool::reconcile({{"listing.out", held[k]}}, t.at("ks"), "ks/", {});
      EXPECT_EQ(r.matches, c.matches) << r.detail;
      EXPECT_EQ(r.line, c.line);
      EXPECT_EQ(r.detail.rfind(c.detail_start, 0), 0u) << r.detail;
    }
  }
}

TEST(Budget, EverySampleRunCloses) {
  const auto& runs = toolstest::runs();
  for (const char* folder : {"v12", "v11", "sw"}) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--factor", "0.7187758"}, folder);
    EXPECT_EQ(res.status, 0) << folder << "\n" << res.out << res.err;
    EXPECT_EQ(last_line(res.out).rfind("the budget closes", 0), 0u) << folder << "\n" << res.out;
    EXPECT_NE(res.out.find("all as the inputs give them"), std::string::npos) << folder;
  }
}

// The zone tables of the sample runs carry both stages: each column of a
// quantity (summed over rgen's years) adds up to its lines, and the text's
// total rows show the stages' figures.
TEST(Budget, ZoneTablesOfSampleRunsAddUpToBothStages) {
  const auto& runs = toolstest::runs();
  struct Case {
    const char* what;
    BudgetOptions options;
    std::vector<bool> written;  // which columns have a second stage
  };
  std::vector<Case> cases(3);
  cases[0] = {"v12", {}, {true, true, true, true}};
  cases[0].options.workdir = runs.at("v12");
  cases[0].options.factor = "0.7187758";
  cases[1] = {"sw", {}, {false, true, true}};
  cases[1].options.workdir = runs.at("sw");
  cases[2] = {"rgen", {}, {true, true}};
  cases[2].options.rgen_parfile = runs.at("rgen/rgen.par");
  cases[2].options.zones = runs.at("data0/cty.flg");
  for (const Case& c : cases) {
    const BudgetResult r = arraytool::budget(c.options);
    ASSERT_EQ(r.status(), 0) << c.what << ": " << r.verdict();
    const std::size_t columns = r.zone_columns.size();
    ASSERT_EQ(r.zone_written, c.written) << c.what;
    ASSERT_FALSE(r.zones.empty()) << c.what;
    for (const auto& z : r.zones)
      for (const auto* v : {&z.on_grid, &z.lost, &z.written, &z.not_written}) ASSERT_EQ(v->size(), columns) << c.what;
    std::vector<double> on(columns), lost(columns), written(columns), not_written(columns);
    for (std::size_t k = 0; k < r.quantities.size(); ++k) {
      const QuantityBudget& q = r.quantities[k];
      ASSERT_EQ(q.quantity, r.zone_columns[k % columns].first) << c.what;
      lost[k % columns] += q.lost_total;
      if (!q.written) continue;
      on[k % columns] += q.on_grid_total;
      written[k % columns] += q.written->written.volume;
      for (const auto& l : q.written->not_written) not_written[k % columns] += l.volume;
    }
    std::ostringstream text;
    arraytool::write_budget_text(r, text);
    const std::string out = text.str();
    const std::size_t second = out.find("in the files as written / on the grid but not as written");
    ASSERT_NE(second, std::string::npos) << out;
    const std::size_t total = out.find("\ntotal ", second);
    ASSERT_NE(total, std::string::npos) << out;
    std::istringstream total_row(out.substr(total + 7, out.find('\n', total + 1) - total - 7));
    for (std::size_t col = 0; col < columns; ++col) {
      double zl = 0, zw = 0, zn = 0;
      for (const auto& z : r.zones) {
        zl += z.lost[col];
        zw += z.written[col];
        zn += z.not_written[col];
      }
      const std::string what = std::string(c.what) + " " + r.zone_columns[col].first;
      EXPECT_NEAR(zl, lost[col], 1e-6) << what;
      if (!c.written[col]) {
        EXPECT_EQ(zw, 0.0) << what;
        continue;
      }
      EXPECT_NEAR(zw, written[col], 1e-6) << what;
      EXPECT_NEAR(zn, not_written[col], 1e-6) << what;
      EXPECT_NEAR(zw + zn, on[col], 0.01) << what;  // up to the stage's discrepancy
      double shown_written = 0, shown_not = 0;
      total_row >> shown_written >> shown_not;
      EXPECT_NEAR(shown_written, written[col], 0.005) << what << "\n" << out.substr(second);
      EXPECT_NEAR(shown_not, not_written[col], 0.005) << what;
    }
  }
  // The run page's table of the second stage ends with the same totals.
  const arraytool::BudgetView v = arraytool::budget_view(runs.at("v12"), "", "", "0.7187758");
  const std::size_t table = v.html.find("<caption>By zone, as written (");
  ASSERT_NE(table, std::string::npos) << v.html;
  const std::string head = "<th scope=\"row\">total</th>";
  const std::size_t total = v.html.find(head, table);
  ASSERT_NE(total, std::string::npos);
  const QuantityBudget& pumping = v.result->quantities[0];
  double not_written = 0;
  for (const auto& l : pumping.written->not_written) not_written += l.volume;
  const std::string first = "<td class=\"num\">" + arraytool::show_number(pumping.written->written.volume, 2) +
                            "</td><td class=\"num\">" + arraytool::show_number(not_written, 2) + "</td>";
  EXPECT_EQ(v.html.substr(total + head.size(), first.size()), first)
      << v.html.substr(table);
}

// A zone file is read only when it can be one: a device, a pipe or a file
// larger than the county file's layout allows is refused before it is read.
TEST(Budget, ZoneFilesThatCannotBeOneAreRefusedUnread) {
  const auto& runs = toolstest::runs();
  const std::string big = runs.at("zones-too-large.flg");
  {
    std::ofstream f(big, std::ios::binary);
    f << std::string(300000, '1');
  }
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"/dev/zero", "not a regular file"}, {big, "holds more than"}};
  for (const auto& [zones, says] : cases) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--factor", "0.7187758", "--zones", zones}, "v12");
    EXPECT_EQ(res.status, 2) << zones << "\n" << res.out << res.err;
    EXPECT_NE(res.err.find("zone file: "), std::string::npos) << res.err;
    EXPECT_NE(res.err.find(says), std::string::npos) << res.err;
  }
  std::filesystem::remove(big);
}

TEST(Budget, RgenRunsCloseAndTheirEditedArraysAreFound) {
  const auto& runs = toolstest::runs();
  for (const char* par : {"rgen.par", "bin.par"}) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--rgen", par, "--csv"}, "rgen");
    EXPECT_EQ(res.status, 0) << par << "\n" << res.out << res.err;
    EXPECT_NE(res.err.find("all as the inputs give them"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find("the budget closes"), std::string::npos) << res.err;
    EXPECT_NE(res.out.find("acres on inactive cells,,7,"), std::string::npos) << res.out;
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
  // The second stage holds the edited array as the run's file has it, not
  // the replay's bytes: a cell that no rounding explains.
  const std::string last = last_line(res.out);
  EXPECT_NE(last.find("recharge " + first.substr(0, 4) + " from the grid to the files"), std::string::npos) << last;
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
      {{"budget", "--program", "wellfluxv13"}, "unknown program wellfluxv13"},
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

// The arrays as written, from the cell totals: monthly factors that do not
// add to 1 and a month too large for its field are accounted for, and the
// budget still closes.
TEST(WrittenStage, FactorsAndAsterisksAreLinesOfTheirOwn) {
  struct Case {
    const char* what;
    std::function<void(alloctest::Tree&)> change;
    const char* line;    // the line of the pumping's written stage
    const char* detail;  // what it says
  };
  const std::vector<Case> cases = {
      {"county 2's six factors add to 1.5",
       [](alloctest::Tree& t) { t.write("data/ks/gw/monthlyfactorsbycounty.txt", alloctest::factors({{2, "1.0"}})); },
       "added by the monthly factors", "county 2: six add to 1.5000"},
      {"a well of 50000 af: May of its cell is 25050 af",
       [](alloctest::Tree& t) {
         t.write("data/ks/gw/wellflux2010.txt", t.read("data/ks/gw/wellflux2010.txt") + "7 108 " +
                                                     std::to_string(cx(1)) + " " + std::to_string(row1_y) +
                                                     " 0.9 IRR 50000 0 0\n");
       },
       "written as asterisks", "1 cell in May"},
  };
  for (const Case& c : cases) {
    alloctest::Tree t;
    write_year(t);
    c.change(t);
    ASSERT_EQ(t.run(WELLFLUXV12, {"2010", "0.5"}).status, 0) << c.what;
    BudgetOptions o;
    o.workdir = t.at("work");
    o.factor = "0.5";
    const BudgetResult r = arraytool::budget(o);
    EXPECT_EQ(r.status(), 0) << c.what << ": " << r.verdict();
    const QuantityBudget& pumping = r.quantities[0];
    ASSERT_TRUE(pumping.written && pumping.written->trouble.empty()) << c.what;
    const arraytool::WrittenStage& w = *pumping.written;
    EXPECT_TRUE(w.closes) << c.what << ": " << w.discrepancy;
    const arraytool::StageLine* found = nullptr;
    for (const auto& l : w.not_written)
      if (l.name.find(c.line) != std::string::npos) found = &l;
    ASSERT_NE(found, nullptr) << c.what;
    EXPECT_NE(found->detail.find(c.detail), std::string::npos) << c.what << ": " << found->detail;
    // What the six files hold, read here field by field.
    double files = 0;
    int starred = 0;
    for (int m = 5; m <= 10; ++m)
      for (double v : toolstest::values_per_line(t.read("work/ks/2010." + std::string(m < 10 ? "0" : "") +
                                                        std::to_string(m) + ".pmp")))
        std::isnan(v) ? ++starred : files += v;
    if (std::string(c.line).find("asterisks") != std::string::npos) {
      EXPECT_EQ(starred, 1);
      EXPECT_NEAR(found->volume, 0.5 * (100.25 + 50000), 0.01);
      EXPECT_NE(r.verdict().find("1 cell written as asterisks, 25050.12"), std::string::npos) << r.verdict();
    } else {
      // Half as much again of what county 2's cells hold.
      EXPECT_NEAR(found->volume, -0.5 * r.zones[1].on_grid[0], 0.01);
    }
    EXPECT_NEAR(w.written.volume, files, 0.001) << c.what;
  }
}

// The sample runs: what the arrays hold is what the budget says is written,
// rounding to the written digits is its own line, the m&i cell too large for
// its field is counted, and the tidy table's identities hold.
TEST(WrittenStage, SampleRunsAccountForEveryArray) {
  const auto& runs = toolstest::runs();
  for (const char* folder : {"v12", "sw"}) {
    const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--csv", "--factor", "0.7187758"}, folder);
    ASSERT_EQ(res.status, 0) << folder << "\n" << res.err;
    const auto rows = csv_rows(res.out);
    const bool gw = std::string(folder) == "v12";
    const std::string q = gw ? "pumping" : "return flow", ext = gw ? "pmp" : "rcs";
    double files = 0;
    for (int m = 5; m <= 10; ++m)
      for (double v : toolstest::values_per_line(runs.tree.read(std::string(folder) + "/ks/2010." +
                                                                  (m < 10 ? "0" : "") + std::to_string(m) + "." + ext)))
        files += v;
    EXPECT_NEAR(csv_volume(rows, q, "written"), files, 0.005) << folder;
    EXPECT_NEAR(csv_volume(rows, q, "not-written", "rounding to the written digits"),
                csv_volume(rows, q, "on-grid") - files, 0.01)
        << folder;
    if (gw) {
      double starred = 0;
      for (const auto& r : rows)
        if (r.at("quantity") == "m&i pumping" && r.at("line").find("asterisks") != std::string::npos)
          starred += std::stod(r.at("records"));
      EXPECT_EQ(starred, 1);
      EXPECT_GE(csv_volume(rows, "m&i pumping", "not-written", "asterisks"), 123456.0);
    }
  }
}

TEST(BudgetCsv, IsOneTidyTableWhoseStagesAddUp) {
  const auto& runs = toolstest::runs();
  struct Case {
    const char* folder;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"v12", {"budget", "--csv", "--factor", "0.7187758"}},
      {"sw", {"budget", "--csv"}},
      {"rgen", {"budget", "--csv", "--rgen", "rgen.par"}},
  };
  const std::set<std::string> stages = {"in", "before-factor", "on-grid", "lost", "written", "not-written"};
  for (const Case& c : cases) {
    const auto res = runs.tree.run(ARRAYTOOL, c.args, c.folder);
    ASSERT_EQ(res.status, 0) << c.folder << "\n" << res.err;
    EXPECT_EQ(res.out.rfind("program,year,quantity,unit,stage,line,zone,records,volume,reported\n", 0), 0u);
    // The verdict and the file check are beside the table, not in it.
    EXPECT_NE(res.err.find("the budget closes"), std::string::npos) << res.err;
    EXPECT_EQ(res.out.find("closes"), std::string::npos);
    const auto rows = csv_rows(res.out);
    std::map<std::tuple<std::string, std::string>, std::map<std::string, double>> sums;
    std::set<std::string> years;
    for (const auto& r : rows) {
      EXPECT_TRUE(stages.count(r.at("stage"))) << r.at("stage");
      EXPECT_FALSE(r.at("year").empty()) << c.folder;
      years.insert(r.at("year"));
      sums[{r.at("year"), r.at("quantity")}][r.at("stage")] += std::stod(r.at("volume"));
    }
    if (std::string(c.folder) == "rgen") {
      EXPECT_GT(years.size(), 1u);
    }
    for (const auto& [key, s] : sums) {
      const auto at = [&](const char* stage) { return s.count(stage) ? s.at(stage) : 0.0; };
      const std::string what = std::string(c.folder) + " " + std::get<0>(key) + " " + std::get<1>(key);
      EXPECT_NEAR(at("in"), at("on-grid") + at("lost"), 0.01) << what;
      if (s.count("written")) {
        EXPECT_NEAR(at("on-grid"), at("written") + at("not-written"), 0.01) << what;
      }
    }
  }
}

// The recipe of the manual, run as the manual shows it on the sample run.
TEST(BudgetCsv, TheManualsPandasRecipeRuns) {
  const auto& runs = toolstest::runs();
  const auto res = runs.tree.run(ARRAYTOOL, {"budget", "--csv", "--factor", "0.7187758"}, "v12");
  ASSERT_EQ(res.status, 0) << res.err;
  runs.tree.write("v12/budget.csv", res.out);
  std::ifstream doc(std::string(DOCS_DIR) + "/arraytool.md");
  std::stringstream text;
  text << doc.rdbuf();
  const std::string manual = text.str();
  const std::size_t mark = manual.find("<!-- budget-recipe -->");
  ASSERT_NE(mark, std::string::npos);
  const std::size_t from = manual.find("```python\n", mark) + 10;
  const std::string recipe = manual.substr(from, manual.find("```", from) - from);
  runs.tree.write("v12/recipe.py", recipe);
  const auto py = runs.tree.run("/usr/bin/python3", {"recipe.py"}, "v12");
  ASSERT_EQ(py.status, 0) << py.out << py.err;
  EXPECT_NE(py.out.find("pumping"), std::string::npos) << py.out;
  EXPECT_NE(py.out.find("identities hold"), std::string::npos) << py.out;
}

// Each "how the program tells it" of the small year, against the program's
// own lines: a volume that is "listed with its volume" is a number of a
// console or listing line; one that is not, is not.
TEST(BudgetLabels, AreThoseOfTheProgramsOwnLines) {
  alloctest::Tree t;
  write_year(t);
  const auto run = t.run(WELLFLUXV12, {"2010", "0.5"});
  ASSERT_EQ(run.status, 0);
  std::string lines = run.out + run.err;
  for (const char* f : {"output2010.dat", "authacres2010.out", "check2010.out"}) lines += t.read("work/ks/" + std::string(f));
  std::vector<double> numbers;  // every real of every line
  {
    std::istringstream in(lines);
    for (std::string w; in >> w;)
      if (w.find('.') != std::string::npos) {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (end != w.c_str()) numbers.push_back(v);
      }
  }
  BudgetOptions o;
  o.workdir = t.at("work");
  o.factor = "0.5";
  const BudgetResult r = arraytool::budget(o);
  int checked = 0;
  for (const QuantityBudget& q : r.quantities)
    for (const auto& l : q.lost) {
      if (l.records != 1 || l.volume == 0.0) continue;  // one record: its volume is the line's
      const bool shown = std::any_of(numbers.begin(), numbers.end(), [&](double v) { return std::fabs(v - l.volume) < 1e-3; });
      EXPECT_EQ(shown, l.reported == arraytool::Reported::WithVolume) << q.quantity << " / " << l.reason << " " << l.volume;
      ++checked;
    }
  EXPECT_GE(checked, 8);
  // The put-back: a listing line for every entry, the full cell's too (0
  // acres put back), not its return flow.
  const std::string listing = t.read("work/ks/output2010.dat");
  const std::size_t head = listing.find("reassign unauthorized place of use to pd");
  ASSERT_NE(head, std::string::npos) << listing;
  std::istringstream after(listing.substr(head));
  std::vector<std::string> entries;
  for (std::string l; std::getline(after, l);) entries.push_back(l);
  ASSERT_GE(entries.size(), 4u) << listing.substr(head);  // the heading, the columns, two entries
  std::istringstream second(entries[3]);
  int idx = 0, grp = 0;
  double put = -1;
  second >> idx >> grp >> put;
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(grp, 21);
  EXPECT_EQ(put, 0.0);
}

// flumerv3 on the sample tree with group 2's tracts at 0 authorized acres:
// its console lists the group, no line shows the return flow or acres of its
// diversions, and only the check file's totals (sumretout, sumacreageout)
// hold them, among the other such groups'.
TEST(BudgetLabels, FlumerListsAGroupWithoutAuthorizedAcresButNotItsVolume) {
  const auto& runs = toolstest::runs();
  testsupport::ScratchTree t("budget-flumer-noauth");
  for (const char* d : {"data", "data0", "static"})
    std::filesystem::copy(runs.at(d), t.at(d), std::filesystem::copy_options::recursive);
  t.mkdir("work/ks");
  constexpr int group = 2;
  auto first_field = [](const std::string& line) {
    std::istringstream in(line);
    int g = -1;
    in >> g;
    return g;
  };
  std::string auth, line;
  int tracts = 0;
  for (std::istringstream in(t.read("data/ks/sw/authacres2010.txt")); std::getline(in, line);) {
    if (first_field(line) == group) {
      const std::size_t last = line.find_last_of(' ') + 1;
      ASSERT_GE(line.size() - last, 4u) << line;
      line = line.substr(0, last) + std::string(line.size() - last - 4, ' ') + "0.00";
      ++tracts;
    }
    auth += line + "\n";
  }
  ASSERT_GT(tracts, 0);
  t.write("data/ks/sw/authacres2010.txt", auth);
  // The group's return flow, diversion by diversion, from the records and
  // the parameter file's factors.
  std::map<int, float> factor;
  {
    std::istringstream par(t.read("data/ks/sw/flumer.par"));
    int n = 0;
    par >> n;
    std::getline(par, line);
    for (int k = 0; k < n && std::getline(par, line);) {
      std::istringstream f(line);
      float v = 0;
      int code = 0;
      if (f >> v >> code) factor[code] = v, ++k;
    }
  }
  std::vector<double> returns;
  double group_return = 0, group_acres = 0;
  for (std::istringstream in(t.read("data/ks/sw/flumer2010.txt")); std::getline(in, line);) {
    std::istringstream f(line);
    int g = 0, type = 0;
    float pdiv = 0, diversion = 0, acloc = 0;
    if (!(f >> g >> pdiv >> diversion >> acloc >> type) || g != group) continue;
    returns.push_back(double(diversion * factor.at(type)));
    group_return += returns.back();
    group_acres += double(acloc);
  }
  ASSERT_GE(returns.size(), 2u);

  const auto run = t.run(FLUMERV3, {"2010"}, "work");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string console = run.out + run.err;
  bool listed = false;
  for (std::istringstream in(console); std::getline(in, line);) {
    std::istringstream f(line);
    std::string word;
    int g = 0;
    if (f >> word >> g && word == "Group" && g == group && line.find("auth. acres") != std::string::npos) listed = true;
  }
  EXPECT_TRUE(listed) << console;
  const std::string check = t.read("work/ks/flumer_check2010.out");
  auto total_before = [&](const std::string& label) {
    const std::size_t at = check.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << check;
    const std::size_t from = check.rfind('\n', at) + 1;
    return std::stod(check.substr(from, at - from));
  };
  std::vector<double> numbers;  // every real of the console and the listings
  for (std::istringstream in(console + t.read("work/ks/output2010.dat") + check); in >> line;) {
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    if (end != line.c_str() && line.find('.') != std::string::npos) numbers.push_back(v);
  }
  auto shown = [&](double v) { return std::any_of(numbers.begin(), numbers.end(), [&](double n) { return std::fabs(n - v) < 0.006; }); };
  for (double r : returns) EXPECT_FALSE(shown(r)) << r;
  EXPECT_FALSE(shown(group_return)) << group_return;
  EXPECT_FALSE(shown(group_acres)) << group_acres;

  // The budget's lines: the sample's, and group 2's diversions besides.
  BudgetOptions o;
  o.workdir = t.at("work");
  const BudgetResult with = arraytool::budget(o);
  EXPECT_EQ(with.status(), 0) << with.verdict();
  o.workdir = runs.at("sw");
  const BudgetResult sample = arraytool::budget(o);
  const struct {
    int quantity;
    double group;
    const char* total;
  } lines[] = {{1, group_return, " af sumretout"}, {2, group_acres, " ac sumacreageout"}};
  for (const auto& c : lines) {
    auto line_of = [&](const BudgetResult& r) {
      for (const auto& l : r.quantities[std::size_t(c.quantity)].lost)
        if (l.reason.starts_with("group without authorized acres")) return l;
      return arraytool::LostLine{};
    };
    const arraytool::LostLine now = line_of(with), before = line_of(sample);
    EXPECT_EQ(now.reported, arraytool::Reported::WithoutVolume) << c.total;
    EXPECT_EQ(now.records - before.records, long(returns.size())) << c.total;
    EXPECT_NEAR(now.volume - before.volume, c.group, 0.01) << c.total;
    EXPECT_NEAR(now.volume, total_before(c.total), 0.006) << c.total;
  }
}

// rgen warns of an area at a point outside the domain, and says nothing of
// one whose acreage grid is all zeros: the two are lines of their own.
TEST(BudgetLabels, RgenWarnsOfThePointOutsideButNotOfTheZeroArea) {
  const auto& runs = toolstest::runs();
  testsupport::ScratchTree t("budget-rgen-zero");
  std::filesystem::copy(runs.at("rgen"), t.at("rgen"), std::filesystem::copy_options::recursive);
  std::string zero = "# acreage of MESA_04, none\n";
  for (int row = 0; row < 165; ++row) {
    for (int col = 0; col < 326; ++col) zero += "0 ";
    zero += "\n";
  }
  t.write("rgen/areas/mesa_04.acr", zero);
  const auto run = t.run(RGEN, {"rgen.par"}, "rgen");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string console = run.out + run.err;
  EXPECT_NE(console.find("AREA outside domain"), std::string::npos) << console;
  EXPECT_EQ(console.find("MESA_04"), std::string::npos) << console;
  const auto res = t.run(ARRAYTOOL, {"budget", "--csv", "--rgen", "rgen.par"}, "rgen");
  ASSERT_EQ(res.status, 0) << res.err;
  std::map<std::string, std::string> told;
  for (const auto& r : csv_rows(res.out))
    if (r.at("quantity") == "recharge" && r.at("stage") == "lost") told[r.at("line")] = r.at("reported");
  EXPECT_EQ(told["area at a point outside the domain"], "without volume");
  const std::string silent = "area whose acres add to 0 (an all-zero acreage grid, or a point of 0 acres)";
  ASSERT_TRUE(told.count(silent)) << res.out;
  EXPECT_EQ(told[silent], "not reported");
}

}  // namespace

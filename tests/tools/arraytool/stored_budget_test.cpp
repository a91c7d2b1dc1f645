// The budget a runyears job keeps of its year: stored and read back exactly,
// a damaged store never taken, and a page of the year that takes it only
// where it is proven the budget a replay would make now, and is then the
// same page as the replay's.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <thread>

#include "budget/budget.h"
#include "budget/budget_store.h"
#include "grid/grid.h"
#include "runs.h"
#include "runs/programs.h"
#include "runs/record.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;
using arraytool::BudgetOptions;
using arraytool::BudgetResult;
using arraytool::StoredBudget;

// The budgets of the sample runs: both allocator editions (an m&i cell
// written as asterisks), flumerv3, zones of a file, and rgen's years.
std::vector<std::pair<std::string, BudgetResult>> sample_budgets() {
  const Runs& r = runs();
  std::vector<std::pair<std::string, BudgetOptions>> asked(5);
  asked[0].first = "wellfluxv12";
  asked[0].second.workdir = r.at("v12");
  asked[0].second.factor = "0.7187758";
  asked[1] = {"wellfluxv11", asked[0].second};
  asked[1].second.workdir = r.at("v11");
  asked[2].first = "flumerv3";
  asked[2].second.workdir = r.at("sw");
  asked[3] = {"wellfluxv12 by zone", asked[0].second};
  asked[3].second.zones = r.at("data0/cty.flg");
  asked[4].first = "rgen by zone";
  asked[4].second.rgen_parfile = r.at("rgen/rgen.par");
  asked[4].second.zones = r.at("data0/cty.flg");
  std::vector<std::pair<std::string, BudgetResult>> made;
  for (const auto& [what, o] : asked) made.push_back({what, arraytool::budget(o)});
  return made;
}

StoredBudget with_key(BudgetResult result) {
  StoredBudget s;
  s.key.code = arraytool::budget_code_id();
  s.key.program = result.program;
  s.key.year = result.year;
  s.key.factor = "0.7187758 ";
  s.key.inputs = {{"data/ks/40coords.dat", 2049, 0xfffffffffffffff7u, 21772800, 1799125423241725419, -5}};
  s.key.outputs = {{"ks/2010.07.pmp", 376530, 0xadee9cb6, std::nullopt}};
  s.result = std::move(result);
  return s;
}

// Bit for bit, NaN too.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(StoredBudget, EveryFieldReadsBackExactly) {
  std::vector<std::pair<std::string, BudgetResult>> cases = sample_budgets();
  // Values and words the sample runs do not give: every kind of double,
  // texts with blanks, line ends, backslashes, quotes and bytes above 127.
  BudgetResult odd = cases[0].second;
  odd.folder = "a folder\\with 'odd'\tnames\n\x01\x7f\xc3\xa9";
  odd.reconciliation = {true, false, 20, "ks/2010.05.pmp", 17, 3, 4, "line 17 reads \"  1.5\" where  2.5 \\"};
  odd.quantities[0].percent = std::numeric_limits<double>::quiet_NaN();
  odd.quantities[0].bound = -std::numeric_limits<double>::infinity();
  odd.quantities[0].discrepancy = -0.0;
  odd.quantities[1].in = std::numeric_limits<double>::denorm_min();
  odd.quantities[1].in_before_factor = std::numeric_limits<double>::max();
  odd.quantities[0].lost.at(0).by_node.at(5) = -0.0;
  odd.quantities[0].lost.at(0).by_node.at(grid::nnode) = 1e-300;
  odd.zone_word.clear();
  cases.push_back({"odd values", odd});

  for (auto& [what, result] : cases) {
    SCOPED_TRACE(what);
    const std::string text = arraytool::stored_budget_text(with_key(result));
    std::string why;
    std::optional<StoredBudget> back = arraytool::parse_stored_budget(text, why);
    ASSERT_TRUE(back) << why;
    EXPECT_TRUE(back->key == with_key(result).key);
    EXPECT_EQ(arraytool::stored_budget_text(*back), text);
    if (what == "odd values") {
      EXPECT_TRUE(std::isnan(back->result.quantities[0].percent));
      EXPECT_TRUE(same_bits(back->result.quantities[0].discrepancy, -0.0));
      EXPECT_TRUE(same_bits(back->result.quantities[0].lost[0].by_node[5], -0.0));
      EXPECT_EQ(back->result.folder, odd.folder);
      back->result.quantities[0].percent = result.quantities[0].percent = 0;  // NaN is equal to nothing
    }
    EXPECT_TRUE(back->result == result);
  }
}

// The text with its last line made anew over what comes before it, as a
// store damaged on purpose would be.
std::string resealed(std::string body) {
  body.resize(body.size() - 13);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  char end[32];
  std::snprintf(end, sizeof end, "end %08lx\n", crc);
  return body + end;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(StoredBudget, ADamagedStoreIsNeverTaken) {
  const std::string good = arraytool::stored_budget_text(with_key(sample_budgets()[3].second));
  std::vector<std::pair<std::string, std::string>> damaged{
      {"empty", ""},
      {"another version", replaced(good, "budget 1\n", "budget 2\n")},
      {"no last line", good.substr(0, good.size() - 13)},
      {"a count too large", resealed(replaced(good, "\nquantities 4", "\nquantities 99999999999"))},
      {"a count past the end", resealed(replaced(good, "\nrows ", "\nrows 9"))},
      {"a line by node of another grid", resealed(replaced(good, "\nnodes 53791", "\nnodes 53790"))},
      {"a node outside the grid", resealed(replaced(good, "\nset 1 ", "\nset 1 99999"))},
      {"a real that is none", resealed(replaced(good, " 0x", " 0y"))},
      {"a cut escape", resealed(replaced(good, "\\x20", "\\x2"))},
      {"a reason of no kind", resealed(replaced(good, "\nreason 'well\\x20off\\x20the\\x20grid 0", "\nreason 'x 7"))},
      {"more than a budget", resealed(good.substr(0, good.size() - 13) + "row 1 'x\n" + good.substr(good.size() - 13))},
  };
  // Cut short anywhere, and any byte changed.
  for (std::size_t at = 0; at < good.size(); at += 997) {
    damaged.push_back({"cut at " + std::to_string(at), good.substr(0, at)});
    std::string changed = good;
    changed[at] = char(changed[at] ^ 0x21);
    damaged.push_back({"byte " + std::to_string(at) + " changed", changed});
  }
  for (const auto& [what, text] : damaged) {
    std::string why;
    EXPECT_FALSE(arraytool::parse_stored_budget(text, why)) << what;
    EXPECT_FALSE(why.empty()) << what;
  }
}

// --- the pages of a runyears tree ------------------------------------------

// A sample tree in which runyears ran 2010 (wellfluxv12 and flumerv3).
struct RanTree {
  testsupport::ScratchTree tree{"stored-budget"};
  std::string v12() const { return tree.at("work-wellfluxv12"); }
  std::string store() const { return "work-wellfluxv12/" + runyears::stored_budget_file("2010"); }
};

// Trees laid out together, then run once their inputs are old enough for
// their stamps to be taken.
std::vector<std::unique_ptr<RanTree>> ran_trees(int n) {
  std::vector<std::unique_ptr<RanTree>> trees;
  for (int k = 0; k < n; ++k) {
    trees.push_back(std::make_unique<RanTree>());
    const auto g = trees.back()->tree.run(GENERATE_SAMPLE, {trees.back()->tree.root().string(), "sample"});
    EXPECT_EQ(g.status, 0) << g.err;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(arraytool::stamp_age_ns) + std::chrono::milliseconds(100));
  for (const auto& t : trees) {
    const auto r = t->tree.run(RUNYEARS, {"--years", "2010", "--gw", "wellfluxv12", "--sw", "--factor", "0.7187758",
                                          "--tree", t->tree.root().string(), "--jobs", "2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(t->tree.exists(t->store()));
    EXPECT_TRUE(t->tree.exists("work-flumerv3/" + runyears::stored_budget_file("2010")));
  }
  return trees;
}

// A page but for its footer (the time it was written).
std::string without_footer(const std::string& page) {
  return std::regex_replace(page, std::regex("Written by arraytool report on [^<]*"), "");
}

// The page of the year in a working folder, but for its footer.
std::string year_page(const RanTree& t, const std::string& folder, std::vector<std::string> options) {
  const std::string out = t.tree.at("pages/" + folder + ".html");
  std::vector<std::string> args{"report", t.tree.at(folder), "--year", "2010", "--out", out};
  args.insert(args.end(), options.begin(), options.end());
  const auto r = t.tree.run(ARRAYTOOL, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return without_footer(t.tree.read("pages/" + folder + ".html"));
}

// Where two pages first differ, for the message of a test that finds them
// different ("" when they are the same).
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const auto at = std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const std::size_t from = at < 200 ? 0 : at - 200;
  return "at byte " + std::to_string(at) + ":\n" + a.substr(from, 400) + "\n  against\n" + b.substr(from, 400);
}

// The same page made by the replay: with the store put aside for it.
std::string replayed_page(const RanTree& t, const std::string& folder, const std::vector<std::string>& options) {
  const std::string store = folder + "/" + runyears::stored_budget_file("2010");
  const bool there = t.tree.exists(store);
  if (there) fs::rename(t.tree.at(store), t.tree.at(store + ".aside"));
  const std::string page = year_page(t, folder, options);
  if (there) fs::rename(t.tree.at(store + ".aside"), t.tree.at(store));
  return page;
}

// The period's page and its year pages, but for their footers.
std::vector<std::string> period_pages(const RanTree& t) {
  t.tree.remove("period");
  const auto r = t.tree.run(ARRAYTOOL, {"report", "--period", t.tree.root().string(), "--out", t.tree.at("period/p.html")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> pages;
  for (const std::string& name : t.tree.list("period"))
    pages.push_back(name + "\n" + without_footer(t.tree.read("period/" + name)));
  EXPECT_EQ(pages.size(), 3u);
  return pages;
}

BudgetOptions page_options(const RanTree& t, const std::string& folder, const std::string& program) {
  BudgetOptions o;
  o.workdir = t.tree.at(folder);
  o.program = program;
  o.year = "2010";
  return o;
}

// A file's byte at `at` changed to another digit, its size kept.
void edit_digit(const RanTree& t, const std::string& rel, const std::string& after) {
  std::string text = t.tree.read(rel);
  std::size_t at = text.find(after);
  ASSERT_NE(at, std::string::npos);
  at = text.find_first_of("123456789", at + after.size());
  ASSERT_NE(at, std::string::npos);
  text[at] = text[at] == '9' ? '8' : char(text[at] + 1);
  t.tree.write(rel, text);
}

TEST(StoredBudget, AYearsPageTakesTheJobsBudgetOnlyWhereItIsTheReplays) {
  const std::vector<std::unique_ptr<RanTree>> trees = ran_trees(3);
  const RanTree& t = *trees[0];
  const std::string stored_text = t.tree.read(t.store());
  const std::string flumer_text = t.tree.read("work-flumerv3/" + runyears::stored_budget_file("2010"));

  // As the run left it: the store is the replay's budget, field by field, and
  // the pages of both programs and of the period are the replay's pages.
  for (const auto& [folder, program] : {std::pair<std::string, std::string>{"work-wellfluxv12", "wellfluxv12"},
                                        {"work-flumerv3", "flumerv3"}}) {
    std::string why;
    const std::optional<BudgetResult> stored = arraytool::stored_budget(page_options(t, folder, program), why);
    ASSERT_TRUE(stored) << folder << ": " << why;
    EXPECT_TRUE(*stored == arraytool::budget(page_options(t, folder, program))) << folder;
    EXPECT_EQ(first_difference(year_page(t, folder, {}), replayed_page(t, folder, {})), "") << folder;
  }
  // The job's factor given on the command line is the job's factor.
  BudgetOptions same_factor = page_options(t, "work-wellfluxv12", "wellfluxv12");
  same_factor.factor = "0.7187758";
  std::string why;
  EXPECT_TRUE(arraytool::stored_budget(same_factor, why)) << why;
  const std::vector<std::string> period = period_pages(t);
  const std::vector<std::string> period_replayed = [&] {
    for (const char* f : {"work-wellfluxv12/", "work-flumerv3/"}) t.tree.remove(f + runyears::stored_budget_file("2010"));
    const std::vector<std::string> replayed = period_pages(t);
    t.tree.write(t.store(), stored_text);
    t.tree.write("work-flumerv3/" + runyears::stored_budget_file("2010"), flumer_text);
    return replayed;
  }();
  ASSERT_EQ(period.size(), period_replayed.size());
  for (std::size_t k = 0; k < period.size(); ++k) EXPECT_EQ(first_difference(period[k], period_replayed[k]), "");

  // Whatever differs from the job's, the page replays, and shows what the
  // replay shows.
  struct Case {
    const char* what;
    std::function<void()> change, undo;
    std::vector<std::string> options;
    const char* why;
  };
  const std::string zones = t.tree.at("data0/cty.flg");
  const auto set_store = [&](const std::string& text) { return [&t, text] { t.tree.write(t.store(), text); }; };
  const auto restore = set_store(stored_text);
  std::string other_code = stored_text;
  other_code.replace(other_code.find(arraytool::budget_code_id()), 4, "0000");
  runyears::YearRecord not_checked = *runyears::read_record(t.tree.at("work-wellfluxv12/log/2010.status"));
  not_checked.checked = false;
  const std::string record = t.tree.read("work-wellfluxv12/log/2010.status");
  const std::vector<Case> cases{
      {"zones asked for", [] {}, [] {}, {"--zones", zones}, "asked for another budget"},
      {"another factor", [] {}, [] {}, {"--factor", "0.7"}, "factor"},
      {"a damaged store", set_store(replaced(stored_text, "'pumping", "'pumpinh")), restore, {}, "damaged"},
      {"a store cut short", set_store(stored_text.substr(0, stored_text.size() / 2)), restore, {}, "cut short"},
      {"no store", [&t] { t.tree.remove(t.store()); }, restore, {}, "cannot"},
      {"a store of another build", set_store(resealed(other_code)), restore, {}, "another build"},
      {"the other program's run of the year put beside",
       [&t] { t.tree.write("work-wellfluxv12/ks/flumer_check2010.out", t.tree.read("work-flumerv3/ks/flumer_check2010.out")); },
       [&t] { t.tree.remove("work-wellfluxv12/ks/flumer_check2010.out"); }, {}, "another program's run"},
      {"a record not ok", [&] { t.tree.write("work-wellfluxv12/log/2010.status", runyears::record_text(not_checked)); },
       [&] { t.tree.write("work-wellfluxv12/log/2010.status", record); }, {}, "not ok"},
      {"an input edited, its size kept", [&] { edit_digit(*trees[1], "data/ks/gw/wellflux2010.txt", "\n"); }, [] {}, {},
       "wellflux2010.txt changed"},
      {"an output edited, its size kept", [&] { edit_digit(*trees[2], "work-wellfluxv12/ks/2010.07.pmp", "\n"); }, [] {},
       {}, "an output changed: ks/2010.07.pmp was edited"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    const RanTree& in = k == cases.size() - 2 ? *trees[1] : k == cases.size() - 1 ? *trees[2] : t;
    c.change();
    BudgetOptions o = page_options(in, "work-wellfluxv12", "wellfluxv12");
    for (std::size_t i = 0; i + 1 < c.options.size(); i += 2)
      (c.options[i] == "--zones" ? o.zones : o.factor) = c.options[i + 1];
    why.clear();
    EXPECT_FALSE(arraytool::stored_budget(o, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    const std::string page = year_page(in, "work-wellfluxv12", c.options);
    EXPECT_EQ(first_difference(page, replayed_page(in, "work-wellfluxv12", c.options)), "");
    if (std::string(c.what).find("edited") != std::string::npos) {
      EXPECT_NE(page.find("The run's files are NOT those its inputs give"), std::string::npos);
    }
    c.undo();
  }
  EXPECT_TRUE(arraytool::stored_budget(page_options(t, "work-wellfluxv12", "wellfluxv12"), why)) << why;
}

}  // namespace
}  // namespace toolstest

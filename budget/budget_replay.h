// The steps of a budget: finding the run in its folder, replaying it with a
// ledger into memory, turning the ledger into tables, and holding the
// replayed files against the run's.
#pragma once
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "budget/budget.h"
#include "grid/grid.h"
#include "grid/ledger.h"
#include "records/folders.h"

namespace arraytool {

// The program and year of a working folder's run, from its ks/ files.
struct FoundRun {
  std::string program;  // wellfluxv12, wellfluxv11, wellfluxv10, flumerv3
  std::string year;
};
// The year as the programs take it: its first 4 characters, blank-padded.
std::string records_year(const std::string& year);

FoundRun find_run(const std::string& workdir, const std::string& program, const std::string& year);

// The Almena factor text of an allocator run, from its console log.
std::string factor_from_log(const std::string& workdir, const std::string& year);

// A program's description of its ledger.
struct LedgerTerms {
  std::span<const grid::LineInfo> lines;
  int quantities;
  const char* (*quantity_name)(int);
  const char* (*quantity_unit)(int);
};

// The entries of each line of a ledger in node order (Ledger::by_node),
// sorted once for all the tables below.
using LinesByNode = std::vector<std::vector<grid::Ledger::AtNode>>;
LinesByNode lines_by_node(const grid::Ledger& ledger, const LedgerTerms& terms);

// The tables of a ledger (`at`: its lines by node): one per quantity.
std::vector<QuantityBudget> quantity_budgets(const grid::Ledger& ledger, const LedgerTerms& terms,
                                             const LinesByNode& at);

// The on-grid and lost volumes of a ledger's lines (by node) by zone of their
// cells (zone -1: off the grid), one column per quantity; `zone_word` names
// the zones.
std::vector<ZoneRow> zone_rows(const LinesByNode& at, const LedgerTerms& terms, const grid::IntArray& zone,
                               const std::string& zone_word);

// The first stage's lines of `quantities` (made by quantity_budgets from the
// same ledger) by the zone of their cells.
void split_by_zone(std::vector<QuantityBudget>& quantities, const grid::Ledger& ledger, const LedgerTerms& terms,
                   const LinesByNode& at, const grid::IntArray& zone);

// The check file of the year's other program in the working folder (the
// surface-water program's beside an allocator's run, and the other way
// round): where it is, the folder holds that program's run too, whose
// exceptions listing is the same file.
std::string other_check_file(const std::string& workdir, const std::string& program, const std::string& year);

// Compares every file the replay wrote (`replayed`: name and content) with the
// file of the same name in the folder `theirs`, shown in messages as `shown` +
// name; `skip` names files not to compare.
Reconciliation reconcile(const std::map<std::string, records::MemoryFolder::Pieces>& replayed, const std::string& theirs,
                         const std::string& shown, const std::vector<std::string>& skip);

}  // namespace arraytool

// The budget of a finished run: of the volumes and acres in the year's input
// records, how much the run put on the model's cells, how much it lost and
// why, by zone, and whether the files in the run folder are those its inputs
// give. The run is replayed with the suite's own passes, which report every
// record they place or drop to a ledger (grid/ledger.h).
//
// budget() is a plain function over a plain options struct, so that other
// tools can call it; arraytool's budget command is its command-line driver.
#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>


namespace arraytool {

struct BudgetOptions {
  // Working folder of an allocator run (any edition) or of a flumerv3 run:
  // the folder that holds ks/ and sits beside ../static, ../data0, ../data.
  std::string workdir = ".";
  // An rgen run instead: its parameter file ("" for a working folder).
  std::string rgen_parfile;
  // "" to find them from the run's files; else wellfluxv12, wellfluxv11,
  // wellfluxv10 or flumerv3, and the year as given to the program.
  std::string program;
  std::string year;
  // The allocators' Almena factor as given on the command line; "" to take it
  // from the run's console log (console.log or log/<year>.log in the folder).
  std::string factor;
  // Zone file in the layout of the county file; "" for the counties of
  // ../data0/cty.flg (allocators, flumerv3); rgen runs have no zones by default.
  std::string zones;
  // Hold the replayed cells against the files of the run.
  bool reconcile = true;
};

// Whether the program says anything of a lost volume.
enum class Reported {
  WithVolume,     // a line in a listing or on the console shows the volume
  WithoutVolume,  // a line names the record, but not this volume
  NotReported,    // nothing anywhere: only the budget shows it
};

// The part of a line in one zone (ZoneRow::zone; -1 off the grid).
struct ZonePart {
  int zone = 0;
  double volume = 0;
  long records = 0;
  bool operator==(const ZonePart&) const = default;
};

// A part of the on-grid volume, named by the way the program put it there
// ("placed at wells", "spread over tracts", "put back at wells").
struct OnGridLine {
  std::string route;
  double volume = 0;
  long records = 0;
  std::vector<ZonePart> by_zone;  // empty without zones
  bool operator==(const OnGridLine&) const = default;
};

// A volume that reached no cell, for one reason.
struct LostLine {
  std::string reason;  // in the modeller's words ("well off the grid")
  Reported reported = Reported::WithVolume;
  double volume = 0;
  long records = 0;
  std::vector<double> by_node;  // the volume by node (index 0: off the grid); empty when none
  std::vector<ZonePart> by_zone;
  bool operator==(const LostLine&) const = default;
};

// A line of the second stage, from the cell totals to the files as written:
// the volume written, or a part of the on-grid volume that the files do not
// hold as such (negative where they hold more: monthly factors adding to more
// than 1). Records count cells (cell-months in monthly arrays).
struct StageLine {
  std::string name;
  double volume = 0;
  long records = 0;
  std::string detail;  // counties, months: in a few words
  std::vector<ZonePart> by_zone;
  bool operator==(const StageLine&) const = default;
};

// What the arrays the model reads hold of a quantity's cell totals.
struct WrittenStage {
  std::string files;    // which files, in a few words ("ks/2010.MM.pmp, May to October")
  std::string trouble;  // why the files could not be read ("" when they were)
  double on_grid = 0;   // the cell totals of the first stage
  StageLine written;    // what the files hold, as the model reads them
  std::vector<StageLine> not_written;  // only causes that occurred
  // on grid - written - not written: beyond the 4-byte rounding of the cell
  // totals, cells that hold what no cause explains.
  double discrepancy = 0, bound = 0;
  long unexplained_cells = 0;
  bool closes = true;
  // Cells and months the model cannot read (asterisks), and their volume.
  long unreadable_cells = 0;
  double unreadable_volume = 0;
  bool operator==(const WrittenStage&) const = default;
};

// A figure that the program prints itself (4-byte), shown beside the budget's.
struct ProgramFigure {
  std::string label;  // where it is printed, under which name
  double value = 0;
  double budget_value = 0;  // the budget's figure it answers to
  bool operator==(const ProgramFigure&) const = default;
};

struct QuantityBudget {
  std::string quantity;  // "pumping", "return flow", "irrigated acres", ...
  std::string unit;      // "af" or "ac"
  double in = 0;         // total of the year's records as read (acres after the Almena factor)
  long in_records = 0;
  std::optional<double> in_before_factor;  // acres: before the Almena factor
  std::vector<OnGridLine> on_grid;
  std::vector<LostLine> lost;  // only reasons that occurred
  double on_grid_total = 0, lost_total = 0;
  // in - on grid - lost (8-byte), in the unit and in percent of the mean of
  // in and out, as a flow model's budget shows it.
  double discrepancy = 0, percent = 0;
  // The largest discrepancy that 4-byte rounding of the passes allows.
  double bound = 0;
  bool closes = true;
  std::vector<ProgramFigure> program_figures;
  std::string year;  // rgen: the year of this table; "" where the run is of one year
  std::optional<WrittenStage> written;  // none for a quantity that no array holds
  bool operator==(const QuantityBudget&) const = default;
};

// On the grid and lost, per zone, one entry per column of the zone tables
// (BudgetResult::zone_columns). Zone -1 is "outside the grid". The second
// stage too: written and not written, of the columns that have one
// (BudgetResult::zone_written; 0 in the others).
struct ZoneRow {
  int zone = 0;
  std::string name;  // "county 12", "outside the grid"
  std::vector<double> on_grid, lost;
  std::vector<double> written, not_written;
  bool operator==(const ZoneRow&) const = default;
};

struct Reconciliation {
  bool done = false;     // false when not asked for
  bool matches = true;
  int files_compared = 0;
  // The first file that differs from the replay (relative to the run folder,
  // "ks/2010.05.pmp"), its first differing line, and the cell there when the
  // file is an array or plot file (0, 0 otherwise).
  std::string file;
  long line = 0;
  int jloc = 0, iloc = 0;
  std::string detail;  // what differs, in a few words
  bool operator==(const Reconciliation&) const = default;
};

struct BudgetResult {
  std::string program;  // wellfluxv12, wellfluxv11, wellfluxv10, flumerv3, rgen
  std::string year;     // "" for rgen (its years are in the parameter file)
  std::string folder;   // the working folder or the parameter file
  std::string rgen_outdir;  // rgen: the folder of its arrays
  std::vector<QuantityBudget> quantities;
  std::string zone_source;  // the zone file, "" without zones
  std::string zone_word;    // "county" or "zone"
  std::vector<ZoneRow> zones;
  // The columns of the zone tables: a quantity's name and unit; rgen's
  // years share them (quantity k of quantities is column k % columns).
  std::vector<std::pair<std::string, std::string>> zone_columns;
  // Whether a column's second stage was made (for every year of it), and
  // so is in the rows' written and not_written.
  std::vector<bool> zone_written;
  Reconciliation reconciliation;

  bool operator==(const BudgetResult&) const = default;
  // Both stages of every quantity close.
  bool closes() const;
  // 0: the budget closes and the files match the inputs; 1: it does not, or
  // they do not.
  int status() const;
  // The verdict in one line, which agrees with status(): "the budget closes",
  // or what does not.
  std::string verdict() const;
};

// The name of a zone in the tables ("county 12"; -1: off the grid, or, for
// an on-grid line, on no cell).
std::string zone_name(const BudgetResult& result, int zone, bool on_grid = false);

// Trouble: the run cannot be found or replayed (a missing input, an unknown
// program or year). The message says what and where.
struct BudgetError : std::runtime_error {
  explicit BudgetError(const std::string& message) : std::runtime_error(message) {}
};

// Replays the run and accounts for it. Throws BudgetError on trouble. The
// replay reads the run's inputs from its folders as given (the process stays
// where it is) and keeps what it writes in memory, with no scratch files:
// replays of several runs may go on in several threads at once.
BudgetResult budget(const BudgetOptions& options);

// The two halves of budget(), for a caller that replays a run while the run
// itself is still going on: replay_run() needs the program (an allocator
// edition or flumerv3), the year and an allocator's factor, and reads only
// the run's inputs; held_against_run() then holds what the replay wrote
// against the files the run wrote, and gives the budget.
struct ReplayedRun;
struct ReplayedRunDelete {
  void operator()(ReplayedRun* run) const;
};
using ReplayedRunPtr = std::unique_ptr<ReplayedRun, ReplayedRunDelete>;
ReplayedRunPtr replay_run(const BudgetOptions& options);
BudgetResult held_against_run(ReplayedRunPtr run);

// The budget as tables for reading, ending with the verdict, and as one tidy
// CSV table: one row per line of the budget (split by zone when the run has
// zones), with the columns of budget_csv_header(); for every program, year and
// quantity the `in` volume is the `on-grid` plus the `lost` volume and the
// `on-grid` volume the `written` plus the `not-written` volume, up to the
// discrepancy. The verdict and the file check are not rows of it.
void write_budget_text(const BudgetResult& result, std::ostream& out);
void write_budget_csv(const BudgetResult& result, std::ostream& out, bool header = true);
// The header line of the CSV, with its line end.
std::string budget_csv_header();
// The check of the run's files in one line ("" when not made).
std::string file_check(const BudgetResult& result);

}  // namespace arraytool

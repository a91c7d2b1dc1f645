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

// A part of the on-grid volume, named by the way the program put it there
// ("placed at wells", "spread over tracts", "put back at wells").
struct OnGridLine {
  std::string route;
  double volume = 0;
  long records = 0;
};

// A volume that reached no cell, for one reason.
struct LostLine {
  std::string reason;  // in the modeller's words ("well off the grid")
  Reported reported = Reported::WithVolume;
  double volume = 0;
  long records = 0;
};

// A figure that the program prints itself (4-byte), shown beside the budget's.
struct ProgramFigure {
  std::string label;  // where it is printed, under which name
  double value = 0;
  double budget_value = 0;  // the budget's figure it answers to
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
};

// On the grid and lost, per zone, one entry per quantity (in the order of
// BudgetResult::quantities). Zone -1 is "outside the grid".
struct ZoneRow {
  int zone = 0;
  std::string name;  // "county 12", "outside the grid"
  std::vector<double> on_grid, lost;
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
};

struct BudgetResult {
  std::string program;  // wellfluxv12, wellfluxv11, wellfluxv10, flumerv3, rgen
  std::string year;     // "" for rgen (its years are in the parameter file)
  std::string folder;   // the working folder or the parameter file
  std::string rgen_outdir;  // rgen: the folder of its arrays
  std::vector<QuantityBudget> quantities;
  std::string zone_source;  // the zone file, "" without zones
  std::vector<ZoneRow> zones;
  Reconciliation reconciliation;

  bool closes() const;
  // 0: the budget closes and the files match the inputs; 1: it does not, or
  // they do not.
  int status() const;
};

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

// The budget as tables for reading, and as CSV (one header line, then one line
// per figure: table,quantity,line,reported,volume,records).
void write_budget_text(const BudgetResult& result, std::ostream& out);
void write_budget_csv(const BudgetResult& result, std::ostream& out, bool header = true);
// The header line of the CSV, with its line end.
std::string budget_csv_header();

}  // namespace arraytool

// An ensemble of periods: the same period run once for each realization of a
// table, each realization with its own Almena factor and its own versions of
// some input files. A realization works in TREE/realizations/NAME/, a tree of
// its own laid over the base tree: its static/, data0/ and data/ are links to
// the base tree's, except along the paths of the files it replaces, which are
// copies of its own. The results of every realization are gathered into
// TREE/ensemble/years.csv (a row per realization, program and year) and
// TREE/ensemble/observations.csv (a row per realization).
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "buildfile.h"
#include "runs/ensemble_table.h"

namespace runyears {

// A mistake in the ensemble table or a realization that cannot be laid out;
// the text says where.
struct EnsembleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Realization {
  std::string name;
  std::string factor;  // "" when the table gives none: the period's factor
  // Path in the tree ("data/ks/sw/flumer.par") -> the file that replaces it.
  std::map<std::string, std::filesystem::path> files;
};

// The table: a header line, then one realization a line. The first column
// names the realization; a column named "factor" gives its Almena factor; any
// other column is headed by the path of an input in the tree and gives the
// file that replaces it (relative to the table's folder; empty: the base
// tree's). Blank lines and lines starting with '#' are skipped.
std::vector<Realization> read_ensemble(const std::string& path);

using runs::valid_realization_name;

// The jobs of every realization: each job of the period once per realization,
// with the realization's factor where it gives one.
std::vector<Job> ensemble_jobs(const std::vector<Realization>& ens, const std::vector<Job>& period);

// Lays out (or brings up to date) every realization's tree below the tree.
// A realization whose replaced files changed since its last layout loses the
// records and outputs of the years that read them, so that they run again;
// said on the console. Throws EnsembleError.
void lay_out(const std::filesystem::path& tree, const std::vector<Realization>& ens, const std::vector<Job>& jobs,
             std::FILE* console);

// The tables of TREE/ensemble/ from the records the jobs left. `behind`: the
// jobs (by job_name) that the engine would still run, whose records, if any,
// are not of the current inputs. `failed`: the jobs (by job_name) that failed
// without a record of their own, with their causes. Returns false with a
// message on stderr when a table cannot be written.
bool write_ensemble_tables(const std::filesystem::path& tree, const std::vector<Realization>& ens,
                           const std::vector<Job>& jobs, const std::optional<std::set<std::string>>& behind,
                           const std::map<std::string, std::string>& failed = {});

inline constexpr const char* realizations_dir = "realizations";
inline constexpr const char* ensemble_dir = "ensemble";
// The build file of an ensemble run through ninja, and the engine's folder.
inline constexpr const char* ensemble_build_file = "runyears/ensemble.ninja";
inline constexpr const char* ensemble_state_dir = "runyears/ensemble";

// How a realization's years ended: counts and the failed years' notes.
struct RealizationOutcome {
  std::string name;
  int jobs = 0, ran = 0, unchanged = 0, failed = 0, not_run = 0;
  std::string notes;  // from the table of its years
  std::string cause;  // why its task failed (cluster engine), "" when it did not
};

// The closing table of an ensemble: a line per realization, the notes of
// those with failed years, and the closing line. Returns the exit status: 0
// when every year of every realization succeeded, else 1.
int print_ensemble_outcome(const std::vector<RealizationOutcome>& outcome, const std::filesystem::path& tree,
                           std::FILE* console);

}  // namespace runyears

namespace runyears {

// An ensemble as the command line gives it.
struct EnsembleCommand {
  std::filesystem::path tree;
  std::vector<Realization> ens;
  std::vector<Job> period;  // the jobs of one period, without a realization
  std::string self, ninja;
  std::string engine = "ninja";  // or "slurm"
  int jobs = 1;                   // program-years at a time (ninja)
  bool jobs_given = false;        // --jobs given: also the program-years at a time of a task (slurm)
  bool write_only = false;
};

// Lays out the realizations, runs them through the engine and writes the
// ensemble's tables; returns the exit status (0 all years succeeded, 1 not).
// `settle` holds the years' records against their outputs before the engine
// starts and after it has ended (forgetting the years whose outputs changed,
// checking those that ran). Ends by the signal that stopped it.
int run_ensemble(const EnsembleCommand& c, const std::function<void(const std::vector<Job>&, bool)>& settle);

// The aggregation job of the cluster engine:
//   runyears --aggregate NINJA TREE PROGRAMS YEARS REALIZATION...
// with PROGRAMS and YEARS comma-separated.
int run_aggregate(const std::vector<std::string>& args);

}  // namespace runyears

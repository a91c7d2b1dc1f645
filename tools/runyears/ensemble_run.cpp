// An ensemble run through one of the two engines, and the ensemble's tables
// and closing table from the records the realizations' years left.

#include <sstream>

#include "engine.h"
#include "ensemble.h"
#include "records/tool_files.h"
#include "runs/record.h"
#include "slurm.h"
#include "summary.h"

namespace fs = std::filesystem;

namespace runyears {

namespace {

// The years (by job_name) that the engine would still run: for the ninja
// engine from the ensemble's build file, for the cluster from each
// realization's own. Nothing when the engine cannot tell.
std::optional<std::set<std::string>> still_to_run(const fs::path& tree, const std::vector<Realization>& ens,
                                                  const std::string& ninja, bool one_graph) {
  // The single build file of the ninja engine covers every realization, so its job names need no
  // prefix added here.
  if (one_graph) return out_of_date_jobs(tree, ninja, ensemble_build_file);
  std::set<std::string> all;
  for (const Realization& r : ens) {
    const std::optional<std::set<std::string>> behind =
        out_of_date_jobs(tree / realizations_dir / r.name, ninja, build_file);
    // One realization that cannot be told makes the whole answer unknown; a partial set would pass
    // its years off as up to date.
    if (!behind) return std::nullopt;
    // A realization's own build file names its jobs without the realization, so the name is put in
    // front to match job_name: "flumerv3 2004" under "wet" becomes "wet flumerv3 2004".
    for (const std::string& j : *behind) all.insert(r.name + " " + j);
  }
  return all;
}

std::vector<RealizationOutcome> outcomes(const fs::path& tree, const std::vector<Realization>& ens,
                                         const std::vector<Job>& jobs, const RunFacts& facts,
                                         const std::map<std::string, std::string>& causes) {
  std::vector<RealizationOutcome> out;
  for (const Realization& r : ens) {
    std::vector<Job> own;
    for (const Job& j : jobs)
      if (j.realization == r.name) own.push_back(j);
    // The facts cover the whole ensemble and are passed unchanged for each realization; only the
    // job list narrows the summary to one.
    const Summary s = summarize(own, tree, facts);
    RealizationOutcome o{r.name, int(own.size()), s.ran, s.unchanged, s.failed, s.not_run, s.notes, ""};
    const auto c = causes.find(r.name);
    if (c != causes.end()) o.cause = c->second;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

int run_ensemble(const EnsembleCommand& c, const std::function<void(const std::vector<Job>&, bool)>& settle) {
  const std::vector<Job> jobs = ensemble_jobs(c.ens, c.period);
  std::FILE* console = stdout;
  // The layout comes before either engine and also when only the build files are to be written.
  // Its EnsembleError goes on to the caller.
  lay_out(c.tree, c.ens, jobs, console);
  RunFacts facts;
  facts.engine_ran = true;
  std::map<std::string, std::string> causes;
  bool aggregated = false;
  const bool one_graph = c.engine == "ninja";
  if (one_graph) {
    try {
      records::write_own_whole((c.tree / ensemble_build_file).string(),
                                     build_text(jobs, c.self, ensemble_state_dir));
    } catch (const records::ToolFileError& e) {
      throw EnsembleError(e.what());
    }
    if (c.write_only) {
      std::printf("runyears: wrote %s with %zu jobs\n", (c.tree / ensemble_build_file).c_str(), jobs.size());
      return 0;
    }
    // The first settling must come before the engine starts, so that a year whose outputs changed
    // has lost its record by then and is run again.
    settle(jobs, false);
    facts.started_ns = now_ns();
    const EngineRun engine = run_engine(c.tree, c.ninja, ensemble_build_file, c.jobs, console);
    // The second settling must come before still_to_run below, which would otherwise miss the
    // years forgotten here.
    settle(jobs, true);
    facts.signal = engine.signal;
    facts.failures = engine.failures;
  } else {
    // 0 stands for --jobs not given, since the default of 1 in c.jobs cannot be told from a 1 that
    // was asked for.
    SlurmPlan plan{c.tree, c.ens, c.period, c.self, c.ninja, c.jobs_given ? c.jobs : 0, c.write_only};
    const SlurmRun s = run_on_slurm(plan, console);
    if (c.write_only) return 0;
    facts.started_ns = s.started_ns;
    facts.signal = s.signal;
    causes = s.causes;
    // After a stop by signal the cluster's tables are not relied on, and they are written again
    // below.
    aggregated = s.aggregated && s.signal == 0;
  }
  facts.out_of_date = still_to_run(c.tree, c.ens, c.ninja, one_graph);
  // The aggregation job of the cluster has written the tables when every
  // task succeeded; otherwise they are written here, marking what failed.
  bool tables = true;
  // Only the ninja branch fills facts.failures; the cluster's causes go to the closing table
  // through outcomes instead.
  if (!aggregated) tables = write_ensemble_tables(c.tree, c.ens, jobs, facts.out_of_date, facts.failures);
  const int status = print_ensemble_outcome(outcomes(c.tree, c.ens, jobs, facts, causes), c.tree, console);
  // Flushed before the process may end by signal, which would lose buffered text. A console that
  // cannot be written gives 2, ahead of the signal and of the years' status.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 2;
  if (facts.signal != 0) end_by_signal(facts.signal);
  // Tables that could not be written give 2 even when every year succeeded.
  return tables ? status : 2;
}

int run_aggregate(const std::vector<std::string>& args) {
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: runyears --aggregate NINJA TREE PROGRAMS YEARS REALIZATION...\n");
    return 2;
  }
  auto split = [](const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
  };
  std::vector<Job> period;
  for (const std::string& name : split(args[2])) {
    const std::optional<Program> p = program_named(name);
    if (!p) {
      std::fprintf(stderr, "runyears: --aggregate: no program %s\n", name.c_str());
      return 2;
    }
    // Each program is paired with each year, programs outermost: 2 programs and 3 years make 6
    // jobs. The other fields stay blank, as these jobs only find records and are not run.
    for (const std::string& y : split(args[3])) period.push_back({*p, "", {y, ""}, ""});
  }
  std::vector<Realization> ens;
  for (std::size_t i = 4; i < args.size(); ++i) {
    // The name becomes a folder name below realizations/, so it is checked before any path is
    // built from it.
    if (!valid_realization_name(args[i])) {
      std::fprintf(stderr, "runyears: --aggregate: '%s' is no realization\n", args[i].c_str());
      return 2;
    }
    ens.push_back({args[i], "", {}});
  }
  const fs::path tree = args[1];
  const std::vector<Job> jobs = ensemble_jobs(ens, period);
  // The cluster keeps a build file per realization, hence false. The status tells only whether the
  // tables were written, so failed years still give 0.
  if (!write_ensemble_tables(tree, ens, jobs, still_to_run(tree, ens, args[0], false))) return 2;
  std::printf("runyears: wrote %s and %s\n", (tree / ensemble_dir / "years.csv").c_str(),
              (tree / ensemble_dir / "observations.csv").c_str());
  return 0;
}

}  // namespace runyears

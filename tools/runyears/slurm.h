// An ensemble through the batch scheduler Slurm: one array task per
// realization, each running the realization's period with runyears on its
// node, and an aggregation job that waits for the whole array (afterok) and
// gathers the ensemble's tables. runyears submits both with sbatch, follows
// them with squeue and the scheduler's job completion log, and cancels them
// with scancel when it is stopped.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ensemble.h"

namespace runyears {

// The scripts, the tasks' consoles and the job numbers of the last
// submission, below the tree.
inline constexpr const char* slurm_dir = "runyears/slurm";

struct SlurmRun {
  int64_t started_ns = 0;
  int signal = 0;           // the signal that stopped runyears, 0 when none
  bool aggregated = false;  // the aggregation job ran to its end
  // A realization whose task did not end well: why (its state, exit code
  // and the last line of its console).
  std::map<std::string, std::string> causes;
};

struct SlurmPlan {
  std::filesystem::path tree;
  std::vector<Realization> ens;
  std::vector<Job> period;  // the jobs of one period, without a realization
  std::string self, ninja;
  int jobs = 0;  // program-years at a time in a task; 0: the CPUs the node gives the task
  bool write_only = false;
};

// Writes every realization's period and build file and the batch scripts;
// unless write_only, submits them and follows them to their end. Throws
// std::runtime_error when the scheduler cannot be reached or refuses them.
SlurmRun run_on_slurm(const SlurmPlan& plan, std::FILE* console);

// The words of a shell command line, each quoted where it needs to be.
std::string shell_words(const std::vector<std::string>& words);

}  // namespace runyears

// The build file: one job for each program and year, whose inputs are the files
// that run reads and whose outputs are the files it writes, for the build engine
// to schedule, run in parallel and rerun only when something it depends on changed.
#pragma once
#include <string>
#include <vector>

#include "period.h"
#include "runs/programs.h"

namespace runyears {

struct Job {
  Program program;
  std::string binary;  // absolute path of the program
  PeriodYear year;
  // The realization of an ensemble the job belongs to, "" in a period's run:
  // its tree is then realizations/NAME/ below the tree (see ensemble.h).
  std::string realization;
};

// The folder below the tree in which the job's tree lies: "" for a period's
// run, "realizations/NAME/" for a realization of an ensemble.
std::string job_root(const Job& job);

// The folder below the tree that holds the build file and the engine's log.
inline constexpr const char* state_dir = "runyears";
inline constexpr const char* build_file = "runyears/build.ninja";
// The build file that --table writes to ask the engine, removed after.
inline constexpr const char* table_build_file = "runyears/table.ninja";
// Everything the engine printed in the last run, its lines about failed jobs included.
inline constexpr const char* engine_log = "runyears/engine.log";

// The text of the build file. Paths in it are relative to the tree, where the
// engine runs; self is the absolute path of runyears, which runs each job.
// builddir is where the engine keeps its log.
std::string build_text(const std::vector<Job>& jobs, const std::string& self, const std::string& builddir = state_dir);

// A path written as the build file's own syntax wants it ('$', ' ', ':').
std::string ninja_path(const std::string& path);
// A word quoted for the shell, then escaped for the build file.
std::string command_word(const std::string& word);

// The name by which the build file gives a job's program as its input: its
// path, or, when the path holds a '|' (which ends a path in the build file,
// with no escape), runyears/program-NAME, a link to it that runyears makes.
std::string program_input(const Job& job);

// The words of the command that runs one job (see job.h).
std::vector<std::string> job_command(const Job& job, const std::string& self);

}  // namespace runyears

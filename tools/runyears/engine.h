// The build engine at work: runyears starts ninja in the tree as a process
// group of its own, passes on to it the signals that stop runyears
// (interrupt, terminate, hang-up) and waits for it, so that nothing of a run
// outlives runyears; the engine also ends when runyears dies. And the engine
// asked, without running anything, which program-years are out of date.
#pragma once
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace runyears {

struct EngineRun {
  int status = 0;  // the engine's exit status (128 + the signal when a signal ended it)
  int signal = 0;  // the signal that stopped runyears while the engine ran; 0 when none
  // Years whose job could not leave its record, by "program year": why.
  std::map<std::string, std::string> failures;
};

// Runs `ninja -f build_file -j jobs -k 0` in the tree, its output through
// EngineOutput (engine_output.h) into `console` and the engine's log. Throws
// std::runtime_error when the engine cannot be started.
EngineRun run_engine(const std::filesystem::path& tree, const std::string& ninja, const std::string& build_file,
                     int jobs, std::FILE* console);

// The program-years ("wellfluxv12 2010") that the engine would run now by
// the build file: an input newer than the year's outputs, an output missing,
// or another command (another factor, another program). Nothing when the
// engine cannot tell.
std::optional<std::set<std::string>> out_of_date_jobs(const std::filesystem::path& tree, const std::string& ninja,
                                                      const std::string& build_file);

// "SIGTERM", "SIGINT", ...
std::string signal_name(int sig);

// Ends runyears as the signal ends a process.
[[noreturn]] void end_by_signal(int sig);

}  // namespace runyears

// Stopping a run. A statement that fails and reports no status throws RunStop;
// the program's main catches it, lets every open output file be flushed as it
// stands, writes the message on standard error and ends with exit status 2.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>

#include "records/convention.h"

namespace records {

struct RunStop : std::runtime_error {
  explicit RunStop(const std::string& message, std::string advice = {})
      : std::runtime_error(message), hint(std::move(advice)) {}
  std::string hint;  // a second line for the user ("" for none)
};

// Stop with a reason tied to a file (and a line of it, when line > 0):
// "<file>, line <n>: <reason>" or "<file>: <reason>".
[[noreturn]] void stop(const std::string& file, int line, const std::string& reason);
// Stop with a message that stands on its own.
[[noreturn]] void stop(const std::string& message);

// What a run whose first file of the model tree is missing adds to its stop:
// where the program must be run.
extern const char* const working_folder_hint;

// True when nothing of that name is there (the name or a folder on its path).
bool is_missing(const std::string& path);

// Runs open() for the first file of the model tree. When the file is missing,
// the run is most likely in the wrong folder, and the stop says where to run.
template <class Open>
auto with_working_folder_hint(const std::string& path, Open open) -> decltype(open()) {
  try {
    return open();
  } catch (const RunStop& s) {
    if (!s.hint.empty() || !is_missing(path)) throw;
    throw RunStop(s.what(), working_folder_hint);
  }
}

// The reason text for a file that cannot be opened, in the wording of the convention.
std::string open_failure_reason(const std::string& name, int err, const Convention& conv);

// Runs body() and turns a RunStop into the stop message on standard error and
// exit status 2; returns body's status otherwise. At a normal end, when the
// convention asks for it, the raised floating-point exceptions are reported.
int run_program(const char* program, const Convention& conv, int (*body)(int, char**),
                int argc, char** argv);

// The floating-point note of a normal end ("" when no reported flag is raised).
std::string floating_point_note();
// Clears every floating-point exception flag (at the start of a run).
void clear_floating_point_flags();

}  // namespace records

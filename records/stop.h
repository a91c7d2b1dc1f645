// Stopping a run. A statement that fails and reports no status throws RunStop;
// the program's main catches it, writes the message on standard error and ends
// with exit status 2. On the way the open output files write out what they
// hold, so that what the run wrote stays in its files.
#pragma once
#include <atomic>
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

// ---- interruption ------------------------------------------------------------
//
// SIGINT and SIGTERM are noted by their handler and the run stops at its next
// statement (or read, or write), as for any stop, with the signal's number.

struct Interrupted : RunStop {
  explicit Interrupted(int sig);
  int signal;
};

// Installs the handlers of SIGINT and SIGTERM. A second signal while the
// first is being handled ends the process at once, as by default.
void watch_interrupts();

extern std::atomic<int> interrupt_signal;
// Throws Interrupted once a watched signal has come.
[[noreturn]] void stop_interrupted();
inline void check_interrupt() {
  if (interrupt_signal.load(std::memory_order_relaxed) != 0) [[unlikely]]
    stop_interrupted();
}

// Standard input, output and error closed when the run starts are opened on
// /dev/null the wrong way round: no file the run opens takes their place, and
// writing to a closed standard output fails as it would have.
void hold_standard_streams();

// ---- faults and late messages ---------------------------------------------------

// A fault of the program (never of the data), such as an output file left
// without being closed: reported on standard error at once, and the run then
// ends with a failing status.
void report_fault(const std::string& what);
bool fault_reported();

// A failure met while a run is already stopping (an output file that cannot
// write out what it holds): kept and reported after the stop's own message.
void note_late_failure(const std::string& what);
// The failures noted so far, taken.
std::string take_late_failures();

// The floating-point note of a normal end ("" when no reported flag is raised).
std::string floating_point_note();
// Clears every floating-point exception flag (at the start of a run).
void clear_floating_point_flags();

}  // namespace records

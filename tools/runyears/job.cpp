#include "job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "budget/budget.h"
#include "budget/budget_store.h"
#include "engine.h"
#include "ensemble.h"
#include "runs/programs.h"
#include "records/background.h"
#include "records/tool_files.h"
#include "records/printable.h"
#include "runs/record.h"
#include "runs/totals.h"

namespace fs = std::filesystem;

namespace runyears {

namespace {

// A signal that stops the job (interrupt, terminate, hang-up), and the
// program it runs, which is sent the same signal.
volatile sig_atomic_t stop_signal = 0;
volatile pid_t running = 0;

void on_stop_signal(int sig) {
  stop_signal = sig;
  if (running > 0) ::kill(running, sig);
}

void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// The realization whose year a job runs, "" for a period's: an ensemble's
// jobs work in realizations/NAME/work-PROGRAM.
std::string realization_of(const fs::path& dir) {
  const fs::path top = dir.lexically_normal().parent_path();
  return top.parent_path() == realizations_dir ? top.filename().string() : "";
}

// Tells runyears, through the descriptor it gives its jobs, why a year
// failed: the one way left when the year's own record cannot be written. The
// year is named as runyears names its job: "[REALIZATION ]PROGRAM YEAR".
void report_failure(const fs::path& dir, const std::string& program, const std::string& year,
                    const std::string& why) {
  const char* fd_text = std::getenv(report_fd_variable);
  if (!fd_text) return;
  const int fd = std::atoi(fd_text);
  if (fd < 3) return;
  const std::string realization = realization_of(dir);
  std::string line = (realization.empty() ? "" : realization + " ") + program + " " + year + "\t" + why;
  for (char& c : line)
    if (c == '\n') c = ' ';
  line += '\n';
  if (line.size() > 4000) line = line.substr(0, 3999) + "\n";  // one write, whole
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
}

// The most of a program's standard error kept for its log and its cause.
constexpr std::size_t err_kept = std::size_t(1) << 16;
// The most of a year's console read to count its warnings, and the most a
// check file may hold.
constexpr std::uint64_t console_read = std::uint64_t(64) << 20;
constexpr std::uint64_t check_most = std::uint64_t(16) << 20;

std::string first_line(const std::string& text) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (l.find_first_not_of(" \t\r") != std::string::npos) return l;
  return "";
}

// The lines of a file, read in pieces.
long count_lines(const std::string& path) {
  const records::Descriptor fd = records::open_to_read(path);
  long n = 0;
  char last = '\n';
  records::read_in_pieces(fd, path, std::numeric_limits<std::uint64_t>::max(), [&](std::string_view p) {
    n += long(std::count(p.begin(), p.end(), '\n'));
    last = p.back();
  });
  return n + (last != '\n');
}

// Runs the program in dir with standard output into log; its standard error
// comes back through a pipe, so that its message is kept even when nothing
// can be written on the disk (the first err_kept bytes go into `err_text`).
// Returns the wait status, or -1 when it could not be started.
int run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                const fs::path& log, std::string& err_text, std::string& why) {
  records::Descriptor out_fd;
  try {
    out_fd = records::open_own_file(log.string(), records::OwnFile::fresh);
  } catch (const records::ToolFileError& e) {
    why = e.what();
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    return -1;
  }
  const records::Descriptor null_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int err_pipe[2];
  if (!null_fd || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    why = std::string("cannot start ") + program + ": " + std::strerror(errno);
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    return -1;
  }
  const records::Descriptor err_read(err_pipe[0]);
  records::Descriptor err_write(err_pipe[1]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid > 0) {
    running = pid;
    if (stop_signal != 0) ::kill(pid, stop_signal);
  }
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0 || ::dup2(null_fd.get(), 0) < 0 || ::dup2(out_fd.get(), 1) < 0 ||
        ::dup2(err_write.get(), 2) < 0)
      _exit(126);
    ::execv(program.c_str(), argv.data());
    dprintf(2, "runyears: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  const int fork_errno = errno;
  err_write.close();
  if (pid < 0) {
    why = "cannot start " + program + ": " + std::strerror(fork_errno);
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    return -1;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(err_read.get(), buf, sizeof buf);
    if (n > 0) {
      err_text.append(buf, std::min(std::size_t(n), err_kept - std::min(err_kept, err_text.size())));
      continue;
    }
    if (n == 0 || errno != EINTR) break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      running = 0;
      return -1;
    }
  }
  running = 0;
  return status;
}

// The replay of a year's budget is made while the program runs (it reads
// only the inputs, which the program reads too), and held against the
// program's files once it ends. The inputs are stamped before the replay
// reads them, for the store of the budget.
class BudgetAhead {
 public:
  BudgetAhead(const fs::path& dir, Kind kind, const std::string& year, const std::string& program,
              const std::string& factor) {
    options_.workdir = dir.string();
    options_.program = program;
    options_.year = year;
    options_.factor = factor;
    std::string why;
    inputs_ = arraytool::input_stamps(options_.workdir, inputs(kind, year), now_ns(), why);
    // An allocator's factor not given is read from the run's console: then
    // the replay waits for the run.
    ahead_ = program == "flumerv3" || !factor.empty();
    if (ahead_) replaying_.start([this] { replayed_ = arraytool::replay_run(options_); });
  }
  // The budget; BudgetError when the run cannot be replayed.
  arraytool::BudgetResult result() {
    if (!ahead_) return arraytool::budget(options_);
    replaying_.join();
    return arraytool::held_against_run(std::move(replayed_));
  }
  // The inputs as the replay found them; none when they cannot be proven so.
  const std::optional<std::vector<arraytool::InputStamp>>& inputs_found() const { return inputs_; }
  const arraytool::BudgetOptions& options() const { return options_; }

 private:
  arraytool::BudgetOptions options_;
  std::optional<std::vector<arraytool::InputStamp>> inputs_;
  bool ahead_ = false;
  arraytool::ReplayedRunPtr replayed_;
  records::Background replaying_;  // last: ends before the rest goes
};

// A year's budget as made beside the look at its outputs: kept until the
// outputs are known to be there, and then recorded, or dropped with the
// year. Either the budget, or the note that says why there is none (the run
// cannot be replayed, or a file of it cannot be read); anything else that
// goes wrong fails the year.
struct MadeBudget {
  std::optional<arraytool::BudgetResult> result;
  std::string why_none;
};

MadeBudget make_budget(BudgetAhead& ahead, const std::string& program, const std::string& year) {
  try {
    return {ahead.result(), ""};
  } catch (const arraytool::BudgetError& e) {
    return {std::nullopt, "no budget of " + program + " " + year + ": " + records::printable(e.what())};
  } catch (const records::ToolFileError& e) {
    return {std::nullopt, e.what()};
  }
}

// The whole budget into the year's store, for the pages of the year, where
// it is proven to be made of the outputs as recorded: every output kept its
// stamp from before the budget read it to the reading of its checksum. A
// budget whose arrays could not be read names the folder as the job named
// it, and is not stored.
void store_budget(const fs::path& dir, const std::string& year, const BudgetAhead& ahead,
                  const arraytool::BudgetResult& b, const YearRecord& r) {
  if (!ahead.inputs_found()) return;
  for (const OutputSum& o : r.outputs)
    if (!o.stamp) return;
  for (const arraytool::QuantityBudget& q : b.quantities)
    if (q.written && !q.written->trouble.empty()) return;
  const arraytool::BudgetOptions& o = ahead.options();
  const std::optional<bool> listing_compared = arraytool::listing_compared(o.workdir, o.program, year);
  if (!listing_compared) return;
  arraytool::StoredBudget stored{{arraytool::budget_code_id(), o.program, year,
                                  o.program == "flumerv3" ? "" : arraytool::key_factor(o.factor), *listing_compared,
                                  *ahead.inputs_found(), {}},
                                 b};
  for (OutputSum sum : r.outputs) {
    sum.stamp.reset();
    stored.key.outputs.push_back(std::move(sum));
  }
  try {
    records::write_own_whole((dir / stored_budget_file(year)).string(), arraytool::stored_budget_text(stored));
  } catch (const records::ToolFileError& e) {
    std::fprintf(stderr, "runyears: %s\n", e.what());
  }
}

// The budget of a year that ran: its lost acre-feet, largest discrepancy and
// the acre-feet on the grid that the arrays do not hold as written into the
// record, its tables into the year's budget file, and the whole of it into
// the year's store. A budget that cannot be made leaves "-" and does not fail
// the year.
void add_budget(YearRecord& r, const fs::path& dir, const std::string& year, const MadeBudget& made,
                const BudgetAhead& ahead) {
  if (!made.result) {
    std::fprintf(stderr, "runyears: %s\n", made.why_none.c_str());
    return;
  }
  const arraytool::BudgetResult& b = *made.result;
  double lost = 0, worst = 0, unwritten = 0;
  bool written = false;
  for (const arraytool::QuantityBudget& q : b.quantities) {
    if (q.unit == "af") lost += q.lost_total;
    if (std::fabs(q.percent) >= std::fabs(worst)) worst = q.percent;
    if (q.unit == "af" && q.written && q.written->trouble.empty()) {
      unwritten += q.written->on_grid - q.written->written.volume;
      written = true;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", lost);
  r.lost = text;
  if (written) {
    std::snprintf(text, sizeof text, "%.2f", unwritten == 0.0 ? 0.0 : unwritten);
    r.unwritten = text;
  }
  std::snprintf(text, sizeof text, "%.6f%s", worst, b.status() == 0 ? "" : "!");
  r.discrepancy = text;
  std::ostringstream csv;
  arraytool::write_budget_csv(b, csv, false);
  try {
    records::write_own_whole((dir / budget_file(year)).string(), csv.str());
  } catch (const records::ToolFileError& e) {
    std::fprintf(stderr, "runyears: %s\n", e.what());
    return;
  }
  store_budget(dir, year, ahead, b, r);
}

// What a year leaves that the next run would take as done: its outputs and
// its budget (its record is written anew or removed by the caller).
void remove_results(const fs::path& dir, const std::string& year, const std::vector<std::string>& outs) {
  std::error_code ec;
  for (const std::string& o : outs) fs::remove(dir / o, ec);
  for (const std::string& b : budget_files(year)) fs::remove(dir / b, ec);
}

// Stopped from outside: the year did not run to its end; it leaves nothing,
// so that the next run runs it.
void end_if_stopped(const fs::path& dir, const std::string& year, const std::vector<std::string>& outs) {
  if (stop_signal == 0) return;
  std::error_code ec;
  fs::remove(dir / status_file(year), ec);
  remove_results(dir, year, outs);
  end_by_signal(stop_signal);
}

// The year's run and the record of it; `r` holds what is known so far should
// anything throw.
void run_year(YearRecord& r, Kind kind, const fs::path& dir, const std::string& year, const std::string& program,
              const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> program_args{year};
  if (args.size() == 5) program_args.push_back(args[4]);
  const fs::path log = dir / log_file(year);
  const std::vector<std::string> outs = outputs(kind, year);

  auto t0 = std::chrono::steady_clock::now();
  BudgetAhead budget(dir, kind, year, name, args.size() == 5 ? args[4] : "");
  std::string why_not_started, err_text;
  int ws = run_program(program, program_args, dir, log, err_text, why_not_started);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // the standard error goes after the console in the log
  if (!err_text.empty() && why_not_started.empty()) {
    try {
      records::write_own(records::open_own_file(log.string(), records::OwnFile::append), log.string(), err_text);
    } catch (const records::ToolFileError& e) {
      std::fprintf(stderr, "runyears: %s\n", e.what());
    }
  }
  end_if_stopped(dir, year, outs);

  if (ws < 0)
    r.ended = "not started";
  else if (WIFEXITED(ws))
    r.ended = "exit status " + std::to_string(WEXITSTATUS(ws));
  else if (WIFSIGNALED(ws))
    r.ended = "signal " + std::to_string(WTERMSIG(ws));
  else
    r.ended = "unknown end";
  r.ok = ws >= 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;

  MadeBudget made;
  if (r.ok) {
    // The outputs are opened, and the file system's clock waited for, before
    // the budget reads them; then they are read for their sums on the helper
    // while the budget holds the replay against them here. The budget counts
    // once they are all there; an output whose sum has a stamp is proven the
    // same for the budget as for its sum.
    std::optional<std::vector<OutputSum>> sums;
    std::string why;
    if (const std::optional<SettledOutputs> settled = settle_outputs(dir, outs, why)) {
      records::Background looking;
      looking.start([&] { sums = sums_of(*settled, why); });
      made = make_budget(budget, name, year);
      looking.join();
    }
    if (sums) {
      r.outputs = std::move(*sums);
    } else {
      r.ok = false;
      r.stop = why;
    }
  }
  if (why_not_started.empty()) r.warnings = count_warnings(records::read_head(log.string(), console_read));
  if (r.ok) {
    r.totals = read_totals(kind, records::read_bounded((dir / check_file(kind, year)).string(), check_most));
    r.exceptions = int(count_lines((dir / exceptions_file(year)).string()));
    add_budget(r, dir, year, made, budget);
  } else {
    if (r.stop.empty()) r.stop = why_not_started;
    if (r.stop.empty()) r.stop = first_line(err_text);
    if (r.stop.empty()) r.stop = name + " ended with " + r.ended;
    remove_results(dir, year, outs);
  }
  end_if_stopped(dir, year, outs);
}

}  // namespace

int run_job(const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 5 || (args[0] != "gw" && args[0] != "sw")) {
    std::fprintf(stderr, "usage: runyears --job gw|sw WORKDIR YEAR PROGRAM [FACTOR]\n");
    return 2;
  }
  const Kind kind = args[0] == "gw" ? Kind::allocator : Kind::surfacewater;
  const fs::path dir = args[1];
  const std::string& year = args[2];
  const std::string& program = args[3];
  const std::string name = fs::path(program).filename().string();
  const fs::path status = dir / status_file(year);
  const std::vector<std::string> outs = outputs(kind, year);

  catch_stop_signals();
  // Should the engine die first, the job stops too, rather than run on alone.
  const pid_t engine = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != engine) ::raise(SIGTERM);
  if (const char* fd_text = std::getenv(report_fd_variable))  // not for the program the job runs
    ::fcntl(std::atoi(fd_text), F_SETFD, FD_CLOEXEC);
  std::error_code ec;
  fs::create_directories(dir / "ks", ec);
  if (!ec) fs::create_directories(dir / "log", ec);
  if (ec) {
    const std::string why = "cannot make the working folder " + dir.string() + ": " + ec.message();
    std::fprintf(stderr, "runyears: %s\n", records::printable(why).c_str());
    report_failure(dir, name, year, why);
    return 1;
  }
  // Nothing of an earlier run of the year stands while this one is at work.
  fs::remove(status, ec);
  for (const std::string& b : budget_files(year)) fs::remove(dir / b, ec);

  YearRecord r;
  try {
    run_year(r, kind, dir, year, program, name, args);
  } catch (const std::exception& e) {
    // Whatever went wrong fails the year with its cause; what the year wrote
    // goes, so that the next run runs it.
    r.ok = false;
    r.stop = e.what();
    r.outputs.clear();
    if (r.ended.empty()) r.ended = "not started";
    remove_results(dir, year, outs);
    end_if_stopped(dir, year, outs);
  }
  r.finished_ns = now_ns();

  try {
    // A good year is recorded as run; runyears confirms it once the engine
    // has ended and its outputs are still as the job found them.
    records::write_own_whole(status.string(), record_text(r));
  } catch (const records::ToolFileError& e) {
    // Without its record the year is not done: its outputs go, and runyears
    // hears why.
    const std::string why = (r.ok ? std::string() : r.stop + "; and ") + "cannot write the year's record: " + e.what();
    std::fprintf(stderr, "runyears: %s\n", e.what());
    report_failure(dir, name, year, why);
    remove_results(dir, year, outs);
    return 1;
  }
  end_if_stopped(dir, year, outs);
  if (!r.ok) {
    std::fprintf(stderr, "%s %s failed: %s\n  (console in %s)\n", name.c_str(), year.c_str(),
                 records::printable(r.stop).c_str(), records::printable((dir / log_file(year)).string()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace runyears

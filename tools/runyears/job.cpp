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
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "budget/budget.h"
#include "engine.h"
#include "runs/programs.h"
#include "records/atomic_file.h"
#include "records/background.h"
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

// Tells runyears, through the descriptor it gives its jobs, why a year
// failed: the one way left when the year's own record cannot be written.
void report_failure(const std::string& program, const std::string& year, const std::string& why) {
  const char* fd_text = std::getenv(report_fd_variable);
  if (!fd_text) return;
  const int fd = std::atoi(fd_text);
  if (fd < 3) return;
  std::string line = program + " " + year + "\t" + why;
  for (char& c : line)
    if (c == '\n') c = ' ';
  line += '\n';
  if (line.size() > 4000) line = line.substr(0, 3999) + "\n";  // one write, whole
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
}

// A file of the run, read whole; "" when it is no regular file (a console
// sent to a device, say), and no more than its first 64 MB.
std::string read_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return "";
  constexpr std::size_t most = std::size_t(64) << 20;
  std::ifstream in(p, std::ios::binary);
  std::string text;
  std::vector<char> piece(std::size_t(1) << 16);
  while (text.size() < most) {
    in.read(piece.data(), std::streamsize(std::min(piece.size(), most - text.size())));
    if (in.gcount() <= 0) break;
    text.append(piece.data(), std::size_t(in.gcount()));
  }
  return text;
}

std::string first_line(const std::string& text) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (l.find_first_not_of(" \t\r") != std::string::npos) return l;
  return "";
}

long count_lines(const std::string& text) {
  long n = std::count(text.begin(), text.end(), '\n');
  return n + (!text.empty() && text.back() != '\n');
}

bool write_whole(const fs::path& p, const std::string& text, std::ios::openmode mode) {
  std::ofstream out(p, std::ios::binary | mode);
  out << text;
  out.close();
  return !out.fail();
}

// Runs the program in dir with standard output into log and standard error
// into err; returns the wait status, or -1 when it could not be started.
int run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                const fs::path& log, const fs::path& err, std::string& why) {
  int out_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int out_errno = errno;
  int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_errno = errno;
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out_fd < 0 || err_fd < 0 || null_fd < 0) {
    why = "cannot open " + (out_fd < 0 ? log : err).string() + ": " + std::strerror(out_fd < 0 ? out_errno : err_errno);
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    for (int fd : {out_fd, err_fd, null_fd})
      if (fd >= 0) ::close(fd);
    return -1;
  }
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
    if (::chdir(dir.c_str()) != 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0)
      _exit(126);
    ::execv(program.c_str(), argv.data());
    dprintf(2, "runyears: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  ::close(null_fd);
  if (pid < 0) {
    why = "cannot start " + program + ": " + std::strerror(errno);
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    return -1;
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

// The budget of a year that ran: its lost acre-feet and largest discrepancy
// into the record, its tables into the year's budget file. A budget that
// cannot be made leaves "-" and does not fail the year.
// The replay is made while the program runs (it reads only the inputs, which
// the program reads too), and held against the program's files once it ends.
class BudgetAhead {
 public:
  BudgetAhead(const fs::path& dir, const std::string& year, const std::string& program, const std::string& factor) {
    options_.workdir = dir.string();
    options_.program = program;
    options_.year = year;
    options_.factor = factor;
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

 private:
  arraytool::BudgetOptions options_;
  bool ahead_ = false;
  arraytool::ReplayedRunPtr replayed_;
  records::Background replaying_;  // last: ends before the rest goes
};

void add_budget(YearRecord& r, const fs::path& dir, const std::string& year, BudgetAhead& ahead,
                const std::string& program) {
  std::error_code ec;
  fs::remove(dir / budget_file(year), ec);
  try {
    const arraytool::BudgetResult b = ahead.result();
    double lost = 0, worst = 0;
    for (const arraytool::QuantityBudget& q : b.quantities) {
      if (q.unit == "af") lost += q.lost_total;
      if (std::fabs(q.percent) >= std::fabs(worst)) worst = q.percent;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", lost);
    r.lost = text;
    std::snprintf(text, sizeof text, "%.6f%s", worst, b.status() == 0 ? "" : "!");
    r.discrepancy = text;
    std::ostringstream csv;
    arraytool::write_budget_csv(b, csv, false);
    if (!write_whole(dir / budget_file(year), csv.str(), std::ios::trunc))
      std::fprintf(stderr, "runyears: cannot write %s\n", (dir / budget_file(year)).c_str());
  } catch (const arraytool::BudgetError& e) {
    std::fprintf(stderr, "runyears: no budget of %s %s: %s\n", program.c_str(), year.c_str(), e.what());
  }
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
  std::vector<std::string> program_args{year};
  if (args.size() == 5) program_args.push_back(args[4]);

  const fs::path log = dir / log_file(year);
  const fs::path status = dir / status_file(year);
  const fs::path err = dir / ("log/" + year + ".err");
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
    std::fprintf(stderr, "runyears: %s\n", why.c_str());
    report_failure(name, year, why);
    return 1;
  }
  fs::remove(status, ec);

  auto t0 = std::chrono::steady_clock::now();
  std::optional<BudgetAhead> budget;
  budget.emplace(dir, year, name, args.size() == 5 ? args[4] : "");
  std::string why_not_started;
  int ws = run_program(program, program_args, dir, log, err, why_not_started);
  YearRecord r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // the standard error goes after the console in the log
  std::string err_text = read_file(err);
  if (!err_text.empty() && !write_whole(log, err_text, std::ios::app))
    std::fprintf(stderr, "runyears: cannot write %s\n", log.c_str());
  fs::remove(err, ec);

  const std::vector<std::string> outs = outputs(kind, year);
  if (stop_signal != 0) {
    // Stopped from outside: the year did not run to its end; it leaves
    // nothing, so that the next run runs it.
    for (const std::string& o : outs) fs::remove(dir / o, ec);
    end_by_signal(stop_signal);
  }

  if (ws < 0)
    r.ended = "not started";
  else if (WIFEXITED(ws))
    r.ended = "exit status " + std::to_string(WEXITSTATUS(ws));
  else if (WIFSIGNALED(ws))
    r.ended = "signal " + std::to_string(WTERMSIG(ws));
  else
    r.ended = "unknown end";
  r.ok = ws >= 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;

  if (r.ok) {
    for (const std::string& o : outs) {
      std::optional<OutputSum> sum = fs::is_regular_file(dir / o, ec) ? sum_of(dir, o) : std::nullopt;
      if (!sum) {
        r.ok = false;
        r.stop = "the run ended without writing " + o;
        r.outputs.clear();
        break;
      }
      r.outputs.push_back(*sum);
    }
  }
  r.warnings = count_warnings(read_file(log));
  if (r.ok) {
    r.totals = read_totals(kind, read_file(dir / check_file(kind, year)));
    r.exceptions = int(count_lines(read_file(dir / exceptions_file(year))));
    add_budget(r, dir, year, *budget, name);
  } else {
    if (r.stop.empty()) r.stop = why_not_started;
    if (r.stop.empty()) r.stop = first_line(err_text);
    if (r.stop.empty()) r.stop = name + " ended with " + r.ended;
    for (const std::string& o : outs) fs::remove(dir / o, ec);
  }
  r.finished_ns = now_ns();

  try {
    records::write_file_atomically(status.string(), record_text(r));
  } catch (const records::AtomicFileError& e) {
    // Without its record the year is not done: its outputs go, and runyears
    // hears why.
    const std::string why = (r.ok ? std::string() : r.stop + "; and ") + "cannot write the year's record: " + e.what();
    std::fprintf(stderr, "runyears: %s\n", e.what());
    report_failure(name, year, why);
    for (const std::string& o : outs) fs::remove(dir / o, ec);
    return 1;
  }
  if (!r.ok) {
    std::fprintf(stderr, "%s %s failed: %s\n  (console in %s)\n", name.c_str(), year.c_str(),
                 records::printable(r.stop).c_str(), log.c_str());
    return 1;
  }
  return 0;
}

}  // namespace runyears

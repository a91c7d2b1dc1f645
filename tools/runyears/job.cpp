#include "job.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "budget.h"
#include "programs.h"
#include "record.h"
#include "totals.h"

namespace fs = std::filesystem;

namespace runyears {

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
                const fs::path& log, const fs::path& err) {
  int out_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out_fd < 0 || err_fd < 0 || null_fd < 0) {
    std::fprintf(stderr, "runyears: cannot open %s: %s\n", (out_fd < 0 ? log : err).c_str(), std::strerror(errno));
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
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
    std::fprintf(stderr, "runyears: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The budget of a year that ran: its lost acre-feet and largest discrepancy
// into the record, its tables into the year's budget file. A budget that
// cannot be made leaves "-" and does not fail the year.
void add_budget(YearRecord& r, const fs::path& dir, const std::string& year, const std::string& program,
                const std::string& factor) {
  arraytool::BudgetOptions o;
  o.workdir = dir.string();
  o.program = program;
  o.year = year;
  o.factor = factor;
  std::error_code ec;
  fs::remove(dir / budget_file(year), ec);
  try {
    const arraytool::BudgetResult b = arraytool::budget(o);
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
  std::error_code ec;
  fs::create_directories(dir / "ks", ec);
  if (!ec) fs::create_directories(dir / "log", ec);
  if (ec) {
    std::fprintf(stderr, "runyears: cannot make the working folder %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  fs::remove(status, ec);

  auto t0 = std::chrono::steady_clock::now();
  int ws = run_program(program, program_args, dir, log, err);
  YearRecord r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // the standard error goes after the console in the log
  std::string err_text = read_file(err);
  if (!err_text.empty() && !write_whole(log, err_text, std::ios::app))
    std::fprintf(stderr, "runyears: cannot write %s\n", log.c_str());
  fs::remove(err, ec);

  if (ws < 0)
    r.ended = "not started";
  else if (WIFEXITED(ws))
    r.ended = "exit status " + std::to_string(WEXITSTATUS(ws));
  else if (WIFSIGNALED(ws))
    r.ended = "signal " + std::to_string(WTERMSIG(ws));
  else
    r.ended = "unknown end";
  r.ok = ws >= 0 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;

  const std::vector<std::string> outs = outputs(kind, year);
  if (r.ok) {
    for (const std::string& o : outs)
      if (!fs::is_regular_file(dir / o, ec)) {
        r.ok = false;
        r.stop = "the run ended without writing " + o;
        break;
      }
  }
  r.warnings = count_warnings(read_file(log));
  if (r.ok) {
    r.totals = read_totals(kind, read_file(dir / check_file(kind, year)));
    r.exceptions = int(count_lines(read_file(dir / exceptions_file(year))));
    add_budget(r, dir, year, name, args.size() == 5 ? args[4] : "");
  } else {
    if (r.stop.empty()) r.stop = first_line(err_text);
    if (r.stop.empty()) r.stop = name + " ended with " + r.ended;
    for (const std::string& o : outs) fs::remove(dir / o, ec);
  }
  r.finished_ns = now_ns();

  const fs::path tmp = status.string() + ".tmp";
  bool written = write_whole(tmp, record_text(r), std::ios::trunc);
  if (written) {
    fs::rename(tmp, status, ec);
    written = !ec;
  }
  if (!written) {
    std::fprintf(stderr, "runyears: cannot write %s\n", status.c_str());
    fs::remove(tmp, ec);
    for (const std::string& o : outs) fs::remove(dir / o, ec);
    return 1;
  }
  if (!r.ok) {
    std::fprintf(stderr, "%s %s failed: %s\n  (console in %s)\n", name.c_str(), year.c_str(), r.stop.c_str(),
                 log.c_str());
    return 1;
  }
  return 0;
}

}  // namespace runyears

#include "engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "buildfile.h"
#include "engine_output.h"
#include "job.h"
#include "stop_signals.h"
#include "records/tool_files.h"

namespace runyears {

namespace {

volatile sig_atomic_t stop_signal = 0;
volatile pid_t engine_group = 0;

// The engine stops its jobs on an interrupt or a terminate signal; a hang-up
// reaches it as the latter.
void forward(int sig) {
  stop_signal = sig;
  if (engine_group > 0) ::kill(-engine_group, sig == SIGINT ? SIGINT : SIGTERM);
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the pipe that gets the engine's output
};

enum class Output { Stdout, Both };

// Starts the engine in the tree as the leader of a new process group, with the
// stop signals at their defaults and a death signal should runyears die first;
// its standard output (and with Both its standard error) comes back through a
// pipe. `keep_fd` stays open in the engine and its jobs. `forwarded`: the stop
// signals of runyears go to it.
Child start(const std::filesystem::path& tree, std::vector<std::string> words, int keep_fd, Output output,
            bool forwarded, const char* status_format) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot start ninja: ") + std::strerror(errno));
  std::fflush(stdout);
  std::fflush(stderr);
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : stop_signals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) _exit(125);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : stop_signals) sigaction(sig, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (::dup2(out[1], 1) < 0 || (output == Output::Both && ::dup2(out[1], 2) < 0)) _exit(126);
    if (keep_fd >= 0) {
      ::fcntl(keep_fd, F_SETFD, 0);
      ::setenv(report_fd_variable, std::to_string(keep_fd).c_str(), 1);
    }
    if (status_format) ::setenv("NINJA_STATUS", status_format, 1);
    if (::chdir(tree.c_str()) != 0) _exit(126);
    ::execv(argv[0], argv.data());
    dprintf(2, "runyears: cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  const int fork_errno = errno;
  if (pid > 0) {
    ::setpgid(pid, pid);  // also here: no signal may reach the group before it exists
    if (forwarded) engine_group = pid;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    throw std::runtime_error(std::string("cannot start ninja: ") + std::strerror(fork_errno));
  }
  return {pid, out[0]};
}

// Reads what is there to read without waiting; false at the end.
bool drain(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, std::size_t(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

int exit_status(int ws) { return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws); }

// The processes of the run left after the engine (a job still removing what
// its stopped year wrote): runyears adopts them as the run's subreaper and
// waits for them; any still there after ten seconds is killed.
void wait_for_descendants() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool killed = false;
  for (;;) {
    int ws = 0;
    const pid_t p = ::waitpid(-1, &ws, WNOHANG);
    if (p > 0) continue;
    if (p < 0 && errno != EINTR) return;  // no child left
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
      for (pid_t c; children >> c;) ::kill(c, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

EngineRun run_engine(const std::filesystem::path& tree, const std::string& ninja, const std::string& build_file,
                     int jobs, std::FILE* console) {
  const std::filesystem::path log_path = tree / engine_log;
  // Made anew, never written through a link at its name.
  records::Descriptor log_fd = records::open_own_file(log_path.string(), records::OwnFile::fresh);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(::fdopen(log_fd.get(), "w"), std::fclose);
  if (!log) throw std::runtime_error("cannot write " + log_path.string() + ": " + std::strerror(errno));
  log_fd.release();
  // The jobs tell through this pipe why a year failed when its record
  // cannot say it (a full disk, say).
  int report[2];
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot start ninja: ") + std::strerror(errno));
  // The jobs' end blocks: a job waits rather than loses its line.
  ::fcntl(report[1], F_SETFL, 0);
  stop_signal = 0;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  EngineRun run;
  std::string reports;
  EngineOutput shown(console, log.get());
  {
    const StopSignalsTo forwarding(forward);
    Child engine;
    try {
      engine = start(tree, {ninja, "-f", build_file, "-j", std::to_string(jobs), "-k", "0"}, report[1],
                     Output::Both, true, nullptr);
    } catch (...) {
      ::close(report[0]);
      ::close(report[1]);
      throw;
    }
    ::close(report[1]);
    ::fcntl(engine.out, F_SETFL, O_NONBLOCK);
    std::string text;
    bool output_open = true;
    int ws = 0;
    for (;;) {
      const pid_t done = ::waitpid(engine.pid, &ws, WNOHANG);
      if (done == engine.pid) break;
      if (done < 0 && errno != EINTR) {
        ws = -1;
        break;
      }
      pollfd p[2] = {{report[0], POLLIN, 0}, {output_open ? engine.out : -1, POLLIN, 0}};
      ::poll(p, 2, 200);  // a signal cuts it short
      drain(report[0], reports);
      if (output_open) {
        output_open = drain(engine.out, text);
        shown.feed(text);
        text.clear();
      }
    }
    engine_group = 0;
    wait_for_descendants();
    drain(report[0], reports);
    if (output_open) drain(engine.out, text);
    shown.feed(text);
    ::close(engine.out);
    run.status = ws < 0 ? -1 : exit_status(ws);
    run.signal = stop_signal;
  }
  ::close(report[0]);
  shown.finish();
  if (!shown.log_ok() || std::fclose(log.release()) != 0)
    std::fprintf(stderr, "runyears: cannot write %s\n", log_path.c_str());
  std::istringstream lines(reports);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) run.failures[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return run;
}

std::optional<std::set<std::string>> out_of_date_jobs(const std::filesystem::path& tree, const std::string& ninja,
                                                      const std::string& build_file) {
  static constexpr const char* mark = "runyears-out-of-date: ";
  Child dry;
  try {
    dry = start(tree, {ninja, "-f", build_file, "-n", "-k", "0", "-j", "1"}, -1, Output::Stdout, false, mark);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(dry.out, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, std::size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(dry.out);
  int ws = 0;
  while (::waitpid(dry.pid, &ws, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) return std::nullopt;
  std::set<std::string> jobs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(mark, 0) == 0) jobs.insert(line.substr(std::strlen(mark)));
  return jobs;
}

std::string signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal " + std::to_string(sig);
}

void end_by_signal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  _exit(128 + sig);
}

}  // namespace runyears

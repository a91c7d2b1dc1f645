// Stopping a run, interruptions, faults, and the end-of-run report of raised
// floating-point exceptions.
#include "records/stop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace records {

void stop(const std::string& file, int line, const std::string& reason) {
  std::string m = file;
  if (line > 0) m += ", line " + std::to_string(line);
  m += ": " + reason;
  throw RunStop(m);
}

void stop(const std::string& message) { throw RunStop(message); }

const char* const working_folder_hint =
    "run it in a working folder that sits beside the model tree's static/, data0/ and data/ "
    "folders and holds ks/ (the manual page tells the layout)";

bool is_missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string open_failure_reason(const std::string& name, int err, const Convention& conv) {
  if (conv.open == OpenWording::Edition) {
    switch (err) {
      case ENOENT:
        return "File '" + name + "' does not exist";
      case EACCES:
      case EPERM:
        return "Permission denied trying to open file '" + name + "'";
      case EISDIR:
        return "'" + name + "' is a directory";
      default:  // the system's words, after the file name
        return name + ": " + std::strerror(err);
    }
  }
  return "Cannot open file '" + name + "': " + std::strerror(err);
}

namespace {
bool denormal_flag() {
#if defined(__x86_64__) || defined(__i386__)
  return (_mm_getcsr() & 0x2u) != 0;  // DE: an operation met a denormal operand
#else
  return false;
#endif
}
}  // namespace

void clear_floating_point_flags() {
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() & ~0x3fu);
#endif
}

std::string floating_point_note() {
  std::string names;
  if (std::fetestexcept(FE_INVALID)) names += " IEEE_INVALID_FLAG";
  if (std::fetestexcept(FE_DIVBYZERO)) names += " IEEE_DIVIDE_BY_ZERO";
  if (std::fetestexcept(FE_OVERFLOW)) names += " IEEE_OVERFLOW_FLAG";
  if (std::fetestexcept(FE_UNDERFLOW)) names += " IEEE_UNDERFLOW_FLAG";
  if (denormal_flag()) names += " IEEE_DENORMAL";
  if (names.empty()) return {};
  return "Note: The following floating-point exceptions are signalling:" + names;
}

// ---- interruption ----------------------------------------------------------------

std::atomic<int> interrupt_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

Interrupted::Interrupted(int sig)
    : RunStop(sig == SIGTERM ? "run interrupted (SIGTERM)" : "run interrupted (SIGINT)"), signal(sig) {}

void stop_interrupted() { throw Interrupted(interrupt_signal.load(std::memory_order_relaxed)); }

namespace {
extern "C" void on_interrupt(int sig) {
  int none = 0;
  if (interrupt_signal.compare_exchange_strong(none, sig)) return;
  // A second signal: the user insists, the default action ends the process.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}
}  // namespace

void watch_interrupts() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a read that waits returns, and the run stops
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    // A signal ignored by the caller (a run started in the background) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void hold_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

// ---- faults and late messages --------------------------------------------------------

namespace {
std::atomic<bool> faulted{false};
std::mutex late_mutex;
std::string late;

void to_stderr(const std::string& line) {
  std::string s = line + "\n";
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t k = ::write(2, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;  // nowhere left to say it
    p += k;
    n -= std::size_t(k);
  }
}
}  // namespace

void report_fault(const std::string& what) {
  faulted.store(true);
  to_stderr("program fault: " + what);
}

bool fault_reported() { return faulted.load(); }

void note_late_failure(const std::string& what) {
  std::lock_guard<std::mutex> lock(late_mutex);
  late += what;
  late += '\n';
}

std::string take_late_failures() {
  std::lock_guard<std::mutex> lock(late_mutex);
  return std::exchange(late, std::string());
}

}  // namespace records

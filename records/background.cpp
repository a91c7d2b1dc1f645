// Work on a helper thread, or here when no thread can be had.
#include "records/background.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace records {

namespace {
std::atomic<bool> threads_on{true};
}  // namespace

void Background::allow_threads(bool allowed) { threads_on.store(allowed, std::memory_order_relaxed); }

bool Background::threads_allowed() { return threads_on.load(std::memory_order_relaxed); }

Background::~Background() { wait(); }

void Background::run() noexcept {
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
  work_ = nullptr;  // what the work holds goes with it, on its own thread
}

// The work is kept here, not moved into the thread's function, so that it is
// still at hand when the thread cannot be started.
// The helper starts with SIGINT and SIGTERM blocked, so that they come to the
// run's own thread, which may be waiting in a read.
bool Background::launch() {
  if (!threads_allowed()) return false;
  sigset_t interrupts, was;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &interrupts, &was);
  bool started = true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  return started;
}

void Background::start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  if (!launch()) run();
}

bool Background::try_start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  if (launch()) return true;
  work_ = nullptr;
  return false;
}

void Background::wait() {
  if (thread_.joinable()) thread_.join();
}

void Background::join() {
  wait();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void in_parallel(std::size_t n, int jobs, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) work(i);
  };
  std::vector<std::unique_ptr<Background>> helpers;
  for (std::size_t k = 1; k < std::min(n, std::size_t(jobs < 1 ? 1 : jobs)); ++k) {
    helpers.push_back(std::make_unique<Background>());
    if (!helpers.back()->try_start(worker)) break;  // no more threads: fewer at a time
  }
  worker();
  for (const auto& h : helpers) h->join();
}

int usable_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cpus > 1 ? int(std::min(cpus, 4096L)) : 1;
}

}  // namespace records

// Work done behind the run, on a helper thread: started, waited for, and its
// failure handed back to the thread that waits. Where no thread can be
// started (a process limit reached, or the switch below turned off), the work
// is done where it is started, at once: a missing thread costs time only.
#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace records {

class Background {
 public:
  Background() = default;
  // Waits for work still running. A failure that join() did not take is
  // dropped: it can only be left when the run is already stopping.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Starts `work` on a helper thread or, when no thread can be had, does it
  // here before returning. One piece of work at a time.
  void start(std::function<void()> work);
  // Starts `work` on a helper thread; false, with nothing done, when no
  // thread can be had. For work that serves this thread while it runs (a
  // queue, a pipeline) and so cannot be done here first: the caller then does
  // the work its own way.
  bool try_start(std::function<void()> work);
  // Waits until the work has ended, then throws what it threw (once).
  void join();
  // Waits until the work has ended, keeping a failure for join().
  void wait();
  // The work was started on a thread and has not been waited for.
  bool on_thread() const { return thread_.joinable(); }

  // Whether helper threads may be started at all. Always true in a program;
  // tests turn it off to run a program as it runs where no thread can start.
  static void allow_threads(bool allowed);
  static bool threads_allowed();

 private:
  bool launch();
  void run() noexcept;
  std::function<void()> work_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Runs work(0) to work(n - 1), up to `jobs` at a time: on helper threads and
// on this thread, each piece taken by whichever is free; returns when all
// have ended, throwing what a piece threw. Each piece keeps its result apart,
// so the results are the same whoever did it. Where no thread can be had,
// this thread does them all.
void in_parallel(std::size_t n, int jobs, const std::function<void(std::size_t)>& work);

// The processors this process may run on: fewer than the machine's when it
// is held to some (taskset, a container, a batch system's share); at least 1.
int usable_processors();

// Turns helper threads off for as long as it lives (tests).
class OneThread {
 public:
  OneThread() : was_(Background::threads_allowed()) { Background::allow_threads(false); }
  ~OneThread() { Background::allow_threads(was_); }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

 private:
  bool was_;
};

}  // namespace records

// The signals that stop runyears (interrupt, terminate, hang-up), handled by
// one of its functions for a while: while the engine runs, or while the jobs
// of a cluster are followed. Their dispositions are put back after.
#pragma once
#include <signal.h>

#include <cstddef>
#include <iterator>

namespace runyears {

inline constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

class StopSignalsTo {
 public:
  explicit StopSignalsTo(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) sigaction(stop_signals[i], &sa, &old_[i]);
  }
  ~StopSignalsTo() {
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) sigaction(stop_signals[i], &old_[i], nullptr);
  }
  StopSignalsTo(const StopSignalsTo&) = delete;
  StopSignalsTo& operator=(const StopSignalsTo&) = delete;

 private:
  struct sigaction old_[std::size(stop_signals)] {};
};

}  // namespace runyears

/*
 * Keeps an unfinished line in pending_ between calls of feed, so that whole lines are judged;
 * finish comes last and ends a leftover line itself.
 */
#include "engine_output.h"

namespace runyears {

void EngineOutput::feed(std::string_view chunk) {
  pending_.append(chunk);
  std::size_t start = 0, end;
  while ((end = pending_.find('\n', start)) != std::string::npos) {
    line(pending_.substr(start, end - start + 1));
    start = end + 1;
  }
  pending_.erase(0, start);
}

void EngineOutput::finish() {
  if (!pending_.empty()) line(pending_ + "\n");
  pending_.clear();
  std::fflush(console_);
  if (log_ && std::fflush(log_) != 0) log_ok_ = false;
}

void EngineOutput::line(const std::string& l) {
  if (log_ && std::fputs(l.c_str(), log_) == EOF) log_ok_ = false;
  const bool engine_only = command_next_ || l.rfind("FAILED: ", 0) == 0 || l.rfind("ninja: build stopped:", 0) == 0;
  // Set after the test above, which needs the previous line's value; only one line after "FAILED:"
  // is held back.
  command_next_ = l.rfind("FAILED: ", 0) == 0;
  if (engine_only) return;
  std::fputs(l.c_str(), console_);
  std::fflush(console_);
}

}  // namespace runyears

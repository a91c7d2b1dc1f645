// The engine's output on its way to the console: its progress lines and the
// messages of the jobs are passed on, while its own lines about a failed job
// (the "FAILED:" line with every output of the job, the job's command, and the
// closing "build stopped" line) go only to its log, since the job itself says
// which year failed and why. Everything goes to the log.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace runyears {

class EngineOutput {
 public:
  // console may be standard output or standard error; log may be null.
  EngineOutput(std::FILE* console, std::FILE* log) : console_(console), log_(log) {}
  // A piece of the output as it arrives; whole lines are passed on.
  void feed(std::string_view chunk);
  // The end of the output: a last line without a line end is passed on.
  void finish();
  // Whether every write to the log succeeded.
  bool log_ok() const { return log_ok_; }

 private:
  void line(const std::string& l);

  std::FILE* console_;
  std::FILE* log_;
  std::string pending_;
  bool command_next_ = false;  // the line after "FAILED:" is the job's command
  bool log_ok_ = true;
};

}  // namespace runyears

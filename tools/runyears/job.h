// One job of the build file: runs one program for one year in its working
// folder, with the console into the year's log, checks that every output was
// written, reads the totals from the check file and leaves the year's record.
// A failed year's outputs are removed, so that the engine runs it again next
// time. Run by the engine as
//
//   runyears --job gw|sw WORKDIR YEAR PROGRAM [FACTOR]
//
// from the tree's folder. Exit status 0 when the year succeeded, 1 when not.
#pragma once
#include <string>
#include <vector>

namespace runyears {

int run_job(const std::vector<std::string>& args);

// The environment variable through which runyears gives its jobs a
// descriptor to tell why a year failed when the year's record cannot say it.
inline constexpr const char* report_fd_variable = "RUNYEARS_REPORT_FD";

}  // namespace runyears

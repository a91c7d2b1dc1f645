// The commands of arraytool. Each takes the arguments after its name,
// writes its report to out and its complaints to err, and returns the exit
// status: 0, 1 (compare: something differs) or 2 (trouble).
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace arraytool {

using Args = std::vector<std::string>;

int picture_command(const Args& args, std::ostream& out, std::ostream& err);
int totals_command(const Args& args, std::ostream& out, std::ostream& err);
int compare_command(const Args& args, std::ostream& out, std::ostream& err);
int budget_command(const Args& args, std::ostream& out, std::ostream& err);
int export_command(const Args& args, std::ostream& out, std::ostream& err);
int report_command(const Args& args, std::ostream& out, std::ostream& err);

// The usage text of the program and of each command.
extern const char* const usage_text;

// Thrown for a bad command line; main prints the message and the usage hint.
struct UsageError {
  std::string message;
};

}  // namespace arraytool

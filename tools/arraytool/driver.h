// What arraytool's programs share around a command: its complaints printed
// the one way ("arraytool: ..."), standard output checked at the end, and the
// status returned.
#pragma once
#include <functional>

namespace arraytool {

// Runs the command and returns its status; 2 when it threw, or when standard
// output could not be written.
int drive(const std::function<int()>& command);

}  // namespace arraytool

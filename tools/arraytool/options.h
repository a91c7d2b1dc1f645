// The options that take a value, written "--flag value" or "--flag=value", as
// every arraytool command reads them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "commands.h"

namespace arraytool {

struct ValuedOption {
  std::string flag;
  std::string value;
};

// Takes the option at args[i], which starts with "--", and moves i past a
// value given as the next argument. Throws UsageError "COMMAND: unknown option
// ..." for a flag not in known, and "COMMAND: FLAG needs a value" when the value
// is missing or empty.
ValuedOption take_valued_option(const Args& args, std::size_t& i, const std::string& command,
                                const std::vector<std::string>& known);

}  // namespace arraytool

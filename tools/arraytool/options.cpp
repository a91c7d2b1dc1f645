/*
 * Splits a "--" argument at its first '=' or pairs it with the next argument, and throws
 * UsageError when the flag is unknown or the value empty.
 */
#include "options.h"

#include <algorithm>

namespace arraytool {

ValuedOption take_valued_option(const Args& args, std::size_t& i, const std::string& command,
                                const std::vector<std::string>& known) {
  const std::string& a = args[i];
  ValuedOption o{a, {}};
  bool has_value = false;
  if (std::size_t eq = a.find('='); eq != std::string::npos) {
    o.flag = a.substr(0, eq);
    o.value = a.substr(eq + 1);
    has_value = true;
  }
  if (std::find(known.begin(), known.end(), o.flag) == known.end())
    throw UsageError{command + ": unknown option " + a};
  if (!has_value) {
    if (i + 1 == args.size()) throw UsageError{command + ": " + o.flag + " needs a value"};
    // Leaves i on the value, so the caller's own ++i goes on to the argument after it.
    o.value = args[++i];
  }
  if (o.value.empty()) throw UsageError{command + ": " + o.flag + " needs a value"};
  return o;
}

}  // namespace arraytool

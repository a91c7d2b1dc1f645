// Text from a file, or a file name, made safe to print on a terminal: control
// characters are shown escaped (\r, \t, \033, ...) so that a file holding
// escape sequences cannot retitle, recolour or clear the terminal it is shown
// on. Printable ASCII and well-formed UTF-8 characters stay as they are.
#pragma once
#include <string>
#include <string_view>

namespace records {

std::string printable(std::string_view text);

}  // namespace records

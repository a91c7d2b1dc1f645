// Free-form reading of real values in 8-byte precision: items separated by
// blanks, commas or line ends (tab and carriage return count as blanks, a
// semicolon as a comma), null items, repeat counts r*v and r*, the slash, and
// statements that span lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace rgen {

class listread {
 public:
  explicit listread(std::string_view text) : text_(text) {}

  // Passes over one line whatever it holds; false when there is none.
  bool skipline();

  // One statement of n items, starting on the current line. Items that are
  // null, or that follow a slash, keep their values. Afterwards the rest of the
  // line where the statement ended is passed over.
  // Returns 0, -1 when the text ends before the last item, or the 1-based
  // position of the first unreadable item.
  int read(double* items, std::size_t n);

 private:
  void endline();
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace rgen

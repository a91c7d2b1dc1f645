// Whole input files in memory, taken apart line by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rgen {

enum class loaded { ok, cannot_open, cannot_read };

// Reads the whole file. A name that ends in blanks is used without them.
// A directory counts as a file that cannot be opened.
loaded slurp(std::string_view name, std::string& content);

// Walks the lines of a text; a line ends at a line feed, which is not part of
// it, and the last line need not have one. Lines are read whole.
class lines {
 public:
  explicit lines(std::string_view text) : text_(text) {}
  // The next line, or false at the end of the text.
  bool next(std::string_view& line);
  // Offset of the next line in the text.
  std::size_t offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace rgen

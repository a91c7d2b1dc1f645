// rgen's messages: warnings and the one fatal message of a run, laid out as
// records of at most 80 columns on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rgen {

// Lays out a message part by part. A text part goes into the current record
// unless the record would reach 80 columns, in which case it starts a new one;
// a part is never split. A record starts with one blank.
class message {
 public:
  message& text(std::string_view part);
  // One blank, a minus sign if negative, the digits.
  message& integer(long long number);
  // The whole message, its last record ended by a newline.
  std::string str() const;

 private:
  std::string out_;
  std::size_t rec_ = 0;  // length of the current record
};

// A fatal end of the run: the laid-out message for standard output.
struct fatal {
  std::string message;
};
// Empty while the run goes on.
using status = std::optional<fatal>;

// The text without its trailing blanks.
fatal error(std::string_view text);
// The text, one blank, the file name (both without trailing blanks).
fatal error2(std::string_view text, std::string_view file);
// The text, one blank, the number.
fatal errorint(std::string_view text, long long number);

// The one warning after which the run goes on.
std::string outside_warning(std::string_view line);

}  // namespace rgen

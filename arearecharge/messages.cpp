/*
 * Builds the texts of fatal messages and warnings in one buffer, with a line's length so far in
 * rec_. Lines start with a blank and break between parts, not inside them; str() adds the closing
 * newline.
 */
#include "messages.h"

#include <cstdlib>

#include "tokens.h"

namespace rgen {

namespace {
constexpr std::size_t limit = 80;
}

message& message::text(std::string_view part) {
  // At 70 characters a part of 9 still fits, while one of 10 would reach 80 and starts a new line.
  if (rec_ > 0 && rec_ + part.size() >= limit) {
    out_ += '\n';
    rec_ = 0;
  }
  if (rec_ == 0) {
    out_ += ' ';
    rec_ = 1;
  }
  out_ += part;
  rec_ += part.size();
  return *this;
}

message& message::integer(long long number) {
  // Negated as unsigned, because the smallest long long has no positive counterpart and negating
  // it directly would overflow.
  std::string digits = std::to_string(number < 0 ? -static_cast<unsigned long long>(number)
                                                 : static_cast<unsigned long long>(number));
  if (rec_ > 0 && rec_ + digits.size() >= limit) {
    out_ += '\n';
    rec_ = 0;
  }
  std::string part = " ";
  if (number < 0) part += '-';
  part += digits;
  out_ += part;
  rec_ += part.size();
  return *this;
}

std::string message::str() const { return out_ + '\n'; }

fatal error(std::string_view text) { return {message().text(trim(text)).str()}; }

fatal error2(std::string_view text, std::string_view file) {
  return {message().text(trim(text)).text(" ").text(trim(file)).str()};
}

fatal errorint(std::string_view text, long long number) {
  return {message().text(trim(text)).text(" ").integer(number).str()};
}

std::string outside_warning(std::string_view line) {
  return message().text("AREA outside domain ").text(trim(line)).str();
}

}  // namespace rgen

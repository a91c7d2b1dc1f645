/*
 * Reads list-style numbers from a text held in memory, moving one position forward through it.
 * read() takes a statement token by token, stores values straight into the caller's array and
 * leaves null items untouched, so the caller sets any defaults beforehand. Both read() and
 * skipline() finish through endline(), which leaves the position at the start of a line or at the
 * end of the text.
 */
#include "listread.h"

#include <cstdint>

#include "tokens.h"

namespace rgen {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool separator(char c) { return blank(c) || c == ',' || c == ';' || c == '/'; }

constexpr std::uint64_t maxrepeat = 200000000;

// The repeat count before a '*': a positive integer no larger than 200000000.
bool repeat(std::string_view text, std::uint64_t& r) {
  if (text.empty()) return false;
  r = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so a long row of digits is refused before the 64-bit count can
    // overflow.
    if (r > maxrepeat) return false;
  }
  return r != 0;
}

}  // namespace

void listread::endline() {
  std::size_t end = text_.find('\n', pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
}

bool listread::skipline() {
  if (pos_ >= text_.size()) return false;
  endline();
  return true;
}

int listread::read(double* items, std::size_t n) {
  std::size_t k = 0;
  // True where a comma would stand for a null item: at the start of the
  // statement and right after a comma.
  bool aftercomma = true;
  while (k < n) {
    while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
    // Items stored before the text ran out keep their new values; the array is not restored.
    if (pos_ >= text_.size()) return -1;
    char c = text_[pos_];
    if (c == ',' || c == ';') {
      ++pos_;
      // A comma after a value just ends it. In "1,,3" the first comma closes the 1 and the second
      // counts a null, so 3 goes to the third item.
      if (aftercomma) ++k;  // null item
      aftercomma = true;
      continue;
    }
    if (c == '/') {
      endline();
      return 0;
    }
    std::size_t b = pos_;
    while (pos_ < text_.size() && !separator(text_[pos_])) ++pos_;
    std::string_view tok = text_.substr(b, pos_ - b);
    aftercomma = false;

    std::size_t star = tok.find('*');
    if (star == std::string_view::npos) {
      if (!readnumber(tok, items[k], true)) return static_cast<int>(k + 1);
      ++k;
      continue;
    }
    std::uint64_t r = 0;
    if (!repeat(tok.substr(0, star), r)) return static_cast<int>(k + 1);
    // A repeat count beyond the statement's end is cut to the room left: 5*2 with two items to go
    // fills two.
    std::size_t count = r < n - k ? static_cast<std::size_t>(r) : n - k;
    std::string_view value = tok.substr(star + 1);
    if (value.empty()) {
      k += count;  // r null items
      continue;
    }
    double v = 0.0;
    if (!readnumber(value, v, true)) return static_cast<int>(k + 1);
    for (std::size_t j = 0; j < count; ++j) items[k + j] = v;
    k += count;
  }
  endline();
  return 0;
}

}  // namespace rgen

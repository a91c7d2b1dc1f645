// Free-form reading: items in free layout, separated by blanks, commas or line
// ends, with null values, repeat counts, a slash that ends the statement, quoted
// texts, and statements that span lines. Also the "(G32.0)" read of a text.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "records/files.h"
#include "records/stop.h"

namespace records {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_token(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '/';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != b[i]) return false;
  return true;
}

bool is_subnormal_or_zero(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return ((bits >> 23) & 0xff) == 0;
}

// Converts a checked, normalized number text to the nearest 4-byte real. The
// fast conversion is exact; where the result overflows or is tiny, the C
// library's conversion is used, which also raises the overflow or underflow
// flag that the rounding really raises.
float to_float(const char* b, const char* e, bool nonzero_digits) {
  float v = 0.0f;
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc() && !(nonzero_digits && is_subnormal_or_zero(v))) return v;
  std::string s(b, e);
  return std::strtof(s.c_str(), nullptr);
}

}  // namespace

// Parses a real written as: optional sign; digits with an optional decimal
// point; an optional exponent (a letter E, D or Q in either case followed by an
// optionally signed integer, or a sign followed by digits); or Inf, Infinity,
// NaN in any case. `letters` says which exponent letters are allowed.
bool parse_real(std::string_view t, float& out, std::string_view letters = "edq") {
  char buf[96];
  std::string big;
  char* w = buf;
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view rest = t.substr(i);
  if (equals_nocase(rest, "inf") || equals_nocase(rest, "infinity") || equals_nocase(rest, "nan")) {
    const char* word = lower(rest[0]) == 'n' ? "nan" : "inf";
    std::string s = std::string(negative ? "-" : "") + word;
    float v = 0.0f;
    std::from_chars(s.data(), s.data() + s.size(), v);
    out = v;
    return true;
  }
  if (t.size() + 8 > sizeof buf) {
    big.resize(t.size() + 8);
    w = big.data();
  }
  char* start = w;
  if (negative) *w++ = '-';
  bool digits = false, nonzero = false;
  while (i < t.size() && is_digit(t[i])) {
    digits = true;
    nonzero |= t[i] != '0';
    *w++ = t[i++];
  }
  if (i < t.size() && t[i] == '.') {
    *w++ = t[i++];
    while (i < t.size() && is_digit(t[i])) {
      digits = true;
      nonzero |= t[i] != '0';
      *w++ = t[i++];
    }
  }
  if (!digits) return false;
  if (i < t.size()) {
    char c = lower(t[i]);
    bool letter = letters.find(c) != std::string_view::npos;
    if (!letter && c != '+' && c != '-') return false;
    if (letter) ++i;
    *w++ = 'e';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) *w++ = t[i++];
    bool exp_digits = false;
    while (i < t.size() && is_digit(t[i])) {
      exp_digits = true;
      *w++ = t[i++];
    }
    if (!exp_digits || i != t.size()) return false;
  }
  out = to_float(start, w, nonzero);
  return true;
}

enum class IntResult { Ok, Bad, Overflow };

IntResult parse_int(std::string_view t, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return IntResult::Bad;
  std::int64_t v = 0;
  bool overflow = false;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return IntResult::Bad;
    if (!overflow) {
      v = v * 10 + (t[i] - '0');
      if (v > 2147483648LL) overflow = true;
    }
  }
  if (overflow || (!negative && v > 2147483647LL)) return IntResult::Overflow;
  out = std::int32_t(negative ? -v : v);
  return IntResult::Ok;
}

// One free-form statement over an input file.
class FreeFormReader {
 public:
  explicit FreeFormReader(InputFile& f) : f_(f), d_(f.data_.data()), n_(f.data_.size()) {}

  ReadStatus read(std::initializer_list<Item> items) {
    ReadStatus st;
    f_.stmt_line_ = f_.line_;
    int position = 0;
    for (const Item& it : items) {
      for (int k = 0; k < it.count; ++k) {
        ++position;
        Got g = next(it.kind == Item::Text);
        if (g.kind == Got::End) {
          st.code = -1;
          st.reason = "End of file";
          st.line = f_.line_;
          return st;
        }
        if (g.kind == Got::Slash) {
          finish();
          st.line = f_.stmt_line_;
          return st;
        }
        if (g.kind == Got::Error) return fail(g.error, position, g.discard_line);
        if (g.kind == Got::Null) continue;
        if (!store(it, k, g.text, position, st)) return st;
      }
    }
    finish();
    st.line = f_.stmt_line_;
    return st;
  }

 private:
  struct Got {
    enum Kind { Value, Null, Slash, End, Error } kind;
    std::string_view text;
    const char* error = nullptr;
    bool discard_line = true;
  };

  InputFile& f_;
  const char* d_;
  std::size_t n_;
  bool started_ = false;        // an item of this statement has been met
  bool comma_seen_ = false;     // the separator just consumed held a comma
  long repeat_left_ = 0;
  bool repeat_null_ = false;
  std::string_view repeat_text_;
  std::string quoted_;          // a delimited text, delimiters removed

  std::size_t& pos() { return f_.pos_; }

  void skip_line() {
    const char* nl = static_cast<const char*>(std::memchr(d_ + pos(), '\n', n_ - pos()));
    if (nl) {
      pos() = std::size_t(nl - d_) + 1;
      ++f_.line_;
    } else {
      pos() = n_;
    }
  }
  // The rest of the line on which the statement ended is discarded.
  void finish() {
    if (pos() < n_) skip_line();
  }

  // After a value: blanks, then at most one comma.
  void separator() {
    while (pos() < n_ && is_blank(d_[pos()])) ++pos();
    comma_seen_ = false;
    if (pos() < n_ && (d_[pos()] == ',' || d_[pos()] == ';')) {
      ++pos();
      comma_seen_ = true;
    }
  }

  Got error(const char* what, bool discard_line = true) { return Got{Got::Error, {}, what, discard_line}; }

  Got next(bool text_item) {
    if (repeat_left_ > 0) {
      --repeat_left_;
      return repeat_null_ ? Got{Got::Null, {}} : Got{Got::Value, repeat_text_};
    }
    for (;;) {
      while (pos() < n_ && is_blank(d_[pos()])) ++pos();
      if (pos() >= n_) return Got{Got::End, {}};
      char c = d_[pos()];
      if (c == '\n') {
        ++pos();
        ++f_.line_;
        continue;
      }
      if (!started_) f_.stmt_line_ = f_.line_;
      if (c == ',' || c == ';') {
        ++pos();
        if (!started_ || comma_seen_) {  // nothing but blanks since the last comma
          started_ = true;
          comma_seen_ = true;
          return Got{Got::Null, {}};
        }
        comma_seen_ = true;  // the comma of the separator after a line end
        continue;
      }
      if (c == '/') return Got{Got::Slash, {}};
      break;
    }
    started_ = true;
    std::size_t b = pos();
    // A repeat count "r*" in front of the value.
    std::size_t k = b;
    while (k < n_ && is_digit(d_[k])) ++k;
    if (k > b && k < n_ && d_[k] == '*') {
      std::int64_t r = 0;
      bool overflow = false;
      for (std::size_t j = b; j < k; ++j) {
        r = r * 10 + (d_[j] - '0');
        if (r > 200000000) {
          overflow = true;
          break;
        }
      }
      pos() = k + 1;
      if (overflow) return error("Repeat count overflow in item %d of list input");
      if (r == 0) return error("Zero repeat count in item %d of list input");
      if (pos() >= n_ || ends_token(d_[pos()])) {
        separator();
        repeat_null_ = true;
        repeat_left_ = r - 1;
        return Got{Got::Null, {}};
      }
      Got v = value(text_item);
      if (v.kind != Got::Value) return v;
      repeat_null_ = false;
      repeat_text_ = v.text;
      repeat_left_ = r - 1;
      return v;
    }
    return value(text_item);
  }

  Got value(bool text_item) {
    std::size_t b = pos();
    char c = d_[b];
    if (text_item && (c == '\'' || c == '"')) {
      quoted_.clear();
      std::size_t i = b + 1;
      for (;;) {
        if (i >= n_) {
          pos() = n_;
          return Got{Got::End, {}};
        }
        char ch = d_[i];
        if (ch == '\n') {
          ++f_.line_;
          ++i;
          continue;
        }
        if (ch == c) {
          if (i + 1 < n_ && d_[i + 1] == c) {
            quoted_ += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        quoted_ += ch;
        ++i;
      }
      pos() = i;
      if (pos() < n_ && !ends_token(d_[pos()])) return error("Invalid string input in item %d");
      separator();
      return Got{Got::Value, quoted_};
    }
    std::size_t e = b;
    while (e < n_ && !ends_token(d_[e])) ++e;
    pos() = e;
    separator();
    return Got{Got::Value, std::string_view(d_ + b, e - b)};
  }

  ReadStatus fail(const char* what, int position, bool discard_line) {
    ReadStatus st;
    st.code = 5010;
    char buf[160];
    std::snprintf(buf, sizeof buf, what, position);
    st.reason = buf;
    st.line = f_.line_;
    if (discard_line) finish();
    return st;
  }

  bool store(const Item& it, int k, std::string_view text, int position, ReadStatus& st) {
    switch (it.kind) {
      case Item::Int: {
        std::int32_t v;
        IntResult r = parse_int(text, v);
        if (r == IntResult::Bad) {
          st = fail("Bad integer for item %d in list input", position, true);
          return false;
        }
        if (r == IntResult::Overflow) {
          // Only the number and the separator after it are consumed.
          st = fail("Integer overflow while reading item %d", position, false);
          return false;
        }
        static_cast<std::int32_t*>(it.target)[k] = v;
        return true;
      }
      case Item::Real: {
        float v;
        if (!parse_real(text, v)) {
          st = fail("Bad real number in item %d of list input", position, true);
          return false;
        }
        static_cast<float*>(it.target)[k] = v;
        return true;
      }
      case Item::Text: {
        auto* s = static_cast<std::string*>(it.target);
        *s = fixed_text(text, std::size_t(it.length));
        return true;
      }
    }
    return true;
  }
};

ReadStatus InputFile::read(std::initializer_list<Item> items) {
  FreeFormReader r(*this);
  return r.read(items);
}

void InputFile::read_or_stop(std::initializer_list<Item> items) {
  ReadStatus st = read(items);
  if (!st.ok()) stop(name_, st.line, st.reason);
}

float read_g32(std::string_view text, const std::string& what) {
  std::string compact;
  for (char c : text.substr(0, std::min<std::size_t>(text.size(), 32)))
    if (c != ' ') compact += c;
  if (compact.empty()) return 0.0f;
  if (compact == "+" || compact == "-") return 0.0f;
  float v = 0.0f;
  // Words are not numbers here: only digits, a point, signs and E or D.
  for (char c : compact)
    if (!(is_digit(c) || c == '.' || c == '+' || c == '-' || lower(c) == 'e' || lower(c) == 'd'))
      stop(what, 0, "Bad value during floating point read");
  if (!parse_real(compact, v, "ed")) stop(what, 0, "Bad value during floating point read");
  return v;
}

}  // namespace records

// Free-form reading: items in free layout, separated by blanks, commas or line
// ends, with null values, repeat counts, a slash that ends the statement, quoted
// texts, and statements that span lines. Also the "(G32.0)" read of a text.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "records/files.h"
#include "records/plain.h"
#include "records/stop.h"

namespace records {
namespace {

// Character classes of free-form input.
constexpr unsigned char kBlank = 1, kEnd = 2;
constexpr auto classes = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', '\r'}) t[c] = kBlank | kEnd;
  for (unsigned char c : {'\n', ',', ';', '/'}) t[c] = kEnd;
  return t;
}();
bool is_blank(char c) { return classes[static_cast<unsigned char>(c)] & kBlank; }
bool ends_token(char c) { return classes[static_cast<unsigned char>(c)] & kEnd; }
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
float to_value(const char* b, const char* e, bool nonzero_digits, float*) {
  float v = 0.0f;
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc() && !(nonzero_digits && is_subnormal_or_zero(v))) return v;
  std::string s(b, e);
  return std::strtof(s.c_str(), nullptr);
}

double to_value(const char* b, const char* e, bool nonzero_digits, double*) {
  double v = 0.0;
  auto r = std::from_chars(b, e, v);
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bool tiny = ((bits >> 52) & 0x7ff) == 0;
  if (r.ec == std::errc() && !(nonzero_digits && tiny)) return v;
  std::string s(b, e);
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

// Parses a real written as: optional sign; digits with an optional decimal
// point; an optional exponent (a letter E, D or Q in either case followed by an
// optionally signed integer, or a sign followed by digits); or Inf, Infinity,
// NaN in any case. `letters` says which exponent letters are allowed.
template <class Real>
bool parse_real(std::string_view t, Real& out, std::string_view letters = "edq") {
  // Plain decimals ("-1063674.88", "40", ".5"): the exact mantissa and a power of
  // ten give the nearest 4-byte real in one rounding, or in two roundings when
  // the first cannot land on a midpoint of 4-byte reals.
  if (!t.empty()) {
    PlainNumber n;
    const char* e = scan_plain_number(t.data(), t.data() + t.size(), true, n);
    if (e == t.data() + t.size() && plain_real(n.mant, n.frac, n.neg, out)) return true;
  }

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
    Real v = 0;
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
  out = to_value(start, w, nonzero, static_cast<Real*>(nullptr));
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
  explicit FreeFormReader(InputFile& f)
      : f_(f), d_(f.content().data()), n_(f.content().size()), p_(f.cursor().pos), line_(f.cursor().line) {}

  // Reads one statement and leaves the file positioned after it.
  ReadStatus read(std::span<const Item> items) {
    ReadStatus st = statement(items);
    f_.hand_back({p_, line_, stmt_line_});
    return st;
  }

 private:
  // A plainly written real, element k: from its digits where that is exact,
  // else from its text.
  template <class Real>
  static bool plain_store(const Item& it, int k, const PlainNumber& n, std::string_view text) {
    Real v;
    if (!plain_real(n.mant, n.frac, n.neg, v) && !parse_real(text, v)) return false;
    static_cast<Real*>(it.target)[k] = v;
    return true;
  }

  // The common statement: plain numbers and unquoted words, separated by blanks
  // and line ends. Returns false, having changed no position, when anything else
  // is met; the general reader then takes the statement from its start.
  bool plain_statement(std::span<const Item> items) {
    std::size_t p = p_;
    int line = line_;
    int first_line = -1;
    for (const Item& it : items) {
      for (int k = 0; k < it.count; ++k) {
        for (;;) {
          p = std::size_t(skip_spaces8(d_ + p, d_ + n_) - d_);
          if (p >= n_) return false;
          char c = d_[p];
          if (is_blank(c)) {
            ++p;
          } else if (c == '\n') {
            ++p;
            ++line;
          } else {
            break;
          }
        }
        if (first_line < 0) first_line = line;
        if (it.kind == Item::Text) {
          if (!plain_word(it, p)) return false;
          continue;
        }
        const std::size_t b = p;
        PlainNumber num;
        const char* e = scan_plain_number(d_ + p, d_ + n_, it.kind != Item::Int, num);
        if (!e) return false;
        p = std::size_t(e - d_);
        if (p < n_ && !(is_blank(d_[p]) || d_[p] == '\n')) return false;
        if (it.kind == Item::Int) {
          if (num.mant > 2147483647u + std::uint64_t(num.neg)) return false;
          static_cast<std::int32_t*>(it.target)[k] =
              num.neg ? std::int32_t(-std::int64_t(num.mant)) : std::int32_t(num.mant);
        } else if (it.kind == Item::Real) {
          if (!plain_store<float>(it, k, num, std::string_view(d_ + b, p - b))) return false;
        } else {
          if (!plain_store<double>(it, k, num, std::string_view(d_ + b, p - b))) return false;
        }
      }
    }
    p_ = p;
    line_ = line;
    stmt_line_ = first_line < 0 ? line : first_line;
    finish();
    return true;
  }

  // An unquoted word for a text item: characters up to a blank or a line end,
  // none of them a separator, a quote or a repeat mark.
  bool plain_word(const Item& it, std::size_t& p) {
    const std::size_t b = p;
    while (p < n_) {
      const char c = d_[p];
      if (is_blank(c) || c == '\n') break;
      if (ends_token(c) || c == '\'' || c == '"' || c == '*') return false;
      ++p;
    }
    *static_cast<std::string*>(it.target) =
        fixed_text(std::string_view(d_ + b, p - b), std::size_t(it.length));
    return true;
  }

  ReadStatus statement(std::span<const Item> items) {
    ReadStatus st;
    if (plain_statement(items)) {
      st.line = stmt_line_;
      return st;
    }
    stmt_line_ = line_;
    int position = 0;
    for (const Item& it : items) {
      for (int k = 0; k < it.count; ++k) {
        ++position;
        Got g = next(it.kind == Item::Text);
        if (g.kind == Got::End) {
          st.code = -1;
          st.reason = "End of file";
          st.line = line_;
          st.cut_short = started_;
          return st;
        }
        if (g.kind == Got::Slash) {
          finish();
          st.line = stmt_line_;
          return st;
        }
        if (g.kind == Got::Error) return fail(g.error, position, g.discard_line);
        if (g.kind == Got::Null) continue;
        if (!store(it, k, g.text, position, st)) return st;
      }
    }
    finish();
    st.line = stmt_line_;
    return st;
  }

  struct Got {
    enum Kind { Value, Null, Slash, End, Error } kind;
    std::string_view text;
    const char* error = nullptr;
    bool discard_line = true;
  };

  InputFile& f_;
  const char* d_;
  std::size_t n_;
  std::size_t p_;  // read position
  int line_;       // line number at p_
  int stmt_line_ = 0;
  bool started_ = false;        // an item of this statement has been met
  bool comma_seen_ = false;     // the separator just consumed held a comma
  long repeat_left_ = 0;
  bool repeat_null_ = false;
  std::string_view repeat_text_;
  std::string quoted_;          // a delimited text, delimiters removed


  void skip_line() {
    const char* nl = static_cast<const char*>(std::memchr(d_ + p_, '\n', n_ - p_));
    if (nl) {
      p_ = std::size_t(nl - d_) + 1;
      ++line_;
    } else {
      p_ = n_;
    }
  }
  // The rest of the line on which the statement ended is discarded.
  void finish() {
    if (p_ < n_) skip_line();
  }

  // After a value: blanks, then at most one comma.
  void separator() {
    while (p_ < n_ && is_blank(d_[p_])) ++p_;
    comma_seen_ = false;
    if (p_ < n_ && (d_[p_] == ',' || d_[p_] == ';')) {
      ++p_;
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
      while (p_ < n_ && is_blank(d_[p_])) ++p_;
      if (p_ >= n_) return Got{Got::End, {}};
      char c = d_[p_];
      if (c == '\n') {
        ++p_;
        ++line_;
        continue;
      }
      if (!started_) stmt_line_ = line_;
      if (c == ',' || c == ';') {
        ++p_;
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
    std::size_t b = p_;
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
      p_ = k + 1;
      if (overflow) return error("Repeat count overflow in item %d of list input");
      if (r == 0) return error("Zero repeat count in item %d of list input");
      if (p_ >= n_ || ends_token(d_[p_])) {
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
    // A number item whose field holds a "*" behind anything but digits: its
    // repeat count is not a number ("x*5", "1.5*2", "*5").
    if (!text_item) {
      std::size_t e = b;
      while (e < n_ && !ends_token(d_[e]) && d_[e] != '*') ++e;
      if (e < n_ && d_[e] == '*') return error("Bad repeat count in item %d of list input");
    }
    return value(text_item);
  }

  Got value(bool text_item) {
    std::size_t b = p_;
    char c = d_[b];
    if (text_item && (c == '\'' || c == '"')) {
      quoted_.clear();
      std::size_t i = b + 1;
      for (;;) {
        if (i >= n_) {
          p_ = n_;
          return Got{Got::End, {}};
        }
        char ch = d_[i];
        if (ch == '\n') {
          ++line_;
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
      p_ = i;
      if (p_ < n_ && !ends_token(d_[p_])) return error("Invalid string input in item %d");
      separator();
      return Got{Got::Value, quoted_};
    }
    std::size_t e = b;
    while (e < n_ && !ends_token(d_[e])) ++e;
    p_ = e;
    separator();
    return Got{Got::Value, std::string_view(d_ + b, e - b)};
  }

  ReadStatus fail(const char* what, int position, bool discard_line) {
    ReadStatus st;
    st.code = 5010;
    char buf[160];
    std::snprintf(buf, sizeof buf, what, position);
    st.reason = buf;
    st.line = line_;
    if (discard_line) finish();
    return st;
  }

  // A 4-byte or 8-byte real item, element k.
  template <class Real>
  bool store_real(const Item& it, int k, std::string_view text, int position, ReadStatus& st) {
    Real v;
    if (!parse_real(text, v)) {
      st = fail("Bad real number in item %d of list input", position, true);
      return false;
    }
    static_cast<Real*>(it.target)[k] = v;
    return true;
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
      case Item::Real:
        return store_real<float>(it, k, text, position, st);
      case Item::Double:
        return store_real<double>(it, k, text, position, st);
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
  return r.read(std::span<const Item>(items.begin(), items.size()));
}

bool InputFile::next_record(std::initializer_list<Item> items) {
  return next_record(std::span<const Item>(items.begin(), items.size()));
}

bool InputFile::next_record(std::span<const Item> items) {
  FreeFormReader reader(*this);
  ReadStatus st = reader.read(items);
  if (st.end() && !st.cut_short) return false;
  if (st.cut_short) stop(name_, stmt_line_, "End of file inside a record");
  if (st.bad()) stop(name_, st.line, st.reason);
  return true;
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
  float v = 0.0f;
  // Words are not numbers here: only digits, a point, signs and E or D.
  for (char c : compact)
    if (!(is_digit(c) || c == '.' || c == '+' || c == '-' || lower(c) == 'e' || lower(c) == 'd'))
      stop(what, 0, "Bad value during floating point read");
  if (!parse_real(compact, v, "ed")) stop(what, 0, "Bad value during floating point read");
  return v;
}

}  // namespace records

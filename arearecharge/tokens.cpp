/*
 * Cleans input lines and cuts them into words, integers and reals. linefix has to run first, since
 * the readers take only the blank as a separator and a tab left in place would become part of a
 * token. The readers share no state but the caller's pos, which moves forward from token to token.
 * intin and realin cut a token with bare_token and leave the conversion to readint and readnumber,
 * which accept a text only as a whole.
 */
#include "tokens.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model.h"
#include "records/plain.h"

namespace rgen {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded to capitals, so word must be given in capitals.
bool same_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != word[i]) return false;
  return true;
}

// Skips blanks and takes the characters up to the next blank.
bool bare_token(std::string_view line, std::size_t& pos, std::string_view& token) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) return false;
  std::size_t b = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  token = line.substr(b, pos - b);
  return true;
}

}  // namespace

int linefix(std::string& line) {
  for (char& c : line) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 128 up go too: a two-byte UTF-8 letter becomes two blanks, and the line keeps its
    // length.
    if (u < ' ' || u > '~') c = ' ';
  }
  // The replacement has already been made, so a tab before '#' is now a blank and the line counts
  // as data.
  if (!line.empty() && line[0] == '#') return 1;
  if (line.find_first_not_of(' ') == std::string::npos) return -1;
  return 0;
}

int charin(std::string_view line, std::size_t& pos, std::string& token) {
  token.clear();
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) return -1;
  if (line[pos] == '"') {
    std::size_t close = line.find('"', pos + 1);
    // pos stays on the open quote, so a repeated call fails the same way.
    if (close == std::string_view::npos) return -1;
    token = fit(line.substr(pos + 1, close - pos - 1), tokenwidth);
    // pos passes the whole quotation even when the token was cut, and no blank need follow: "ab"cd
    // gives ab, then cd.
    pos = close + 1;
    return 0;
  }
  std::size_t b = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  token = fit(line.substr(b, pos - b), tokenwidth);
  return 0;
}

int intin(std::string_view line, std::size_t& pos, std::int32_t& value) {
  value = 0;
  std::string_view t;
  if (!bare_token(line, pos, t)) return -1;
  std::int32_t v = 0;
  // pos is already past the bad token, and value keeps its 0.
  if (!readint(t, v)) return 1;
  value = v;
  return 0;
}

int realin(std::string_view line, std::size_t& pos, double& value) {
  value = 0.0;
  std::string_view t;
  if (!bare_token(line, pos, t)) return -1;
  double v = 0.0;
  if (!readnumber(t, v, false)) return 1;
  value = v;
  return 0;
}

void uppercase(std::string& text) {
  for (char& c : text) c = upper(c);
}

std::size_t length0(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

std::size_t length(std::string_view text) {
  std::size_t n = length0(text);
  return n == 0 ? 1 : n;
}

bool readint(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const bool neg = text[0] == '-';
  std::size_t i = neg || text[0] == '+' ? 1 : 0;
  // Leading zeros do not count toward the scanner's 18 digits.
  while (i + 1 < text.size() && text[i] == '0') ++i;
  // The zero skip stops at the last character, so "000" still has a digit to read, while "-" and
  // "+-5" fail here.
  if (i == text.size() || !digit(text[i])) return false;
  records::PlainNumber n;
  const char* end = text.data() + text.size();
  if (records::scan_plain_number(text.data() + i, end, false, n) != end) return false;
  if (n.mant > 2147483647u + std::uint64_t(neg)) return false;  // -2147483648 at the most
  // Negated in 64 bits, because 2147483648 does not fit in 32 signed bits before the sign is
  // applied.
  value = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n.mant)) : static_cast<std::int32_t>(n.mant);
  return true;
}

bool readnumber(std::string_view text, double& value, bool words) {
  // A plainly written number: from its digits where that is exact.
  if (!text.empty()) {
    records::PlainNumber n;
    const char* end = text.data() + text.size();
    if (records::scan_plain_number(text.data(), end, true, n) == end && records::plain_real(n.mant, n.frac, n.neg, value))
      return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (words) {
    std::string_view w = text.substr(i);
    if (same_word(w, "INF") || same_word(w, "INFINITY")) {
      value = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return true;
    }
    if (same_word(w, "NAN")) {
      value = neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
      return true;
    }
  }
  // Mantissa: digits with an optional point, at least one digit.
  std::string buf;
  buf.reserve(text.size() + 2);
  std::size_t ndigit = 0;
  bool nonzero = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (digit(c)) {
      ++ndigit;
      nonzero = nonzero || c != '0';
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    buf += c;
  }
  if (ndigit == 0) return false;
  // Exponent: a letter and an optionally signed integer, or a sign and digits.
  if (i < text.size()) {
    char c = upper(text[i]);
    // strtod knows only e as the decimal exponent letter, so 1.5D3 is passed on as 1.5e3 and 1.5-3
    // as 1.5e-3.
    if (c == 'E' || c == 'D' || (words && c == 'Q')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        buf += 'e';
        buf += text[i++];
      } else {
        buf += 'e';
      }
    } else if (c == '+' || c == '-') {
      buf += 'e';
      buf += text[i++];
    } else {
      return false;
    }
    std::size_t nexp = 0;
    for (; i < text.size() && digit(text[i]); ++i, ++nexp) buf += text[i];
    if (nexp == 0 || i != text.size()) return false;
  }
  double m = 0.0;
  // With zero digits only, the value is zero whatever the exponent, so strtod is not needed.
  if (nonzero) {
    errno = 0;
    m = std::strtod(buf.c_str(), nullptr);
  }
  // The sign was kept out of buf; applying it here turns a zero with a minus into negative zero.
  value = neg ? -m : m;
  return true;
}

}  // namespace rgen

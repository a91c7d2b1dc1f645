#include "runs/totals.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace runyears {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A fixed field of two decimals, in hundredths: ok when it holds such a number,
// stars when it is filled with asterisks.
struct Field {
  bool ok = false, stars = false;
  int64_t cents = 0;
};

Field fixed_field(const std::string& line, size_t at, size_t width) {
  Field f;
  if (line.size() < at + width) return f;
  std::string t = trim(line.substr(at, width));
  if (!t.empty() && t.find_first_not_of('*') == std::string::npos) {
    f.stars = true;
    return f;
  }
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && t[i] == '-') neg = true, ++i;
  int64_t v = 0;
  int decimals = -1;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else {
      return f;
    }
  }
  if (decimals != 2) return f;
  f.ok = true;
  f.cents = neg ? -v : v;
  return f;
}

std::string cents_text(int64_t cents) {
  char buf[48];
  int64_t mag = cents < 0 ? -cents : cents;
  std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%02" PRId64, cents < 0 ? "-" : "", mag / 100, mag % 100);
  return buf;
}

std::string field_text(const Field& f) { return f.stars ? "*" : f.ok ? cents_text(f.cents) : "-"; }

// Adds fields up; "*" when one overflowed, "-" when one is missing or none was seen.
struct Sum {
  int64_t cents = 0;
  int n = 0;
  bool stars = false, bad = false;
  void add(const Field& f) {
    ++n;
    if (f.stars)
      stars = true;
    else if (!f.ok)
      bad = true;
    else
      cents += f.cents;
  }
  std::string text() const { return bad || n == 0 ? "-" : stars ? "*" : cents_text(cents); }
};

// A list-style real on a line of its own.
std::string list_real(const std::string& line) {
  std::string t = trim(line);
  if (t.empty()) return "-";
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return "-";
  if (!std::isfinite(v)) return "*";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

Totals read_totals(Kind kind, const std::string& check_text) {
  std::vector<std::string> lines = lines_of(check_text);
  Totals t;
  if (kind == Kind::allocator) {
    Sum pump, rech;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      // "(i6,2(1x,a11),2f10.2)": month, the two file names, the two sums
      if (l.size() == 50 && l.compare(14, 4, ".pmp") == 0 && l.compare(26, 4, ".rcg") == 0) {
        pump.add(fixed_field(l, 30, 10));
        rech.add(fixed_field(l, 40, 10));
      }
      // closing table: " agwfile     sum(acres) mifile        sum(m&i)", then its line
      if (trim(l).rfind("agwfile", 0) == 0 && i + 1 < lines.size())
        t.acres = field_text(fixed_field(lines[i + 1], 13, 10));
      // the year's totals of wellfluxv10: a label, then its value
      if (i + 1 < lines.size()) {
        std::string label = trim(l);
        if (label == "pumping") t.pumping = list_real(lines[i + 1]);
        if (label == "gw returns") t.recharge = list_real(lines[i + 1]);
        if (label == "gw acres") t.acres = list_real(lines[i + 1]);
      }
    }
    if (pump.n > 0) t.pumping = pump.text();
    if (rech.n > 0) t.recharge = rech.text();
  } else {
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      // "(1x,a,t19,f10.2)" with "Annual sum af:"
      if (l.rfind(" Annual sum af:", 0) == 0) t.recharge = field_text(fixed_field(l, 18, 10));
      // "       aswfile   sum(acres)", then "(6x,1x,a11,f10.2)"
      if (trim(l) == "aswfile   sum(acres)" && i + 1 < lines.size())
        t.acres = field_text(fixed_field(lines[i + 1], 18, 10));
    }
  }
  return t;
}

bool is_warning(const std::string& l) {
  return l.find("WARNING") != std::string::npos || l.find("outside dimension limits") != std::string::npos ||
         l.rfind("Note: The following floating-point exceptions", 0) == 0;
}

int count_warnings(const std::string& console) {
  int n = 0;
  for (const std::string& l : lines_of(console))
    if (is_warning(l)) ++n;
  return n;
}

}  // namespace runyears

/*
 * Turns the text of --years or of a period file into a list of years and factors, in the order
 * they are written. Both readers check the shape of a year and then hand it to one helper that
 * refuses a repeat, so the list they return is never empty and holds no year twice. A bad entry
 * ends the reading with a PeriodError instead of being skipped. A year may come back with an empty
 * factor, which main refuses when an allocator is to run.
 */
#include "period.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "records/printable.h"
#include "records/tool_files.h"

namespace runyears {

namespace {

// Four digits, the first not a zero: a year from 1000 to 9999, written as
// the programs write it.
bool is_year(const std::string& t) {
  if (t.size() != 4 || t[0] == '0') return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void add_year(std::vector<PeriodYear>& out, std::set<std::string>& seen, const std::string& year,
              const std::string& factor, const std::string& where) {
  if (!seen.insert(year).second) throw PeriodError(where + "year " + year + " is given twice");
  out.push_back({year, factor});
}

}  // namespace

bool valid_factor(const std::string& t) {
  if (t.empty() || t.size() > 10) return false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "+" stop
  // here.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != t.size()) return false;
  // As the allocators take it: a 4-byte real, finite and above zero.
  const float value = std::strtof(t.c_str(), nullptr);
  // The text can be well formed and still not fit: "1e39" overflows to infinity and "1e-50"
  // underflows to zero in a 4-byte real, so both are refused, as is a value with a minus sign.
  return std::isfinite(value) && value > 0;
}

std::vector<PeriodYear> years_from_list(const std::string& list, const std::string& factor) {
  std::vector<PeriodYear> out;
  std::set<std::string> seen;
  std::stringstream items(list);
  std::string item;
  bool any = false;
  while (std::getline(items, item, ',')) {
    any = true;
    const std::string where = "--years " + list + ": ";
    // "1990-1995" splits at index 4 into "1990" and "1995"; without a dash the whole item is both
    // first and last. Blanks are not trimmed, so " 1991" fails the year check.
    size_t dash = item.find('-');
    std::string first = item.substr(0, dash);
    std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
    if (!is_year(first) || !is_year(last))
      throw PeriodError(where + "'" + item + "' is not a year (four digits) or a span FIRST-LAST");
    int a = std::stoi(first), b = std::stoi(last);
    if (a > b) throw PeriodError(where + "the span " + item + " ends before it starts");
    // Overlapping spans are caught here: "1990-1995,1993" throws at the second 1993.
    for (int y = a; y <= b; ++y) add_year(out, seen, std::to_string(y), factor, where);
  }
  // getline yields no empty item after a final comma, so "1990," has to be caught by its last
  // character. Testing any first keeps back() off an empty string.
  if (!any || list.back() == ',') throw PeriodError("--years wants years, as in 1990-2020");
  return out;
}

std::vector<PeriodYear> years_from_file(const std::string& path, const std::string& default_factor) {
  std::string text;
  try {
    text = records::read_bounded(path, period_most);
  } catch (const records::ToolFileError& e) {
    throw PeriodError(e.missing() ? "cannot open the period file " + records::printable(path)
                                  : "the period file " + std::string(e.what()));
  }
  return years_from_text(text, path, default_factor);
}

std::vector<PeriodYear> years_from_text(const std::string& text, const std::string& path,
                                        const std::string& default_factor) {
  std::istringstream in(text);
  std::vector<PeriodYear> out;
  std::set<std::string> seen;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::string where = records::printable(path) + ":" + std::to_string(n) + ": ";
    std::istringstream fields(line);
    std::string year, factor, extra;
    // Extraction skips white space, a carriage return included, so a blank line yields no year and
    // is passed over.
    if (!(fields >> year) || year[0] == '#') continue;
    fields >> factor >> extra;
    if (!is_year(year)) throw PeriodError(where + "'" + year + "' is not a year (four digits, 1000 to 9999)");
    if (!extra.empty() && extra[0] != '#')
      throw PeriodError(where + "a line holds a year and its factor, and then '" + extra + "'");
    if (!factor.empty() && factor[0] == '#') factor.clear();
    if (!factor.empty() && !valid_factor(factor))
      throw PeriodError(where + "'" + factor + "' is not a factor (a number above zero of at most ten characters)");
    add_year(out, seen, year, factor.empty() ? default_factor : factor, where);
  }
  if (out.empty()) throw PeriodError(path + ": no years in the period file");
  return out;
}

}  // namespace runyears

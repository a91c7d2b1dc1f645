#include "grid/arrayfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "records/printable.h"

namespace grid {

namespace {

constexpr std::size_t row_chars = std::size_t(ncol) * 6;  // 1956
constexpr std::int64_t record_bytes = std::int64_t(nnode) * 8;  // 430320
constexpr std::size_t binary_bytes = std::size_t(record_bytes) + 16;  // 430336

[[noreturn]] void fail(const std::string& name, const std::string& what) {
  throw ArrayFileError(records::printable(name) + ": " + what);
}
[[noreturn]] void fail_at(const std::string& name, std::size_t line, const std::string& what) {
  throw ArrayFileError(records::printable(name) + ", line " + std::to_string(line) + ": " + what);
}

ArrayFile empty_array(ArrayFileLayout layout, CellMark initial) {
  ArrayFile a;
  a.layout = layout;
  a.value.assign(std::size_t(nnode), 0.0);
  a.mark.assign(std::size_t(nnode), initial);
  return a;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Not-a-number and infinite values, spelled exactly as the programs write
// them: in a fixed field of 6 or 7 characters NaN, Inf, +Inf or -Inf (the
// earlier editions sign a positive infinity); as a list-style item of the plot
// files NaN, Infinity, +Infinity or -Infinity; in the area-return arrays, which
// print their values, NAN., INF. or -INF. Any other spelling is damage.
enum class Words { Field, ListStyle, Printed };

bool non_finite(std::string_view t, Words words, double& v) {
  static constexpr double inf = std::numeric_limits<double>::infinity();
  struct Spelling {
    Words words;
    const char* text;
    double value;
  };
  static const Spelling spellings[] = {
      {Words::Field, "NaN", std::numeric_limits<double>::quiet_NaN()},
      {Words::Field, "Inf", inf},
      {Words::Field, "+Inf", inf},
      {Words::Field, "-Inf", -inf},
      {Words::ListStyle, "NaN", std::numeric_limits<double>::quiet_NaN()},
      {Words::ListStyle, "Infinity", inf},
      {Words::ListStyle, "+Infinity", inf},
      {Words::ListStyle, "-Infinity", -inf},
      {Words::Printed, "NAN.", std::numeric_limits<double>::quiet_NaN()},
      {Words::Printed, "INF.", inf},
      {Words::Printed, "-INF.", -inf},
  };
  for (const Spelling& s : spellings)
    if (s.words == words && t == s.text) {
      v = s.value;
      return true;
    }
  return false;
}

// What a field or an item holds. Loose: a number, but not in the form the
// layout writes (more or fewer decimals, a plus sign, no digit before the
// point); it shows the layout but is damage.
enum class Field { Number, Stars, NotFinite, Loose, Bad };

// One right-justified fixed field of w characters: an optional minus sign,
// digits, a point and one decimal, as the writers' F editing makes it; or
// asterisks over the whole field; or a non-finite word.
Field fixed_field(const char* p, int w, double& v) {
  static constexpr double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  int i = 0;
  while (i < w && p[i] == ' ') ++i;
  if (i == w) return Field::Bad;
  if (p[i] == '*') {
    for (int k = 0; k < w; ++k)
      if (p[k] != '*') return Field::Bad;
    return Field::Stars;
  }
  const int start = i;
  bool neg = false, plus = false;
  if (p[i] == '-' || p[i] == '+') {
    neg = p[i] == '-';
    plus = p[i] == '+';
    ++i;
  }
  std::int64_t m = 0;
  int whole = 0, decimals = 0;
  while (i < w && is_digit(p[i])) {
    m = m * 10 + (p[i] - '0');
    ++i;
    ++whole;
  }
  bool point = false;
  if (i < w && p[i] == '.') {
    point = true;
    ++i;
    while (i < w && is_digit(p[i])) {
      m = m * 10 + (p[i] - '0');
      ++i;
      ++decimals;
    }
  }
  if (i == w && whole + decimals > 0) {
    double x = double(m) / p10[decimals];
    v = neg ? -x : x;
    return point && decimals == 1 && whole > 0 && !plus ? Field::Number : Field::Loose;
  }
  return non_finite(std::string_view(p + start, std::size_t(w - start)), Words::Field, v) ? Field::NotFinite
                                                                                           : Field::Bad;
}

// A list-style number: what the print conversion writes (12.5, 100., 1.E+10,
// -0.5), the plain and exponent forms of the list-style reals, or a
// non-finite word of the layout.
Field list_number(std::string_view t, Words words, double& v) {
  if (t == "0.") {  // most cells of most arrays
    v = 0.0;
    return Field::Number;
  }
  std::string_view u = t;
  if (!u.empty() && (u[0] == '+' || u[0] == '-')) u.remove_prefix(1);
  const bool starts = !u.empty() && (is_digit(u[0]) || u[0] == '.');
  if (starts) {
    if (t[0] == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size() && (is_digit(t.back()) || t.back() == '.'))
      return Field::Number;
  }
  return non_finite(t, words, v) ? Field::NotFinite : Field::Bad;
}

bool list_integer(std::string_view t, long& v) {
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

std::string shown(std::string_view s) {
  constexpr std::size_t most = 40;
  std::string t(1, '\'');
  t.append(records::printable(s.substr(0, most)));
  if (s.size() > most) t.append("...");
  t.push_back('\'');
  return t;
}

// The lines of a text, without their line ends; a last line without a line
// end counts as a line.
class Lines {
 public:
  explicit Lines(std::string_view text) : t_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= t_.size()) return false;
    std::size_t e = t_.find('\n', pos_);
    if (e == std::string_view::npos) e = t_.size();
    line = t_.substr(pos_, e - pos_);
    pos_ = e + 1;
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  std::string_view t_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// Splits a line into its blank-separated items.
template <class F>
bool each_item(std::string_view line, F&& f) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::size_t e = i;
    while (e < line.size() && line[e] != ' ') ++e;
    if (!f(line.substr(i, e - i))) return false;
    i = e;
  }
  return true;
}

// "column 12": where an item of a line starts.
std::string column_of(std::string_view line, std::string_view item) {
  return "column " + std::to_string(item.data() - line.data() + 1);
}

std::size_t count_lines(std::string_view t) {
  std::size_t n = 0;
  for (char c : t) n += c == '\n';
  if (!t.empty() && t.back() != '\n') ++n;
  return n;
}

std::string_view first_line(std::string_view t) { return t.substr(0, t.find('\n')); }

void mark_not_finite(ArrayFile& a, std::size_t k) {
  a.mark[k] = CellMark::NotFinite;
  ++a.not_finite;
}

// Fixed fields of width w, `per_line` of them on each of `lines` lines, in
// node order.
ArrayFile read_fixed(std::string_view t, const std::string& name, ArrayFileLayout layout, int w,
                     std::size_t per_line, std::size_t lines) {
  const std::size_t len = std::size_t(w) * per_line;
  if (count_lines(t) != lines)
    fail(name, "holds " + std::to_string(count_lines(t)) + " lines of " + std::to_string(len) +
                   " characters; an array written " + layout_name(layout) + " has " +
                   std::to_string(lines));
  ArrayFile a = empty_array(layout, CellMark::Value);
  a.field_width = w;
  a.decimals = 1;
  std::size_t k = 0;
  Lines ls(t);
  std::string_view line;
  while (ls.next(line)) {
    if (line.size() != len)
      fail_at(name, ls.number(),
              "holds " + std::to_string(line.size()) + " characters where every line of this array has " +
                  std::to_string(len));
    for (std::size_t f = 0; f < per_line; ++f, ++k) {
      const char* p = line.data() + f * std::size_t(w);
      switch (fixed_field(p, w, a.value[k])) {
        case Field::Number:
          break;
        case Field::NotFinite:
          mark_not_finite(a, k);
          break;
        case Field::Stars:
          a.value[k] = 0.0;
          a.mark[k] = CellMark::Asterisks;
          ++a.asterisks;
          break;
        case Field::Loose:
        case Field::Bad:
          fail_at(name, ls.number(),
                  "characters " + std::to_string(f * std::size_t(w) + 1) + " to " +
                      std::to_string((f + 1) * std::size_t(w)) + ", " + shown(std::string_view(p, std::size_t(w))) +
                      ", are not a value of " + std::to_string(w) + " characters with one decimal" +
                      " (nor NaN, Inf, +Inf or -Inf)");
      }
    }
  }
  return a;
}

ArrayFile read_binary(std::string_view t, const std::string& name) {
  if (t.size() != binary_bytes)
    fail(name, "a binary record of " + std::to_string(t.size()) + " bytes; an array record has " +
                   std::to_string(binary_bytes) + " (" + std::to_string(record_bytes) +
                   " bytes of values between two 8-byte length marks)");
  std::int64_t tail = 0;
  std::memcpy(&tail, t.data() + t.size() - 8, 8);
  if (tail != record_bytes)
    fail(name, "the binary record ends with the length mark " + std::to_string(tail) + ", not " +
                   std::to_string(record_bytes));
  ArrayFile a = empty_array(ArrayFileLayout::BinaryRecord, CellMark::Value);
  std::memcpy(a.value.data(), t.data() + 8, std::size_t(record_bytes));
  for (std::size_t k = 0; k < a.value.size(); ++k)
    if (!std::isfinite(a.value[k])) mark_not_finite(a, k);
  return a;
}

ArrayFile read_list_rows(std::string_view t, const std::string& name) {
  ArrayFile a = empty_array(ArrayFileLayout::ListRows, CellMark::Value);
  std::size_t k = 0;  // values read
  Lines ls(t);
  std::string_view line;
  while (ls.next(line)) {
    if (k == std::size_t(nnode)) {
      bool blank = line.find_first_not_of(' ') == std::string_view::npos;
      if (blank) continue;
      fail_at(name, ls.number(), "values after the last of the 165 rows");
    }
    const std::size_t row_start = k - k % std::size_t(ncol);
    each_item(line, [&](std::string_view item) {
      if (k == std::size_t(nnode) || (k > row_start && k % std::size_t(ncol) == 0))
        fail_at(name, ls.number(),
                "row " + std::to_string(k / std::size_t(ncol)) + " ends inside this line; each row of 326 values "
                "ends a line");
      switch (list_number(item, Words::Printed, a.value[k])) {
        case Field::Number: break;
        case Field::NotFinite: mark_not_finite(a, k); break;
        default:
          fail_at(name, ls.number(), column_of(line, item) + ": " + shown(item) +
                                         " is not a number (nor NAN., INF. or -INF.)");
      }
      ++k;
      return true;
    });
  }
  if (k != std::size_t(nnode))
    fail(name, "holds " + std::to_string(k) + " values; an array of list-style rows holds " +
                   std::to_string(nnode) + " (165 rows of 326)");
  return a;
}

bool plot_header(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  return i != std::string_view::npos && line.substr(i).starts_with("x_ft");
}

ArrayFile read_plot(std::string_view t, const std::string& name) {
  ArrayFile a = empty_array(ArrayFileLayout::PlotFile, CellMark::Unlisted);
  Lines ls(t);
  std::string_view line;
  while (ls.next(line)) {
    if (ls.number() == 1 && plot_header(line)) continue;
    std::string_view item[7];
    int n = 0;
    each_item(line, [&](std::string_view s) {
      if (n < 7) item[n] = s;
      ++n;
      return true;
    });
    if (n == 0) continue;
    if (n != 6)
      fail_at(name, ls.number(),
              std::to_string(n) + " items where a plot-file line has 6 (x, y, value, row, column, node)");
    double x = 0, y = 0, v = 0;
    long iloc = 0, jloc = 0, nd = 0;
    if (list_number(item[0], Words::ListStyle, x) != Field::Number ||
        list_number(item[1], Words::ListStyle, y) != Field::Number)
      fail_at(name, ls.number(), column_of(line, item[0]) + ": the cell centre " + shown(item[0]) + " " +
                                     shown(item[1]) + " is not two numbers");
    const Field value = list_number(item[2], Words::ListStyle, v);
    if (value != Field::Number && value != Field::NotFinite)
      fail_at(name, ls.number(), column_of(line, item[2]) + ": the value " + shown(item[2]) +
                                     " is not a number (nor NaN, Infinity, +Infinity or -Infinity)");
    if (!list_integer(item[3], iloc) || !list_integer(item[4], jloc) || !list_integer(item[5], nd))
      fail_at(name, ls.number(), column_of(line, item[3]) + ": row, column and node " + shown(item[3]) + " " +
                                     shown(item[4]) + " " + shown(item[5]) + " are not three integers");
    if (iloc < 1 || iloc > nrow || jloc < 1 || jloc > ncol)
      fail_at(name, ls.number(), "row " + std::to_string(iloc) + ", column " + std::to_string(jloc) +
                                     " is not a cell of the grid (rows 1 to 165, columns 1 to 326)");
    if (nd != node(int(jloc), int(iloc)))
      fail_at(name, ls.number(), "node " + std::to_string(nd) + " is not the node of row " + std::to_string(iloc) +
                                     ", column " + std::to_string(jloc) + " (" +
                                     std::to_string(node(int(jloc), int(iloc))) + ")");
    const std::size_t k = std::size_t(nd - 1);
    if (a.mark[k] != CellMark::Unlisted)
      fail_at(name, ls.number(), "node " + std::to_string(nd) + " is listed a second time");
    a.mark[k] = CellMark::Value;
    a.value[k] = v;
    if (value == Field::NotFinite) mark_not_finite(a, k);
  }
  return a;
}

// A plot-file line: six items, the last three integers.
bool looks_like_plot_line(std::string_view line) {
  int n = 0;
  bool ints = true;
  each_item(line, [&](std::string_view s) {
    long v;
    if (n >= 3 && n < 6 && !list_integer(s, v)) ints = false;
    ++n;
    return true;
  });
  return n == 6 && ints;
}

// A line of list-style numbers: its first item a number and most of the
// others too (a damaged item is then told by its column when it is read).
bool looks_like_list_numbers(std::string_view line) {
  int n = 0, numbers = 0;
  bool first = false;
  each_item(line, [&](std::string_view s) {
    double v;
    const bool number = list_number(s, Words::Printed, v) != Field::Bad;
    if (n == 0) first = number;
    ++n;
    numbers += number;
    return true;
  });
  return first && 2 * numbers > n;
}

bool binary_mark(std::string_view t) {
  if (t.size() < 8) return false;
  std::int64_t head = 0;
  std::memcpy(&head, t.data(), 8);
  return head == record_bytes;
}

[[noreturn]] void not_an_array(std::string_view t, const std::string& name) {
  std::string found;
  if (const std::size_t nul = t.find('\0'); nul != std::string_view::npos) {
    const std::size_t line_start = t.rfind('\n', nul) == std::string_view::npos ? 0 : t.rfind('\n', nul) + 1;
    found = "binary content of " + std::to_string(t.size()) + " bytes without the record's length mark (a NUL byte " +
            "on line " + std::to_string(count_lines(t.substr(0, line_start)) + 1) + ", character " +
            std::to_string(nul - line_start + 1) + ")";
  } else {
    found = std::to_string(count_lines(t)) + " lines, the first " + std::to_string(first_line(t).size()) +
            " characters long";
    if (!first_line(t).empty()) found += ": " + shown(first_line(t));
  }
  fail(name, "not an array file: found " + found + "; expected " + expected_array_layouts());
}

bool blank(std::string_view t) { return t.find_first_not_of(" \n") == std::string_view::npos; }

// The layout of a file told by its start (its first line, or the length mark
// of a binary record), with the width of its fields; nothing when the start is
// none of the layouts.
struct Recognised {
  ArrayFileLayout layout;
  int width = 0;
};

std::optional<Recognised> recognise(std::string_view head) {
  if (binary_mark(head)) return Recognised{ArrayFileLayout::BinaryRecord};
  // A NUL byte further on is damage at its line, told there.
  const std::string_view first = first_line(head);
  if (first.find('\0') != std::string_view::npos) return std::nullopt;
  double v;
  if ((first.size() == 6 || first.size() == 7) && fixed_field(first.data(), int(first.size()), v) != Field::Bad)
    return Recognised{ArrayFileLayout::ValuePerLine, int(first.size())};
  if (first.size() == row_chars) return Recognised{ArrayFileLayout::RowPerLine, 6};
  if (plot_header(first) || looks_like_plot_line(first)) return Recognised{ArrayFileLayout::PlotFile};
  if (looks_like_list_numbers(first)) return Recognised{ArrayFileLayout::ListRows};
  return std::nullopt;
}

// The most bytes a file of the layout can have: for the fixed layouts twice
// their size, so that a file a little off is told by the line where it is.
constexpr std::size_t plot_line_bytes = 100;  // six list-style items (87 characters) and room to spare
std::size_t most_bytes(const Recognised& r) {
  switch (r.layout) {
    case ArrayFileLayout::ValuePerLine: return 2 * std::size_t(nnode) * std::size_t(r.width + 1);
    case ArrayFileLayout::RowPerLine: return 2 * std::size_t(nrow) * (row_chars + 1);
    case ArrayFileLayout::BinaryRecord: return binary_bytes;
    case ArrayFileLayout::ListRows: return std::size_t(nnode) * 20;  // " -1.23456789E-100" and line ends
    case ArrayFileLayout::PlotFile: return (std::size_t(nnode) + 1) * plot_line_bytes;
  }
  return most_array_file_bytes();
}

[[noreturn]] void too_large(const std::string& name, std::uintmax_t size, std::size_t most, const char* what) {
  fail(name, std::to_string(size) + " bytes, more than " + what + " can have (" + std::to_string(most) +
                 " bytes); not read");
}

}  // namespace

const char* layout_name(ArrayFileLayout layout) {
  switch (layout) {
    case ArrayFileLayout::ValuePerLine: return "one value per line";
    case ArrayFileLayout::RowPerLine: return "one row per line";
    case ArrayFileLayout::ListRows: return "list-style rows";
    case ArrayFileLayout::BinaryRecord: return "binary record";
    case ArrayFileLayout::PlotFile: return "plot file";
  }
  return "?";
}

std::string expected_array_layouts() {
  return "53790 lines of one value each (6 or 7 characters, one decimal), "
         "165 lines of 326 six-character values (1956 characters), "
         "165 rows of 326 list-style values, "
         "a binary record of 430336 bytes, "
         "or a plot file (x, y, value, row, column, node on each line)";
}

std::size_t most_array_file_bytes() { return (std::size_t(nnode) + 1) * plot_line_bytes; }

ArrayFile parse_array_file(std::string_view t, const std::string& name, bool plot_file_name) {
  if (binary_mark(t)) return read_binary(t, name);
  if (blank(t)) {
    if (plot_file_name) return empty_array(ArrayFileLayout::PlotFile, CellMark::Unlisted);
    fail(name, t.empty() ? "an empty file, not an array of any layout"
                         : "holds only blanks and line ends, not an array of any layout");
  }
  // A plot file with no listed cell: its header alone.
  if (plot_header(first_line(t)) && blank(t.substr(first_line(t).size())))
    return empty_array(ArrayFileLayout::PlotFile, CellMark::Unlisted);
  const std::optional<Recognised> r = recognise(t);
  if (!r) not_an_array(t, name);
  if (t.size() > most_bytes(*r))
    too_large(name, t.size(), most_bytes(*r), (std::string("an array written as ") + layout_name(r->layout)).c_str());
  switch (r->layout) {
    case ArrayFileLayout::ValuePerLine:
      return read_fixed(t, name, ArrayFileLayout::ValuePerLine, r->width, 1, std::size_t(nnode));
    case ArrayFileLayout::RowPerLine:
      return read_fixed(t, name, ArrayFileLayout::RowPerLine, 6, std::size_t(ncol), std::size_t(nrow));
    case ArrayFileLayout::PlotFile: return read_plot(t, name);
    case ArrayFileLayout::ListRows: return read_list_rows(t, name);
    case ArrayFileLayout::BinaryRecord: break;
  }
  return read_binary(t, name);
}

namespace {

// Reads up to `n` more bytes at the end of `into`; the bytes read, 0 at the
// end of the file.
std::size_t read_some(int fd, std::string& into, std::size_t n, const std::string& path) {
  const std::size_t have = into.size();
  into.resize(have + n);
  for (;;) {
    const ssize_t got = ::read(fd, into.data() + have, n);
    if (got >= 0) {
      into.resize(have + std::size_t(got));
      return std::size_t(got);
    }
    if (errno != EINTR) {
      const int err = errno;
      into.resize(have);
      throw ArrayFileError(records::printable(path) + ": cannot read: " + std::strerror(err));
    }
  }
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw ArrayFileError(records::printable(path) + ": cannot open: " + std::strerror(errno));
    if (::fstat(fd_, &st_) != 0 || S_ISDIR(st_.st_mode)) {
      const int err = S_ISDIR(st_.st_mode) ? EISDIR : errno;
      ::close(fd_);
      throw ArrayFileError(records::printable(path) + ": cannot read: " + std::strerror(err));
    }
  }
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  // The size when it is known before reading (a regular file).
  std::optional<std::uintmax_t> size() const {
    if (S_ISREG(st_.st_mode)) return std::uintmax_t(st_.st_size);
    return std::nullopt;
  }

 private:
  int fd_;
  struct stat st_ {};
};

constexpr std::size_t piece = std::size_t(1) << 20;

// The rest of an open file after what `into` holds, in pieces, refused once
// it holds more than `most` bytes.
void read_rest(const OpenFile& f, std::string& into, std::size_t most, const std::string& path, const char* what) {
  // Read rather than mapped: a file cut short by another process while it is
  // read then gives the content read so far, never a signal.
  if (f.size()) into.reserve(std::size_t(std::min<std::uintmax_t>(*f.size(), most)) + 1);
  while (read_some(f.fd(), into, piece, path) > 0)
    if (into.size() > most) too_large(path, into.size(), most, what);
}

}  // namespace

FileBytes::FileBytes(const std::string& path, std::size_t most) {
  OpenFile f(path);
  if (f.size() && *f.size() > most) too_large(path, *f.size(), most, "a file compared here");
  read_rest(f, read_, most, path, "a file compared here");
  data_ = read_.data();
  size_ = read_.size();
}

ArrayFile read_array_file(const std::string& path, bool plot_file_name) {
  OpenFile f(path);
  // The start of the file tells its layout, and so the most it can hold:
  // a larger file is refused before the rest is read.
  std::string bytes;
  constexpr std::size_t head = 4096;
  while (bytes.size() < head && read_some(f.fd(), bytes, head - bytes.size(), path) > 0) {
  }
  std::size_t most = most_array_file_bytes();
  std::string what = "any array file";
  if (const std::optional<Recognised> r = recognise(bytes)) {
    most = most_bytes(*r);
    what = std::string("an array written as ") + layout_name(r->layout);
  }
  if (f.size() && *f.size() > most) too_large(path, *f.size(), most, what.c_str());
  read_rest(f, bytes, most, path, what.c_str());
  return parse_array_file(bytes, path, plot_file_name);
}

}  // namespace grid

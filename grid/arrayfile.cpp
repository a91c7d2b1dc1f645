#include "grid/arrayfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace grid {

namespace {

constexpr std::size_t row_chars = std::size_t(ncol) * 6;  // 1956
constexpr std::int64_t record_bytes = std::int64_t(nnode) * 8;  // 430320
constexpr std::size_t binary_bytes = std::size_t(record_bytes) + 16;  // 430336

[[noreturn]] void fail(const std::string& name, const std::string& what) {
  throw ArrayFileError(name + ": " + what);
}
[[noreturn]] void fail_at(const std::string& name, std::size_t line, const std::string& what) {
  throw ArrayFileError(name + ", line " + std::to_string(line) + ": " + what);
}

ArrayFile empty_array(ArrayFileLayout layout, CellMark initial) {
  ArrayFile a;
  a.layout = layout;
  a.value.assign(std::size_t(nnode), 0.0);
  a.mark.assign(std::size_t(nnode), initial);
  return a;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Not-a-number and infinite values as the writers spell them in a field or
// as a list-style item: NaN, Inf, Infinity, with an optional sign.
bool non_finite(std::string_view t, double& v) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t == "NaN") {
    v = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (t == "Inf" || t == "Infinity") {
    v = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

enum class Field { Number, Stars, Bad };

// One right-justified fixed field of w characters: an optional sign, digits, a
// point and decimals; or asterisks over the whole field; or a non-finite word.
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
  bool neg = false;
  if (p[i] == '-' || p[i] == '+') {
    neg = p[i] == '-';
    ++i;
  }
  std::int64_t m = 0;
  int digits = 0, decimals = 0;
  while (i < w && is_digit(p[i])) {
    m = m * 10 + (p[i] - '0');
    ++i;
    ++digits;
  }
  if (i < w && p[i] == '.') {
    ++i;
    while (i < w && is_digit(p[i])) {
      m = m * 10 + (p[i] - '0');
      ++i;
      ++decimals;
      ++digits;
    }
  }
  if (i == w && digits > 0) {
    double x = double(m) / p10[decimals];
    v = neg ? -x : x;
    return Field::Number;
  }
  return non_finite(std::string_view(p + start, std::size_t(w - start)), v) ? Field::Number : Field::Bad;
}

// A list-style number: what the print conversion writes (12.5, 100., 1.E+10,
// -0.5), the plain and exponent forms of the list-style reals, or a
// non-finite word.
bool list_number(std::string_view t, double& v) {
  std::string_view u = t;
  if (!u.empty() && u[0] == '+') u.remove_prefix(1);
  auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), v);
  if (ec == std::errc() && end == u.data() + u.size() && !u.empty() &&
      (is_digit(u.back()) || u.back() == '.'))
    return true;
  return non_finite(t, v);
}

bool list_integer(std::string_view t, long& v) {
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

std::string shown(std::string_view s) {
  constexpr std::size_t most = 40;
  std::string t(1, '\'');
  t.append(s.substr(0, most));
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

std::size_t count_lines(std::string_view t) {
  std::size_t n = 0;
  for (char c : t) n += c == '\n';
  if (!t.empty() && t.back() != '\n') ++n;
  return n;
}

std::string_view first_line(std::string_view t) { return t.substr(0, t.find('\n')); }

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
        case Field::Stars:
          a.value[k] = 0.0;
          a.mark[k] = CellMark::Asterisks;
          ++a.asterisks;
          break;
        case Field::Bad:
          fail_at(name, ls.number(),
                  "characters " + std::to_string(f * std::size_t(w) + 1) + " to " +
                      std::to_string((f + 1) * std::size_t(w)) + ", " + shown(std::string_view(p, std::size_t(w))) +
                      ", are not a value of " + std::to_string(w) + " characters with one decimal");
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
      if (!list_number(item, a.value[k])) fail_at(name, ls.number(), shown(item) + " is not a number");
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
    if (!list_number(item[0], x) || !list_number(item[1], y))
      fail_at(name, ls.number(), "the cell centre " + shown(item[0]) + " " + shown(item[1]) + " is not two numbers");
    if (!list_number(item[2], v)) fail_at(name, ls.number(), "the value " + shown(item[2]) + " is not a number");
    if (!list_integer(item[3], iloc) || !list_integer(item[4], jloc) || !list_integer(item[5], nd))
      fail_at(name, ls.number(), "row, column and node " + shown(item[3]) + " " + shown(item[4]) + " " +
                                     shown(item[5]) + " are not three integers");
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

bool looks_like_list_numbers(std::string_view line) {
  int n = 0;
  bool ok = each_item(line, [&](std::string_view s) {
    double v;
    ++n;
    return list_number(s, v);
  });
  return ok && n > 0;
}

bool binary_mark(std::string_view t) {
  if (t.size() < 8) return false;
  std::int64_t head = 0;
  std::memcpy(&head, t.data(), 8);
  return head == record_bytes;
}

[[noreturn]] void not_an_array(std::string_view t, const std::string& name) {
  std::string found;
  if (t.find('\0') != std::string_view::npos) {
    found = "binary content of " + std::to_string(t.size()) + " bytes without the record's length mark";
  } else {
    found = std::to_string(count_lines(t)) + " lines, the first " + std::to_string(first_line(t).size()) +
            " characters long";
    if (!first_line(t).empty()) found += ": " + shown(first_line(t));
  }
  fail(name, "not an array file: found " + found + "; expected " + expected_array_layouts());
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

ArrayFile parse_array_file(std::string_view t, const std::string& name) {
  if (binary_mark(t)) return read_binary(t, name);
  // A plot file with no listed cell: empty, or its header alone.
  if (t.find_first_not_of(" \n") == std::string_view::npos ||
      (plot_header(first_line(t)) && count_lines(t) == 1))
    return empty_array(ArrayFileLayout::PlotFile, CellMark::Unlisted);
  if (t.find('\0') != std::string_view::npos) not_an_array(t, name);

  const std::string_view first = first_line(t);
  double v;
  if ((first.size() == 6 || first.size() == 7) && fixed_field(first.data(), int(first.size()), v) != Field::Bad)
    return read_fixed(t, name, ArrayFileLayout::ValuePerLine, int(first.size()), 1, std::size_t(nnode));
  if (first.size() == row_chars)
    return read_fixed(t, name, ArrayFileLayout::RowPerLine, 6, std::size_t(ncol), std::size_t(nrow));
  if (plot_header(first) || looks_like_plot_line(first)) return read_plot(t, name);
  if (looks_like_list_numbers(first)) return read_list_rows(t, name);
  not_an_array(t, name);
}

FileBytes::FileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ArrayFileError(path + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw ArrayFileError(path + ": cannot read: " + std::strerror(err));
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void* m = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m != MAP_FAILED) {
      ::close(fd);
      map_ = m;
      data_ = static_cast<const char*>(m);
      size_ = std::size_t(st.st_size);
      return;
    }
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw ArrayFileError(path + ": cannot read: " + std::strerror(err));
    }
    if (n == 0) break;
    read_.append(buf, std::size_t(n));
  }
  ::close(fd);
  data_ = read_.data();
  size_ = read_.size();
}

FileBytes::~FileBytes() {
  if (map_) ::munmap(map_, size_);
}

ArrayFile read_array_file(const std::string& path) {
  FileBytes bytes(path);
  return parse_array_file(bytes.view(), path);
}

}  // namespace grid

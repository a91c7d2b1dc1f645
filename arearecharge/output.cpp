#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "model.h"
#include "records/background.h"
#include "records/digits.h"
#include "tokens.h"

namespace rgen {

namespace {

constexpr std::size_t linelimit = 80;
constexpr std::int64_t reclen = static_cast<std::int64_t>(ncell) * 8;  // 430320

char* put64(char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out + 8;
}

// Writes the pieces one after the other; false on any failure, closing
// included. With a folder in memory, the file goes there under the last part
// of its name.
bool writefile(const std::string& name, std::initializer_list<std::string_view> pieces, bool& opened,
               records::MemoryFolder* memory) {
  opened = false;
  if (memory) {
    records::MemoryFile& file = memory->create(name.substr(name.rfind('/') + 1));
    opened = true;
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    file.reserve(size);
    for (std::string_view piece : pieces) file.append(piece);
    return true;
  }
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  opened = true;
  for (std::string_view piece : pieces) {
    std::size_t done = 0;
    while (done < piece.size()) {
      ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  return ::close(fd) == 0;
}

// Lays out 9 significant digits d (trailing zeros dropped, nd of them) with
// the decimal exponent x as "%.9G" does; with `point`, a point is also
// written where "%.9G" has none: after the digits, before any exponent.
char* g9layout(const char* d, int nd, int x, bool point, char* o) {
  if (x < -4 || x >= 9) {
    *o++ = d[0];
    if (nd > 1 || point) *o++ = '.';
    for (int i = 1; i < nd; ++i) *o++ = d[i];
    *o++ = 'E';
    *o++ = x < 0 ? '-' : '+';
    int ax = x < 0 ? -x : x;
    if (ax >= 100) *o++ = static_cast<char>('0' + ax / 100);
    *o++ = static_cast<char>('0' + ax / 10 % 10);
    *o++ = static_cast<char>('0' + ax % 10);
  } else if (x >= 0) {
    for (int i = 0; i <= x; ++i) *o++ = i < nd ? d[i] : '0';
    if (nd > x + 1 || point) *o++ = '.';
    for (int i = x + 1; i < nd; ++i) *o++ = d[i];
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = -1; i > x; --i) *o++ = '0';
    for (int i = 0; i < nd; ++i) *o++ = d[i];
  }
  return o;
}

using records::digits::u128;

// Characters in a word, the first in its lowest byte, as they lie in memory
// on this (little-endian) machine.
static_assert(std::endian::native == std::endian::little);
void store16(u128 text, char* o) { std::memcpy(o, &text, 16); }
constexpr u128 bytes_below(int n) { return (u128(1) << (8 * n)) - 1; }  // 0 < n < 16

// The pair of digits of 0 .. 99 as two characters in a word.
constexpr std::array<std::uint16_t, 100> digit_pairs = [] {
  std::array<std::uint16_t, 100> t{};
  for (int i = 0; i < 100; ++i) t[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return t;
}();

// The fixed forms of g9layout with the 9 digits in one word (the first in
// the lowest byte), in one store of 16 characters and no branch on the
// digits: for 0 <= x < 9 the digits with a point after the x+1st, for
// -4 <= x < 0 "0.", the zeros and the digits; the length then cuts off what
// is not written. out has room for 16 characters.
char* g9fixed(u128 digits, int nd, int x, bool point, char* o) {
  const int whole = x + 1;
  const int after = nd > whole ? nd - whole : 0;
  store16((digits & bytes_below(whole)) | u128('.') << (8 * whole) | (digits >> (8 * whole)) << (8 * (whole + 1)), o);
  return o + whole + (after > 0 || point ? 1 : 0) + after;
}

char* g9small(u128 digits, int nd, int x, char* o) {
  const int lead = 1 - x;  // "0." and -x-1 zeros
  store16((u128(0x303030302e30ULL) & bytes_below(lead)) | digits << (8 * lead), o);
  return o + lead + nd;
}

// "%.9G" of 1E-5 <= m < 1E9 in integer arithmetic: the value rounded to 9
// significant digits on its exact binary value, an exact tie going to the
// even digit, as the print conversion makes it.
bool g9fast(double m, bool point, char* out, char*& end) {
  if (!(m >= 1e-5 && m < 1e9)) return false;
  const records::digits::Binary b = records::digits::decompose(m);
  // The decimal exponent: the guess from the binary exponent is it or one
  // below, and one comparison settles it but next to a power of ten (the
  // negative powers are inexact), where the rounding mends it.
  static constexpr double lower[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
                                     1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9};
  int x = records::digits::decimal_exponent_guess(b);
  if (x < -5) x = -5;
  if (x < 8 && m >= lower[x + 6]) ++x;
  // m < 2^53 scaled by at most 10^14 (x >= -5, and the guess is never off by
  // more than one): the 128-bit rung holds.
  const std::uint64_t q = records::digits::at_significant<128>(b, 9, records::Ties::ToEven, x);
  // The first digit, then four pairs, from two halves of four digits each
  // (two short chains of divisions by constants instead of one long), put
  // together in a word: no digit goes through memory.
  const auto rest = static_cast<std::uint32_t>(q % 100000000ULL);
  const std::uint32_t high = rest / 10000, low = rest % 10000;
  const std::uint64_t last8 = std::uint64_t(digit_pairs[high / 100]) | std::uint64_t(digit_pairs[high % 100]) << 16 |
                              std::uint64_t(digit_pairs[low / 100]) << 32 | std::uint64_t(digit_pairs[low % 100]) << 48;
  const u128 digits = u128('0' + q / 100000000ULL) | u128(last8) << 8;
  // Trailing zeros dropped: each '0' of the last eight made a zero byte, the
  // zero bytes at the top counted.
  const int nd = 9 - std::countl_zero(last8 ^ 0x3030303030303030ULL) / 8;
  // x is 9 where the rounding carries into 1E9, and -5 below 1E-4: the
  // exponent form.
  if (x >= 0 && x < 9) {
    end = g9fixed(digits, nd, x, point, out);
  } else if (x < 0 && x >= -4) {
    end = g9small(digits, nd, x, out);
  } else {
    char d[16];
    store16(digits, d);
    end = g9layout(d, nd, x, point, out);
  }
  return true;
}

}  // namespace

std::size_t g9(double m, char* out) {
  char* end = nullptr;
  if (!std::isfinite(m)) {
    end = out + std::snprintf(out, 28, "%.9G", m);
  } else if (!g9fast(m, false, out, end)) {
    end = std::to_chars(out, out + 28, m, std::chars_format::general, 9).ptr;
    for (char* p = out; p < end; ++p)
      if (*p == 'e') *p = 'E';
  }
  return static_cast<std::size_t>(end - out);
}

std::size_t valuetext(double v, char* out) {
  out[0] = ' ';
  out[1] = v < 0.0 ? '-' : ' ';
  double m = std::fabs(v);
  if (m == 0.0) {
    out[2] = '0';
    out[3] = '.';
    return 4;
  }
  char* t = out + 2;
  char* end = nullptr;
  if (g9fast(m, true, t, end)) return static_cast<std::size_t>(end - out);
  end = t + g9(m, t);
  char* e = end;
  bool point = false;
  for (char* p = t; p < end; ++p) {
    if (*p == '.') point = true;
    if (*p == 'E') {
      e = p;
      break;
    }
  }
  if (!point) {
    // A point goes before the exponent, or at the end when there is none.
    std::memmove(e + 1, e, static_cast<std::size_t>(end - e));
    *e = '.';
    ++end;
  }
  return static_cast<std::size_t>(end - out);
}

std::string arrayname(std::string_view dir, int year, int month, std::string_view ext) {
  std::string name(dir.substr(0, length(dir)));
  if (year <= 0) {
    name += "/steady.";
  } else if (month <= 0) {
    char y[16];
    int n = std::snprintf(y, sizeof y, "%4d", year);
    name += '/';
    name += n > 4 ? "****" : y;
    name += '.';
  } else {
    char y[32];
    int n = std::snprintf(y, sizeof y, "%7.2f", static_cast<double>(year) + static_cast<double>(month) / 100.0);
    name += '/';
    name += n > 7 ? "*******" : y;
    name += '.';
  }
  name += ext;
  return std::string(trim(name));
}

namespace {

// A line's worth of zero cells, "  0." each.
constexpr char zeros[] =
    "  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.  0.";
constexpr int zerowidth = 4;

// A run of n zero cells (most cells), on a line that holds len characters:
// as many as fit on the line copied at once, then a new line. Returns the new
// length of the line.
std::size_t zerorun(int n, std::size_t len, char*& o) {
  for (;;) {
    // A cell goes on the line while the line stays under 80 columns, or on
    // an empty line.
    const std::size_t room = len + zerowidth < linelimit ? (linelimit - 1 - len) / zerowidth : 0;
    const std::size_t k = std::min(room, static_cast<std::size_t>(n));
    std::memcpy(o, zeros, k * zerowidth);
    o += k * zerowidth;
    len += k * zerowidth;
    n -= static_cast<int>(k);
    if (n == 0) return len;
    *o++ = '\n';
    len = 0;
  }
}

// The bits of a cell but its sign: 0 for a zero of either sign.
std::uint64_t magnitude_bits(double v) { return std::bit_cast<std::uint64_t>(v) << 1; }

// The first cell from i on (up to n) that is not zero, or n; four at a time.
int zeros_from(const double* cells, int i, int n) {
  while (i + 4 <= n && (magnitude_bits(cells[i]) | magnitude_bits(cells[i + 1]) | magnitude_bits(cells[i + 2]) |
                        magnitude_bits(cells[i + 3])) == 0)
    i += 4;
  while (i < n && cells[i] == 0.0) ++i;
  return i;
}

// Rows r0 up to r1 of the text layout.
std::size_t textrows(const double* grid, int r0, int r1, char* out) {
  char* o = out;
  for (int r = r0; r < r1; ++r) {
    const double* row = grid + static_cast<std::ptrdiff_t>(r) * ncol;
    std::size_t len = 0;
    for (int c = 0; c < ncol;) {
      if (row[c] == 0.0) {
        const int z = zeros_from(row, c + 1, ncol);
        len = zerorun(z - c, len, o);
        c = z;
        continue;
      }
      // Laid out in place (the spare bytes past it are overwritten later),
      // moved on by one where it begins a new line.
      const std::size_t n = valuetext(row[c], o);
      if (len > 0 && len + n >= linelimit) {
        std::memmove(o + 1, o, n);
        *o++ = '\n';
        len = 0;
      }
      o += n;
      len += n;
      ++c;
    }
    *o++ = '\n';
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t textlayout(const double* grid, char* out) { return textrows(grid, 0, nrow, out); }

std::size_t binlayout(const double* grid, char* out) {
  char* o = put64(out, static_cast<std::uint64_t>(reclen));
  for (int i = 0; i < ncell; ++i) o = put64(o, std::bit_cast<std::uint64_t>(grid[i]));
  o = put64(o, static_cast<std::uint64_t>(reclen));
  return static_cast<std::size_t>(o - out);
}

// A second thread that lays out the southern rows of a text array while the
// writer lays out the northern ones, and then writes the array's file while
// the writer goes on to the next array. Two sets of text buffers take turns.
// The helper writes a file before it lays out the next southern rows, so the
// row where the two parts meet moves, array by array, toward the thread that
// finished first: each thread then waits little for the other, whatever a
// write costs against the layout of a row.
// Files are written in order; after a failed write no further file is
// touched, and the failure is reported at the next array or at the end.
struct arraywriter::helper {
  records::MemoryFolder* memory = nullptr;  // the folder in memory, if the arrays go there
  std::mutex m;
  std::condition_variable cv;
  const double* grid = nullptr;  // the grid whose southern rows are to be laid out
  int turn = 0;                  // the buffer set in use
  bool laid_out = false;         // the southern rows of the grid are laid out
  int split = nrow / 2;          // the first of the southern rows, for the next grid
  int south_from = nrow / 2;     // the first of the southern rows of the grid in hand
  std::size_t south_size[2] = {0, 0};
  // The file to write next, once laid out: its name and the northern rows.
  bool to_write = false;
  std::string name;
  std::string_view north;
  bool quit = false;
  std::optional<std::string> failure;  // the message of a failed write
  // Room as large as the longest text, never cleared: only the pages the
  // texts reach (a small part) are ever brought in.
  std::unique_ptr<char[]> north_buf[2] = {std::make_unique_for_overwrite<char[]>(textcapacity),
                                          std::make_unique_for_overwrite<char[]>(textcapacity)};
  std::unique_ptr<char[]> south_buf[2] = {std::make_unique_for_overwrite<char[]>(textcapacity),
                                          std::make_unique_for_overwrite<char[]>(textcapacity)};
  records::Background thread;  // last: started once the rest is in place

  // Starts the helper's thread; false where no thread can be had.
  bool start() { return thread.try_start([this] { run(); }); }

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return grid != nullptr || to_write || quit; });
      if (to_write) {
        const std::string file = name;
        const std::string_view first = north;
        const std::string_view second(south_buf[turn ^ 1].get(), south_size[turn ^ 1]);
        const bool skip = failure.has_value();
        lock.unlock();
        bool opened = false;
        const bool ok = skip || writefile(file, {first, second}, opened, memory);
        lock.lock();
        if (!ok) failure = (opened ? "Cannot write to file " : "Cannot open file ") + file;
        to_write = false;
        cv.notify_all();
        continue;
      }
      if (grid != nullptr) {
        const double* g = grid;
        const int t = turn, from = south_from;
        lock.unlock();
        const std::size_t n = textrows(g, from, nrow, south_buf[t].get());
        lock.lock();
        south_size[t] = n;
        grid = nullptr;
        laid_out = true;
        cv.notify_all();
        continue;
      }
      if (quit) return;
    }
  }

  // Lays out the grid (this thread the northern rows, the helper the southern
  // ones) and hands its file to the helper to write.
  status store(const double* g, std::string file) {
    std::unique_lock<std::mutex> lock(m);
    if (failure) return error(*failure);
    grid = g;
    laid_out = false;
    south_from = split;
    const int t = turn, to = split;
    cv.notify_all();
    lock.unlock();
    const std::size_t n = textrows(g, 0, to, north_buf[t].get());
    lock.lock();
    // The helper idle already: it takes a row more next time; else one less.
    split = laid_out && !to_write ? std::max(1, split - 1) : std::min(nrow - 1, split + 1);
    cv.wait(lock, [&] { return laid_out && !to_write; });
    if (failure) return error(*failure);
    name = std::move(file);
    north = std::string_view(north_buf[t].get(), n);
    turn ^= 1;
    to_write = true;
    cv.notify_all();
    return std::nullopt;
  }

  // Waits until every file handed over is written.
  status finish() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return !to_write && grid == nullptr; });
    if (failure) return error(*failure);
    return std::nullopt;
  }

  ~helper() {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return !to_write && grid == nullptr; });
      quit = true;
    }
    cv.notify_all();
    thread.wait();
  }
};

arraywriter::arraywriter(records::MemoryFolder* memory) : memory_(memory) {}
arraywriter::~arraywriter() = default;

status arraywriter::finish() { return helper_ ? helper_->finish() : std::nullopt; }

status arraywriter::storemonth(const double* grid, int year, int month, std::string_view dir,
                               std::string_view ext, bool bin) {
  if (zeros_from(grid, 0, ncell) == ncell) return std::nullopt;  // every cell zero: no file
  std::string name = arrayname(dir, year, month, ext);
  if (!bin) {
    if (!helper_ && !alone_) {
      auto h = std::make_unique<helper>();
      h->memory = memory_;
      if (h->start())
        helper_ = std::move(h);
      else
        alone_ = true;  // no second thread: everything here
    }
    if (helper_) return helper_->store(grid, std::move(name));
  }
  if (status s = finish()) return s;
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(std::max(textcapacity, binsize));
  const std::string_view data(buf_.get(), bin ? binlayout(grid, buf_.get()) : textlayout(grid, buf_.get()));
  bool opened = false;
  if (!writefile(name, {data}, opened, memory_))
    return error((opened ? "Cannot write to file " : "Cannot open file ") + name);
  return std::nullopt;
}

}  // namespace rgen

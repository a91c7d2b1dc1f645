#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model.h"
#include "tokens.h"

namespace rgen {

namespace {

constexpr std::size_t linelimit = 80;
constexpr std::int64_t reclen = static_cast<std::int64_t>(ncell) * 8;  // 430320

void put64(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.append(b, 8);
}

// Writes the whole buffer; false on any failure, closing included.
bool writefile(const std::string& name, const std::string& data, bool& opened) {
  opened = false;
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  opened = true;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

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
  int n = std::snprintf(t, 28, "%.9G", m);
  char* e = static_cast<char*>(std::memchr(t, 'E', static_cast<std::size_t>(n)));
  if (std::memchr(t, '.', static_cast<std::size_t>(n)) == nullptr) {
    if (e == nullptr) {
      t[n++] = '.';
    } else {
      std::memmove(e + 1, e, static_cast<std::size_t>(t + n - e));
      *e = '.';
      ++n;
    }
  }
  return static_cast<std::size_t>(n) + 2;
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

void textlayout(const double* grid, std::string& out) {
  out.clear();
  char t[32];
  for (int r = 0; r < nrow; ++r) {
    const double* row = grid + static_cast<std::ptrdiff_t>(r) * ncol;
    std::size_t len = 0;
    for (int c = 0; c < ncol; ++c) {
      std::size_t n = valuetext(row[c], t);
      if (len > 0 && len + n >= linelimit) {
        out += '\n';
        len = 0;
      }
      out.append(t, n);
      len += n;
    }
    out += '\n';
  }
}

void binlayout(const double* grid, std::string& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(reclen) + 16);
  put64(out, static_cast<std::uint64_t>(reclen));
  for (int i = 0; i < ncell; ++i) put64(out, std::bit_cast<std::uint64_t>(grid[i]));
  put64(out, static_cast<std::uint64_t>(reclen));
}

status arraywriter::storemonth(const double* grid, int year, int month, std::string_view dir,
                               std::string_view ext, bool bin) {
  double sum = 0.0;
  for (int i = 0; i < ncell; ++i) sum += std::fabs(grid[i]);
  if (sum == 0.0) return std::nullopt;
  std::string name = arrayname(dir, year, month, ext);
  if (bin)
    binlayout(grid, buf_);
  else
    textlayout(grid, buf_);
  bool opened = false;
  if (!writefile(name, buf_, opened)) return error((opened ? "Cannot write to file " : "Cannot open file ") + name);
  return std::nullopt;
}

}  // namespace rgen

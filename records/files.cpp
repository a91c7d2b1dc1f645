// Opening, reading whole, writing and closing the files of a run.
#include "records/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/stop.h"

namespace records {

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string fixed_text(std::string_view s, std::size_t n) {
  std::string t(s.substr(0, std::min(n, s.size())));
  t.resize(n, ' ');
  return t;
}

// ---- input -------------------------------------------------------------------

InputFile::InputFile(std::string_view name, const Convention& conv) : name_(trim_right(name)) {
  int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) stop(open_failure_reason(name_, errno, conv));
  struct stat st {};
  bool have_stat = ::fstat(fd, &st) == 0;
  if (have_stat && S_ISDIR(st.st_mode)) {
    ::close(fd);
    stop(open_failure_reason(name_, EISDIR, conv));
  }
  // A regular file is mapped whole, read-only, with its pages brought in at
  // once: the records are then read straight from the page cache, with no copy.
  if (have_stat && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* m = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m != MAP_FAILED) {
      map_ = m;
      map_len_ = std::size_t(st.st_size);
      d_ = static_cast<const char*>(m);
      n_ = map_len_;
      ::close(fd);
      open_ = true;
      return;
    }
  }
  read_whole(fd, have_stat && st.st_size > 0 ? std::size_t(st.st_size) : 0);
  open_ = true;
}

// Reads a file that cannot be mapped (a pipe, a device) into memory; closes fd.
void InputFile::read_whole(int fd, std::size_t size_hint) {
  std::size_t have = 0;
  owned_.resize(size_hint > 0 ? size_hint + 1 : std::size_t(1) << 16);
  for (;;) {
    if (have == owned_.size()) owned_.resize(owned_.size() * 2);
    ssize_t k = ::read(fd, owned_.data() + have, owned_.size() - have);
    if (k < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      stop(name_, 0, std::strerror(err));
    }
    if (k == 0) break;
    have += std::size_t(k);
  }
  owned_.resize(have);
  ::close(fd);
  d_ = owned_.data();
  n_ = owned_.size();
}

InputFile::~InputFile() { release(); }

void InputFile::release() {
  if (map_) ::munmap(map_, map_len_);
  map_ = nullptr;
  map_len_ = 0;
  std::string().swap(owned_);
  d_ = nullptr;
  n_ = 0;
}

void InputFile::stop_here(const std::string& reason) const { stop(name_, stmt_line_, reason); }

void InputFile::rewind() {
  pos_ = 0;
  line_ = 1;
}

void InputFile::close() {
  open_ = false;
  release();
  pos_ = 0;
}

void InputFile::skip_record() {
  stmt_line_ = line_;
  if (pos_ >= n_) stop_here("End of file");
  const char* nl = static_cast<const char*>(std::memchr(d_ + pos_, '\n', n_ - pos_));
  pos_ = nl ? std::size_t(nl - d_) + 1 : n_;
  ++line_;
}

void InputFile::read_i2(std::span<std::int32_t> values) {
  stmt_line_ = line_;
  if (pos_ >= n_) stop_here("End of file");
  const char* p = d_ + pos_;
  const char* end = d_ + n_;
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
  const char* eol = nl ? nl : end;
  pos_ = nl ? std::size_t(nl - d_) + 1 : n_;
  ++line_;
  // A carriage return ends the record as the line feed does.
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(eol - p)));
  if (cr) eol = cr;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const char* f = p + 2 * k;
    int value = 0, sign = 1;
    bool digits = false, signed_ = false;
    for (int c = 0; c < 2; ++c) {
      char ch = (f + c < eol) ? f[c] : ' ';
      if (ch == ' ') continue;
      if ((ch == '-' || ch == '+') && !digits && !signed_) {
        signed_ = true;
        sign = ch == '-' ? -1 : 1;
      } else if (ch >= '0' && ch <= '9') {
        digits = true;
        value = value * 10 + (ch - '0');
      } else {
        stop_here("Bad value during integer read");
      }
    }
    values[k] = sign * value;
  }
}

// ---- output ------------------------------------------------------------------

namespace {
constexpr std::size_t flush_size = 1 << 20;

void write_all(int fd, const std::string& name, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      stop(name, 0, std::strerror(errno));
    }
    p += k;
    n -= std::size_t(k);
  }
}
}  // namespace

OutputFile::OutputFile(std::string_view name, const Convention& conv)
    : name_(trim_right(name)), conv_(conv) {
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) stop(open_failure_reason(name_, errno, conv));
  buf_.reserve(flush_size + (1 << 16));
}

OutputFile::OutputFile(int fd, std::string name, const Convention& conv)
    : fd_(fd), name_(std::move(name)), conv_(conv) {}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    // The run is already ending; what could be written has been written.
  }
  if (fd_ > 2) ::close(fd_);
}

OutputFile& OutputFile::console(const Convention& conv) {
  static OutputFile current_console(1, "standard output", current);
  static OutputFile earlier_console(1, "standard output", earlier);
  if (conv.list_real_width == earlier.list_real_width) {
    current_console.flush();
    return earlier_console;
  }
  earlier_console.flush();
  return current_console;
}

void OutputFile::maybe_flush() {
  if (buf_.size() >= flush_size) flush();
}

void OutputFile::flush() {
  if (fd_ < 0 || buf_.empty()) return;
  try {
    write_all(fd_, name_, buf_.data(), buf_.size());
  } catch (...) {
    buf_.clear();  // what could not be written is not tried again
    throw;
  }
  buf_.clear();  // keeps its room for the next lines
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  if (fd_ > 2) ::close(fd_);
  fd_ = -1;
}

void OutputFile::list(std::initializer_list<Val> items) {
  list(std::span<const Val>(items.begin(), items.size()));
}

void OutputFile::list(std::span<const Val> items) {
  list_line(buf_, items, conv_);
  maybe_flush();
}

void OutputFile::formatted(const Format& fmt, std::initializer_list<Val> items) {
  formatted(fmt, std::span<const Val>(items.begin(), items.size()));
}

void OutputFile::formatted(const Format& fmt, std::span<const Val> items) {
  fmt.write(buf_, items, conv_);
  maybe_flush();
}

void OutputFile::formatted(const Format& fmt, std::span<const float> items) {
  fmt.write_reals(buf_, items, conv_);
  maybe_flush();
}

}  // namespace records

// Opening, reading whole, writing and closing the files of a run.
#include "records/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
    // A sign without a digit is no number; a field of blanks only is 0.
    if (signed_ && !digits) stop_here("Bad value during integer read");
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

// ---- lines written behind ----------------------------------------------------
//
// The lines are noted in blocks: a list-style line as 'L', its item count and
// its items (a kind byte, then four bytes of value, or a length and the
// characters of a text); a formatted line, already formed, as 'R', its length
// and its characters. The helper takes the blocks in order, forms the lines
// with the same editing as a direct write and writes them out.

namespace {
constexpr std::size_t block_size = OutputFile::behind_block;
constexpr std::size_t max_blocks_waiting = 64;

template <class T>
char* put(char* p, T v) {
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}
template <class T>
T take(const char*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

void note_line(std::string& b, std::span<const Val> items) {
  // Room for the whole line first, then the items in place.
  std::size_t room = 5;
  for (const Val& v : items) room += v.kind == Val::Text ? 5 + v.s.size() : 5;
  const std::size_t start = b.size();
  b.resize(start + room);
  char* p = b.data() + start;
  *p++ = 'L';
  p = put(p, std::uint32_t(items.size()));
  for (const Val& v : items) {
    *p++ = char(v.kind);
    switch (v.kind) {
      case Val::Int:
        p = put(p, v.i);
        break;
      case Val::Real:
        p = put(p, v.f);
        break;
      case Val::Text:
        p = put(p, std::uint32_t(v.s.size()));
        std::memcpy(p, v.s.data(), v.s.size());
        p += v.s.size();
        break;
    }
  }
}

void note_text(std::string& b, std::string_view text) {
  const std::size_t start = b.size();
  b.resize(start + 5 + text.size());
  char* p = b.data() + start;
  *p++ = 'R';
  p = put(p, std::uint32_t(text.size()));
  std::memcpy(p, text.data(), text.size());
}

// Forms the lines of one block into out.
void form_block(const std::string& block, std::string& out, const Convention& conv) {
  std::vector<Val> items;
  const char* p = block.data();
  const char* end = p + block.size();
  while (p < end) {
    const char tag = *p++;
    const auto n = take<std::uint32_t>(p);
    if (tag == 'R') {
      out.append(p, n);
      p += n;
      continue;
    }
    items.clear();
    for (std::uint32_t k = 0; k < n; ++k) {
      switch (Val::Kind(*p++)) {
        case Val::Int:
          items.emplace_back(int(take<std::int32_t>(p)));
          break;
        case Val::Real:
          items.emplace_back(take<float>(p));
          break;
        case Val::Text: {
          const auto len = take<std::uint32_t>(p);
          items.emplace_back(std::string_view(p, len));
          p += len;
          break;
        }
      }
    }
    list_line(out, items, conv);
  }
}
}  // namespace

struct OutputFile::Behind {
  struct Block {
    std::string noted;  // the lines as noted
    std::string text;   // their characters, once formed
    bool formed = false;
  };
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::unique_ptr<Block>> pending;  // in file order, not yet written
  std::size_t taken = 0;                       // the first `taken` are being formed or formed
  std::vector<std::unique_ptr<Block>> spare;
  std::vector<std::string> spare_text;  // room for characters, kept for the next blocks
  bool writing = false;  // a thread is writing out the formed blocks at the head
  bool closing = false;
  bool failed = false;
  std::exception_ptr error;
  int fd = -1;
  std::string name;
  const Convention* conv = nullptr;
  std::size_t block = block_size;  // noted characters handed over at a time
  std::thread helper;

  void fail(std::unique_lock<std::mutex>&) {
    if (!failed) error = std::current_exception();
    failed = true;
  }

  // Writes out the formed blocks at the head of the file, in order; one thread
  // at a time does so.
  void write_head(std::unique_lock<std::mutex>& lock) {
    if (writing) return;
    writing = true;
    while (!pending.empty() && pending.front()->formed) {
      std::unique_ptr<Block> b = std::move(pending.front());
      pending.pop_front();
      --taken;
      const bool skip = failed;
      lock.unlock();
      if (!skip) {
        try {
          write_all(fd, name, b->text.data(), b->text.size());
        } catch (...) {
          lock.lock();
          fail(lock);
          lock.unlock();
        }
      }
      b->noted.clear();
      b->text.clear();
      b->formed = false;
      lock.lock();
      spare_text.push_back(std::move(b->text));
      spare.push_back(std::move(b));
    }
    writing = false;
    cv.notify_all();
  }

  // Forms the next block nobody has taken, then writes out what can be
  // written; false when no block was waiting.
  bool form_one(std::unique_lock<std::mutex>& lock) {
    if (taken == pending.size()) return false;
    Block* b = pending[taken++].get();
    const bool skip = failed;
    if (!spare_text.empty()) {
      b->text = std::move(spare_text.back());
      spare_text.pop_back();
    }
    lock.unlock();
    if (!skip) {
      try {
        form_block(b->noted, b->text, *conv);
      } catch (...) {
        lock.lock();
        fail(lock);
        lock.unlock();
      }
    }
    lock.lock();
    b->formed = true;
    write_head(lock);
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      if (form_one(lock)) continue;
      if (closing) return;
      cv.wait(lock);
    }
  }

  // Hands a block of noted lines over, waiting while too many wait to be formed.
  void hand_over(std::string& noted) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return pending.size() - taken < max_blocks_waiting || failed; });
    std::unique_ptr<Block> b;
    if (!spare.empty()) {
      b = std::move(spare.back());
      spare.pop_back();
    } else {
      b = std::make_unique<Block>();
    }
    std::swap(b->noted, noted);
    pending.push_back(std::move(b));
    if (noted.capacity() < block) noted.reserve(block + (1 << 16));
    cv.notify_all();
  }

  // Forms the blocks still waiting together with the helper, waits until all
  // are written, and lets the helper go.
  void finish() {
    {
      std::unique_lock<std::mutex> lock(m);
      closing = true;
      cv.notify_all();
      while (form_one(lock)) {
      }
      cv.wait(lock, [&] { return pending.empty() && !writing; });
    }
    if (helper.joinable()) helper.join();
  }
};

// ---- output files ------------------------------------------------------------

namespace {
// Buffers of closed files, kept for the files opened after them: their pages
// are in place already.
std::mutex spare_buffers_mutex;
std::vector<std::string> spare_buffers;

std::string take_buffer() {
  std::string b;
  {
    std::lock_guard<std::mutex> lock(spare_buffers_mutex);
    if (!spare_buffers.empty()) {
      b = std::move(spare_buffers.back());
      spare_buffers.pop_back();
    }
  }
  b.clear();
  b.reserve(flush_size + (1 << 16));
  return b;
}

void give_back(std::string& b) {
  if (b.capacity() < flush_size) return;
  b.clear();
  std::lock_guard<std::mutex> lock(spare_buffers_mutex);
  if (spare_buffers.size() < 4) spare_buffers.push_back(std::move(b));
}
}  // namespace

OutputFile::OutputFile(std::string_view name, const Convention& conv)
    : name_(trim_right(name)), conv_(conv) {
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) stop(open_failure_reason(name_, errno, conv));
  buf_ = take_buffer();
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
  if (behind_) behind_->finish();
  if (fd_ > 2) ::close(fd_);
  if (fd_ > 2 && !behind_) give_back(buf_);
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

void OutputFile::write_behind(std::size_t block) {
  if (behind_ || fd_ < 0) return;
  flush();
  behind_ = std::make_unique<Behind>();
  behind_->block = block;
  buf_.reserve(block + (1 << 16));
  behind_->fd = fd_;
  behind_->name = name_;
  behind_->conv = &conv_;
  behind_->helper = std::thread([b = behind_.get()] { b->run(); });
}

// A write that failed behind stops the run here.
void OutputFile::check_behind() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(behind_->m);
    if (!behind_->failed || !behind_->error) return;
    e = behind_->error;
    behind_->error = nullptr;  // reported once
  }
  std::rethrow_exception(e);
}

void OutputFile::maybe_flush() {
  if (buf_.size() >= (behind_ ? behind_->block : flush_size)) flush();
}

void OutputFile::flush() {
  if (fd_ < 0) return;
  if (behind_) {
    if (!buf_.empty()) behind_->hand_over(buf_);
    check_behind();
    return;
  }
  if (buf_.empty()) return;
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
  if (behind_) {
    behind_->finish();
    const int fd = fd_;
    fd_ = -1;
    if (fd > 2) ::close(fd);
    check_behind();
    behind_.reset();
    return;
  }
  if (fd_ > 2) {
    ::close(fd_);
    give_back(buf_);
  }
  fd_ = -1;
}

void OutputFile::list(std::initializer_list<Val> items) {
  list(std::span<const Val>(items.begin(), items.size()));
}

void OutputFile::list(std::span<const Val> items) {
  if (behind_)
    note_line(buf_, items);
  else
    list_line(buf_, items, conv_);
  maybe_flush();
}

void OutputFile::formatted(const Format& fmt, std::initializer_list<Val> items) {
  formatted(fmt, std::span<const Val>(items.begin(), items.size()));
}

void OutputFile::formatted(const Format& fmt, std::span<const Val> items) {
  if (behind_) {
    std::string text;
    fmt.write(text, items, conv_);
    note_text(buf_, text);
  } else {
    fmt.write(buf_, items, conv_);
  }
  maybe_flush();
}

void OutputFile::formatted(const Format& fmt, std::span<const float> items) {
  if (behind_) {
    std::string text;
    fmt.write_reals(text, items, conv_);
    note_text(buf_, text);
  } else {
    fmt.write_reals(buf_, items, conv_);
  }
  maybe_flush();
}

void FilesBehind::open_filled(std::string_view name, const Convention& conv,
                              std::function<void(OutputFile&)> fill) {
  Entry& e = files_.emplace_back(name, conv);
  try {
    e.filling = std::thread([&e, fill = std::move(fill)] {
      try {
        fill(e.file);
      } catch (...) {
        e.failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    fill(e.file);  // no thread to be had: filled here
  }
}

void FilesBehind::join_all() {
  for (Entry& e : files_)
    if (e.filling.joinable()) e.filling.join();
}

void FilesBehind::close_all() {
  join_all();
  for (Entry& e : files_) {
    if (e.failure) std::rethrow_exception(std::exchange(e.failure, nullptr));
    e.file.close();
  }
}

FilesBehind::~FilesBehind() { join_all(); }

}  // namespace records

// Opening, reading whole, writing and closing the files of a run.
#include "records/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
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

namespace {
// Opens a file, waiting out interruptions that are not a stop of the run.
int open_file(const std::string& name, int flags) {
  for (;;) {
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    check_interrupt();
  }
}

// Memory for a file's content. A large file gets pages of its own, in large
// pages where the system gives them: fewer faults while it is read in.
constexpr std::size_t own_pages_from = std::size_t(1) << 21;

char* take_pages(std::size_t size) {
  if (size < own_pages_from) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return static_cast<char*>(p);
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(p);
}
}  // namespace

void InputFile::Pages::operator()(char* p) const {
  if (!p) return;
  if (size < own_pages_from)
    std::free(p);
  else
    ::munmap(p, size);
}

InputFile::InputFile(std::string_view name, const Convention& conv) : name_(trim_right(name)) {
  int fd = open_file(name_, O_RDONLY | O_CLOEXEC);
  if (fd < 0) stop(open_failure_reason(name_, errno, conv));
  struct stat st {};
  bool have_stat = ::fstat(fd, &st) == 0;
  if (have_stat && S_ISDIR(st.st_mode)) {
    ::close(fd);
    stop(open_failure_reason(name_, EISDIR, conv));
  }
  read_whole(fd, have_stat && S_ISREG(st.st_mode) ? std::size_t(st.st_size) : 0);
  open_ = true;
}

// Reads the file into memory, in large blocks, up to its end as it stands
// then; closes fd. A file that grows or shrinks while it is read is taken as
// read.
void InputFile::read_whole(int fd, std::size_t size_hint) {
  constexpr std::size_t block = std::size_t(1) << 20;
  std::size_t have = 0;
  try {
    // Room for one byte more than the file holds, so that its end is seen at once.
    read_ = std::unique_ptr<char, Pages>(nullptr, Pages{std::max(size_hint + 1, std::size_t(1) << 16)});
    read_.reset(take_pages(read_.get_deleter().size));
    for (;;) {
      std::size_t room = read_.get_deleter().size - have;
      if (room == 0) {
        const std::size_t bigger = 2 * read_.get_deleter().size;
        std::unique_ptr<char, Pages> grown(take_pages(bigger), Pages{bigger});
        std::memcpy(grown.get(), read_.get(), have);
        read_ = std::move(grown);
        room = bigger - have;
      }
      const ssize_t k = ::read(fd, read_.get() + have, std::min(room, block));
      if (k < 0) {
        if (errno == EINTR) {
          check_interrupt();
          continue;
        }
        stop(name_, 0, std::strerror(errno));
      }
      if (k == 0) break;
      have += std::size_t(k);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  d_ = read_.get();
  n_ = have;
  check_interrupt();
}

InputFile::~InputFile() { release(); }

void InputFile::release() {
  read_.reset();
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
  Background helper;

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
    helper.join();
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
  const int fd = open_file(name_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (fd < 0) stop(open_failure_reason(name_, errno, conv));
  try {
    buf_ = take_buffer();
  } catch (...) {
    ::close(fd);
    throw;
  }
  fd_ = fd;
}

OutputFile::OutputFile(int fd, std::string name, const Convention& conv)
    : fd_(fd), name_(std::move(name)), conv_(conv) {}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  const bool stopping = std::uncaught_exceptions() > 0;
  // The console is closed by the end of the run; one that goes away with
  // nothing held has lost nothing.
  if (!stopping && (fd_ > 2 || !buf_.empty() || behind_))
    report_fault("output file '" + name_ + "' was not closed by the run");
  write_out_at_end();
}

// The end of a file that was not closed: what it holds is written out and the
// file closed; a failure is noted to be reported after the stop's message.
void OutputFile::write_out_at_end() {
  try {
    flush();
    if (behind_) {
      behind_->finish();
      check_behind();
    }
  } catch (const std::exception& e) {
    note_late_failure(e.what());
  }
  if (behind_) {
    behind_->finish();
    behind_.reset();
  }
  const int fd = std::exchange(fd_, -1);
  if (fd > 2) {
    if (::close(fd) != 0 && errno != EINTR) note_late_failure(name_ + ": " + std::strerror(errno));
    give_back(buf_);
  }
}

namespace {
OutputFile* consoles[2] = {nullptr, nullptr};
}  // namespace

OutputFile& OutputFile::console(const Convention& conv) {
  static OutputFile current_console(1, "standard output", current);
  static OutputFile earlier_console(1, "standard output", earlier);
  consoles[0] = &current_console;
  consoles[1] = &earlier_console;
  if (conv.list_real_width == earlier.list_real_width) {
    current_console.flush();
    return earlier_console;
  }
  earlier_console.flush();
  return current_console;
}

void OutputFile::close_console() {
  // Only one of the two has lines not yet written: the other was flushed
  // when this one was taken.
  for (OutputFile* c : consoles)
    if (c) c->flush();
  for (OutputFile* c : consoles)
    if (c) c->fd_ = -1;
  // Standard output is closed here, so that a failure that shows only at the
  // close is seen too.
  if (::close(1) != 0 && errno != EBADF && errno != EINTR) stop("standard output", 0, std::strerror(errno));
}

void OutputFile::write_behind(std::size_t block) {
  if (behind_ || fd_ < 0) return;
  flush();
  behind_ = std::make_unique<Behind>();
  behind_->block = block;
  behind_->fd = fd_;
  behind_->name = name_;
  behind_->conv = &conv_;
  if (!behind_->helper.try_start([b = behind_.get()] { b->run(); })) {
    behind_.reset();  // no helper to be had: the lines go on being written here
    return;
  }
  buf_.reserve(block + (1 << 16));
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
  check_interrupt();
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
  try {
    flush();
    if (behind_) {
      behind_->finish();
      check_behind();
      behind_.reset();
    }
  } catch (...) {
    // The file is not written to again; what it holds is as written.
    if (behind_) {
      behind_->finish();
      behind_.reset();
    }
    const int fd = std::exchange(fd_, -1);
    if (fd > 2) ::close(fd);
    throw;
  }
  const int fd = std::exchange(fd_, -1);
  if (fd > 2) {
    if (::close(fd) != 0 && errno != EINTR) stop(name_, 0, std::strerror(errno));
    give_back(buf_);
  }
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
  e.filling.start([&e, fill = std::move(fill)] { fill(e.file); });
}

void FilesBehind::join_all() {
  for (Entry& e : files_) e.filling.wait();
}

void FilesBehind::close_all() {
  join_all();
  for (Entry& e : files_) {
    e.filling.join();  // a stop inside the filling stops the run here
    e.file.close();
  }
}

FilesBehind::~FilesBehind() { join_all(); }

}  // namespace records

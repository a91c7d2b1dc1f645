// Output files and the console: lines formed into a buffer and written out,
// or noted and written behind; closed, and every failure reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "records/behind.h"
#include "records/files.h"
#include "records/output.h"
#include "records/posix.h"
#include "records/stop.h"

namespace records {

namespace {
constexpr std::size_t flush_size = 1 << 20;

bool is_regular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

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
  take_open(open_on_disk());
}

OutputFile::OutputFile(const Folders& where, std::string_view name, const Convention& conv)
    : name_(where.output(trim_right(name))), conv_(conv) {
  if (!where.memory) {
    take_open(open_on_disk());
    return;
  }
  buf_ = take_buffer();
  kept_ = &where.memory->create(std::string(trim_right(name)));
}

// Opens the file on disk, emptied, noting whether one stood at the name
// before: a new file is made where there is none; otherwise (or for any other
// failure, which the usual open then meets and reports the same) the name is
// opened and emptied as always.
int OutputFile::open_on_disk() {
  const int fresh = open_file(name_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
  if (fresh >= 0) return fresh;
  const int fd = open_file(name_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  replaced_ = fd >= 0 && is_regular(fd);
  return fd;
}

// The file is open on fd (or could not be opened: fd < 0, errno set).
void OutputFile::take_open(int fd) {
  if (fd < 0) stop(open_failure_reason(name_, errno, conv_));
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
  if (!is_open()) return;
  const bool stopping = std::uncaught_exceptions() > 0;
  // The console is closed by the end of the run; one that goes away with
  // nothing held has lost nothing.
  if (!stopping && (fd_ > 2 || kept_ || !buf_.empty() || behind_))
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
  if (std::exchange(kept_, nullptr)) give_back(buf_);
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
  if (behind_ || !is_open()) return;
  flush();
  behind_ = std::make_unique<Behind>();
  behind_->block = block;
  behind_->fd = fd_;
  behind_->kept = kept_;
  behind_->name = name_;
  behind_->conv = &conv_;
  behind_->replaced = replaced_;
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

void OutputFile::complete() {
  if (!behind_) return;
  // The last lines go over; a failed write still stops the run at close.
  if (!buf_.empty()) behind_->hand_over(buf_);
  behind_->complete();
}

void OutputFile::flush() {
  if (!is_open()) return;
  if (behind_) {
    if (!buf_.empty()) behind_->hand_over(buf_);
    check_behind();
    return;
  }
  if (buf_.empty()) return;
  try {
    if (kept_)
      kept_->append(buf_);
    else
      write_all(fd_, name_, buf_.data(), buf_.size());
  } catch (...) {
    buf_.clear();  // what could not be written is not tried again
    throw;
  }
  buf_.clear();  // keeps its room for the next lines
}

void OutputFile::close() {
  if (!is_open()) return;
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
    kept_ = nullptr;
    const int fd = std::exchange(fd_, -1);
    if (fd > 2) ::close(fd);
    throw;
  }
  if (std::exchange(kept_, nullptr)) give_back(buf_);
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

}  // namespace records

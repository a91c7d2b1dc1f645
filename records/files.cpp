// Input files: opened, read whole into memory, and read record by record;
// and the small text helpers of file names.
#include "records/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "records/plain.h"
#include "records/posix.h"
#include "records/program.h"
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

char* large_pages(std::size_t& size) {
  size = (size + large_page - 1) & ~(large_page - 1);
  const std::size_t span = size + large_page;
  void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(m);
  char* const p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + large_page - 1) &
                                          ~std::uintptr_t(large_page - 1));
  if (p > start) ::munmap(start, std::size_t(p - start));
  const std::size_t tail = span - std::size_t(p - start) - size;
  if (tail > 0) ::munmap(p + size, tail);
#ifdef MADV_HUGEPAGE
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

namespace {
// Memory for a file's content: from the heap when the run has prepared it (a
// block freed there, by this thread or another, is reused with its pages in
// place, and the heap is in large pages), else a file of some size gets large
// pages of its own.
constexpr std::size_t own_pages_from = std::size_t(1) << 18;

// Room for at least `size` bytes; `size` becomes the room taken and `heap`
// tells where it was taken.
char* take_pages(std::size_t& size, bool& heap) {
  heap = size < own_pages_from || memory_prepared();
  if (heap) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return static_cast<char*>(p);
  }
  return large_pages(size);
}
}  // namespace

void InputFile::Pages::operator()(char* p) const {
  if (!p) return;
  if (heap)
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
    std::size_t size = std::max(size_hint + 1, std::size_t(1) << 16);
    bool heap = false;
    char* const first = take_pages(size, heap);
    read_ = std::unique_ptr<char, Pages>(first, Pages{size, heap});
    for (;;) {
      std::size_t room = read_.get_deleter().size - have;
      if (room == 0) {
        std::size_t bigger = 2 * read_.get_deleter().size;
        bool heap = false;
        char* const more = take_pages(bigger, heap);
        std::unique_ptr<char, Pages> grown(more, Pages{bigger, heap});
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
    const char first = f < eol ? f[0] : ' ';
    const char second = f + 1 < eol ? f[1] : ' ';
    if (!i2_field(first, second, values[k])) stop_here("Bad value during integer read");
  }
}

}  // namespace records

/*
 * Loads a whole file into a string through POSIX calls, and cuts a text in memory into lines
 * without copying. The lines are views into the caller's text, which must outlive them. An open or
 * read broken off by a signal is repeated after records::check_interrupt has had its chance to
 * throw.
 */
#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "records/stop.h"
#include "tokens.h"

namespace rgen {

loaded slurp(std::string_view name, std::string& content) {
  content.clear();
  std::string path(trim(name));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR) {
    records::check_interrupt();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return loaded::cannot_open;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return loaded::cannot_open;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return loaded::cannot_read;
    } else {
      // fd has no owning object, so it is closed by hand before the exception goes on.
      try {
        records::check_interrupt();
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  }
  ::close(fd);
  records::check_interrupt();  // a signal that came while the file was read
  return loaded::ok;
}

bool lines::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(pos_, end - pos_);
  // After "a\n" pos_ equals the size, so no empty extra line follows.
  pos_ = end < text_.size() ? end + 1 : end;
  return true;
}

}  // namespace rgen

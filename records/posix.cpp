#include "records/posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/stop.h"

namespace records {

// Opens a file, waiting out interruptions that are not a stop of the run.
int open_file(const std::string& name, int flags) {
  for (;;) {
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    check_interrupt();
  }
}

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

ssize_t read_at(int fd, char* p, std::size_t n, std::uint64_t at) {
  for (;;) {
    const ssize_t k = ::pread(fd, p, n, off_t(at));
    if (k >= 0 || errno != EINTR) return k;
  }
}

}  // namespace records

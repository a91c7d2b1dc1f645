/*
 * Wraps file descriptors and system calls so that a failed call or an unwanted kind of file ends
 * in a ToolFileError. Both ways of opening go through without waiting, then look at the open
 * descriptor to see that it is a regular file, and put it back to blocking before handing it out.
 * The Descriptor returned owns the number and closes it when it goes, also when a later step
 * throws. On the reading side, read_bounded refuses a file above its limit while read_head just
 * stops there. A file written whole takes another path, through AtomicFile, whose errors are
 * turned into the same type.
 */
#include "records/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "records/atomic_file.h"
#include "records/printable.h"

namespace records {

namespace {

constexpr std::size_t piece_size = std::size_t(1) << 16;

// An err of 0 stands for a file that is there but not wanted, and adds no system text. With
// ENOENT, "a.log" and "cannot open" give the cause "cannot open: No such file or directory" and
// the message "a.log: " followed by that cause.
[[noreturn]] void fail(const std::string& path, const std::string& what, int err) {
  std::string cause = what;
  if (err != 0) cause += std::string(": ") + std::strerror(err);
  throw ToolFileError(printable(path) + ": " + cause, cause, err);
}

// open(2), waiting out interruptions.
int open_retrying(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Refuses an open file that is not a regular file, and puts it back to
// blocking reads and writes (it was opened without waiting).
void must_be_regular(const Descriptor& fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path, "cannot look at the file", errno);
  // The mode comes from the open descriptor and not from the name, so the file judged is the one
  // later read or written, even if the name has been given to something else since.
  if (!S_ISREG(st.st_mode)) fail(path, "is " + kind_of_file(st.st_mode) + ", not a regular file", 0);
  // Clears one bit of the flags in force and leaves the others, O_APPEND among them, as they were
  // opened.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

// ENOTDIR counts as well: a part of the path that should be a folder is not one, so nothing can be
// at the name. An error such as EACCES leaves the question open and gives false.
bool ToolFileError::missing() const { return error == ENOENT || error == ENOTDIR; }

Descriptor::~Descriptor() { close(); }

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
  // Without this test a move onto itself would close the descriptor and lose it. Emptying the
  // source keeps two objects from closing the same number.
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

int Descriptor::close() {
  if (fd_ < 0) return 0;
  // The number is forgotten whatever close returns, and an interruption counts as closed: Linux
  // has released the number by then, and a second close could hit a file another thread has just
  // opened under it.
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0 || errno == EINTR ? 0 : errno;
}

std::string kind_of_file(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "something other than a file";
}

std::string size_words(std::uint64_t bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  std::size_t u = 0;
  // Goes up a unit only while nothing is lost by it: 65536 gives "64 KB", but 1536 stays "1536
  // bytes". The test against 1024 keeps 0, which divides evenly, at "0 bytes".
  while (u + 1 < std::size(units) && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++u;
  }
  return std::to_string(bytes) + " " + units[u];
}

// ---- the tool's own files ---------------------------------------------------

Descriptor open_own_file(const std::string& path, OwnFile how, bool close_on_exec) {
  // O_NOFOLLOW covers the last part of the path: a link there fails with ELOOP, while links among
  // the folders before it are followed.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CREAT | (close_on_exec ? O_CLOEXEC : 0);
  switch (how) {
    case OwnFile::fresh: {
      // Whatever is at the name goes (a link is removed, not followed); the
      // new file is made there and nowhere else.
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(path, "is a folder, not a file", 0);
        // ENOENT is no failure here: the name was freed by someone else between the two calls,
        // which is what was wanted.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, "cannot replace the file", errno);
      }
      // O_EXCL makes the open fail with EEXIST if something turns up at the name after the
      // removal, so that a file made by another is not taken for the new one.
      flags |= O_WRONLY | O_EXCL;
      break;
    }
    case OwnFile::append: flags |= O_WRONLY | O_APPEND; break;
    case OwnFile::keep: flags |= O_RDWR; break;
  }
  Descriptor fd(open_retrying(path, flags, 0644));
  if (!fd) {
    // Kept before the lstat below, which may overwrite errno.
    const int err = errno;
    if (err == ELOOP) fail(path, "is a symbolic link; it is not written through", 0);
    if (err == EEXIST) fail(path, "appeared while it was made anew", err);
    struct stat st {};
    // A named pipe with no reader fails to open for writing with ENXIO, and a folder with EISDIR.
    // Naming what is there says more than the system's text.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      fail(path, "is " + kind_of_file(st.st_mode) + ", not a regular file", 0);
    fail(path, "cannot open", err);
  }
  must_be_regular(fd, path);
  return fd;
}

// One write may take fewer bytes than it is given, so the loop goes on with the rest. When it
// fails midway, the bytes already taken stay in the file.
void write_own(const Descriptor& fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot write", errno);
    }
    bytes.remove_prefix(std::size_t(n));
  }
}

void write_own_whole(const std::string& path, std::string_view content) {
  try {
    AtomicFile f(path, AtomicFile::AtName::replace);
    f.write(content);
    f.commit();
  } catch (const AtomicFileError& e) {
    // The atomic file's message starts with the name.
    std::string_view cause = e.what();
    // Takes the raw name off so that it is not said twice: for "a/b", the text "a/b: no space"
    // leaves "no space". A message that starts otherwise is kept whole.
    if (cause.substr(0, path.size() + 2) == path + ": ") cause.remove_prefix(path.size() + 2);
    throw ToolFileError(printable(path) + ": " + printable(cause), printable(cause), 0);
  }
}

// ---- reading ----------------------------------------------------------------

Descriptor open_to_read(const std::string& path) {
  Descriptor fd(open_retrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd) fail(path, "cannot open", errno);
  must_be_regular(fd, path);
  return fd;
}

std::uint64_t size_of(const Descriptor& fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path, "cannot look at the file", errno);
  return std::uint64_t(st.st_size);
}

void read_in_pieces(const Descriptor& fd, const std::string& path, std::uint64_t limit,
                    const std::function<void(std::string_view)>& piece) {
  const auto too_large = [&] {
    fail(path, "holds more than the " + size_words(limit) + " such a file may hold", 0);
  };
  // A file already too large is refused before piece sees a byte. One that grows during the
  // reading is caught in the loop, when earlier pieces may have been handed on.
  if (size_of(fd, path) > limit) too_large();
  std::vector<char> buf(piece_size);
  std::uint64_t have = 0;
  for (;;) {
    // One byte past the limit tells a file that grew beyond it meanwhile.
    const std::uint64_t left = limit - have;
    // With a limit of 100000 the first read asks for 65536 bytes; if it is filled, 34464 are left
    // and the next asks for 34465. Getting that extra byte proves the file too large. The addition
    // cannot overflow, as left is below the buffer's size there.
    const std::size_t want = left >= buf.size() ? buf.size() : std::size_t(left) + 1;
    const ssize_t n = ::read(fd.get(), buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot read", errno);
    }
    if (n == 0) return;
    have += std::uint64_t(n);
    // Tested before the piece is handed on, so the receiver gets no more than limit bytes in
    // total.
    if (have > limit) too_large();
    piece(std::string_view(buf.data(), std::size_t(n)));
  }
}

std::string read_bounded(const std::string& path, std::uint64_t limit) {
  const Descriptor fd = open_to_read(path);
  std::string text;
  // The size is just a hint for the reserve; capping it by the limit keeps a huge file from
  // causing a huge allocation before it is refused.
  text.reserve(std::size_t(std::min<std::uint64_t>(size_of(fd, path), limit)));
  read_in_pieces(fd, path, limit, [&](std::string_view p) { text.append(p); });
  return text;
}

std::string read_head(const std::string& path, std::uint64_t most) {
  const Descriptor fd = open_to_read(path);
  std::string text;
  std::vector<char> buf(piece_size);
  while (text.size() < most) {
    // Asks for no more than is still missing, so the text cannot run past most. Short reads are
    // made up by going round again.
    const std::size_t want = std::size_t(std::min<std::uint64_t>(buf.size(), most - text.size()));
    const ssize_t n = ::read(fd.get(), buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot read", errno);
    }
    if (n == 0) break;
    text.append(buf.data(), std::size_t(n));
  }
  return text;
}

}  // namespace records

/*
 * The constructor either opens an existing device or pipe directly or makes a temporary file
 * beside the final name. Any number of write() calls may follow, then one commit(). After a commit
 * or a failure the descriptor is -1, so later writes and commits throw, and done_ tells the
 * destructor that no temporary file is left to remove.
 */
#include "records/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace records {

namespace {

// The permissions a newly created file gets under the process's umask.
mode_t new_file_mode() {
  // The umask can only be read by setting it, so it is put back at once. With 022 the result is
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string path, AtName at_name) : path_(std::move(path)) {
  struct stat st;
  if (at_name == AtName::write_into_devices && ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      throw AtomicFileError(path_ + ": cannot write: " + std::strerror(err));
    }
    direct_ = true;
    return;
  }
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // For "out/a.txt" this is "out/.a.txt.part-XXXXXX": staying in the same folder lets the final
  // rename replace the name in one step.
  std::string pattern = dir + "." + base + ".part-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw AtomicFileError(path_ + ": cannot write: " + std::strerror(err));
  }
  temp_.assign(buf.data());
  // mkostemp creates the file as 0600. A failure here must clean up through fail(), since the
  // destructor does not run when a constructor throws.
  if (::fchmod(fd_, new_file_mode()) != 0) fail("cannot write", errno);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::fail(const std::string& what, int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  done_ = true;
  throw AtomicFileError(path_ + ": " + what + ": " + std::strerror(err));
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw AtomicFileError(path_ + ": cannot write: the file is closed");
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop goes on with the remainder.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", errno);
    }
    bytes.remove_prefix(std::size_t(n));
  }
}

void AtomicFile::commit() {
  if (fd_ < 0) throw AtomicFileError(path_ + ": cannot write: the file is closed");
  // EINVAL and EROFS come from descriptors that cannot be synced, such as a pipe, and do not count
  // as failures.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("cannot write", errno);
  // Cleared before the close, so that the destructor cannot close the same descriptor twice.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    done_ = true;
    throw AtomicFileError(path_ + ": cannot write: " + std::strerror(err));
  }
  if (direct_) {
    done_ = true;
    return;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    done_ = true;
    throw AtomicFileError(path_ + ": cannot put the file in place: " + std::strerror(err));
  }
  done_ = true;
}

std::string AtomicFile::named(std::string message) const {
  if (temp_.empty()) return message;
  for (std::size_t at = message.find(temp_); at != std::string::npos; at = message.find(temp_, at + path_.size()))
    message.replace(at, temp_.size(), path_);
  return message;
}

void write_file_atomically(const std::string& path, std::string_view content) {
  AtomicFile f(path);
  f.write(content);
  f.commit();
}

}  // namespace records

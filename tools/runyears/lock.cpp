#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "records/printable.h"
#include "records/tool_files.h"

namespace runyears {

namespace {

std::string utc_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

}  // namespace

TreeLock::TreeLock(const std::filesystem::path& folder, const std::string& what) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw std::runtime_error("cannot make " + folder.string() + ": " + ec.message());
  const std::filesystem::path file = folder / "lock";
  // Not closed on exec: the engine and its jobs hold the lock too, so that the
  // tree stays taken while anything of this run is still at work.
  // Never through a link at its name: the holder's line is written into it.
  fd_ = records::open_own_file(file.string(), records::OwnFile::keep, false).release();
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    std::string holder;
    if (err == EWOULDBLOCK) {
      char buf[512];
      const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
      if (n > 0) holder.assign(buf, std::size_t(n));
      while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    }
    ::close(fd_);
    fd_ = -1;
    if (err != EWOULDBLOCK) throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(err));
    throw TreeBusy("the tree " + folder.parent_path().string() + " is in use by another runyears (" +
                   (holder.empty() ? std::string("a process just starting") : records::printable(holder)) +
                   "); wait for it to end or stop it (lock " + file.string() + ")");
  }
  const std::string me = "process " + std::to_string(::getpid()) + ", " + what + ", since " + utc_now() + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, me.data(), me.size(), 0) != ssize_t(me.size())) {
    // The lock holds all the same; only the name of its holder is missing.
  }
}

TreeLock::~TreeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace runyears

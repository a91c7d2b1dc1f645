#include "records/folders.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace records {

MemoryFolder::~MemoryFolder() {
  for (const auto& [name, fd] : files_) ::close(fd);
}

int MemoryFolder::create(const std::string& name) {
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return -1;
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  std::lock_guard<std::mutex> lock(m_);
  auto [at, fresh] = files_.try_emplace(name, kept);
  if (!fresh) {
    ::close(at->second);
    at->second = kept;
  }
  return fd;
}

std::map<std::string, std::string> MemoryFolder::contents() const {
  std::lock_guard<std::mutex> lock(m_);
  std::map<std::string, std::string> all;
  for (const auto& [name, fd] : files_) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error(name + " (in memory): " + std::strerror(errno));
    std::string& text = all[name];
    text.resize(std::size_t(st.st_size));
    std::size_t have = 0;
    while (have < text.size()) {
      const ssize_t k = ::pread(fd, text.data() + have, text.size() - have, off_t(have));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) throw std::runtime_error(name + " (in memory): " + (k < 0 ? std::strerror(errno) : "cut short"));
      have += std::size_t(k);
    }
  }
  return all;
}

Folders Folders::at(std::string work) {
  Folders f;
  f.work = std::move(work);
  return f;
}

std::string Folders::named(std::string_view name) const {
  if (work.empty() || work == "." || name.starts_with('/')) return std::string(name);
  std::string path = work;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string Folders::input(std::string_view below_tree) const {
  std::string path = tree;
  path += below_tree;
  return named(path);
}

std::string Folders::output(std::string_view name) const {
  std::string path = out;
  path += name;
  return named(path);
}

}  // namespace records

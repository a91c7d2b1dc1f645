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
  for (auto& [name, f] : files_) forget(f);
}

void MemoryFolder::forget(File& f) {
  if (f.seen) ::munmap(f.seen, f.size);
  if (f.fd >= 0) ::close(f.fd);
  f = File{};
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
  File& f = files_[name];
  forget(f);
  f.fd = kept;
  return fd;
}

std::map<std::string, std::string_view> MemoryFolder::contents() {
  std::lock_guard<std::mutex> lock(m_);
  std::map<std::string, std::string_view> all;
  for (auto& [name, f] : files_) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw std::runtime_error(name + " (in memory): " + std::strerror(errno));
    if (f.seen && f.size != std::size_t(st.st_size)) {
      ::munmap(f.seen, f.size);
      f.seen = nullptr;
    }
    f.size = std::size_t(st.st_size);
    if (!f.seen && f.size > 0) {
      void* m = ::mmap(nullptr, f.size, PROT_READ, MAP_SHARED, f.fd, 0);
      if (m == MAP_FAILED) throw std::runtime_error(name + " (in memory): " + std::strerror(errno));
      f.seen = m;
    }
    all[name] = f.size ? std::string_view(static_cast<const char*>(f.seen), f.size) : std::string_view();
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

#include "records/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "records/posix.h"

namespace records {

namespace {
// The most a piece of a long file is given at a time.
constexpr std::size_t piece_most = std::size_t(8) << 20;
}  // namespace

void MemoryFile::reserve(std::size_t size) {
  if (!keep_) return;
  if (!pieces_.empty() && pieces_.back().capacity() - pieces_.back().size() >= size) return;
  // The first piece as large as asked; each one after it as large as the
  // file so far, up to piece_most.
  std::string piece;
  piece.reserve(pieces_.empty() ? size : std::max(size, std::min(size_, piece_most)));
  pieces_.push_back(std::move(piece));
}

MemoryFile::~MemoryFile() {
  if (theirs_ >= 0) ::close(theirs_);
}

namespace {

// Whether the file open on fd holds `bytes` at `offset`, read a block at a
// time into the same buffer.
bool holds_at(int fd, std::uint64_t offset, std::string_view bytes) {
  static thread_local std::vector<char> block(std::size_t(1) << 20);
  while (!bytes.empty()) {
    const std::size_t want = std::min(bytes.size(), block.size());
    const ssize_t got = read_at(fd, block.data(), want, offset);
    if (got <= 0) return false;
    const std::size_t n = std::size_t(got);
    if (std::memcmp(block.data(), bytes.data(), n) != 0) return false;
    bytes.remove_prefix(n);
    offset += n;
  }
  return true;
}

}  // namespace

void MemoryFile::hold(std::string_view bytes) {
  // One difference is enough: nothing more of the file is read after it.
  if (differs_) return;
  differs_ = theirs_ < 0 || !holds_at(theirs_, held_at_, bytes);
  held_at_ += bytes.size();
}

void MemoryFile::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (held_) hold(bytes);
  if (!keep_) return;
  reserve(bytes.size());
  pieces_.back().append(bytes);
  size_ += bytes.size();
}

void MemoryFolder::hold_against(std::string folder, std::function<bool(const std::string&)> keep,
                                std::vector<std::string> skip) {
  std::lock_guard<std::mutex> lock(m_);
  holding_ = true;
  against_ = std::move(folder);
  if (!against_.empty() && !against_.ends_with('/')) against_ += '/';
  keep_ = std::move(keep);
  skip_ = std::move(skip);
}

namespace {

// The regular file at `path` open to read; -1 when there is none (a pipe or
// a device is not opened to wait on it).
int open_regular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

MemoryFolder::Held MemoryFolder::held() {
  std::lock_guard<std::mutex> lock(m_);
  Held h;
  // Only the files as last made: one made again is held afresh.
  for (const auto& [name, file] : files_) {
    if (!file->held_) continue;
    h.files += 1;
    // Nothing in the run's file beyond what was held against it.
    char more = 0;
    if (h.same && (file->differs_ || file->theirs_ < 0 || read_at(file->theirs_, &more, 1, file->held_at_) != 0))
      h.same = false;
  }
  return h;
}

MemoryFile& MemoryFolder::create(const std::string& name) {
  auto made = std::make_unique<MemoryFile>();
  MemoryFile& file = *made;
  std::lock_guard<std::mutex> lock(m_);
  if (holding_) {
    const bool skipped = std::find(skip_.begin(), skip_.end(), name) != skip_.end();
    file.keep_ = !skipped && keep_ && keep_(name);
    file.held_ = !skipped;
    if (file.held_) file.theirs_ = open_regular(against_ + name);
  }
  std::unique_ptr<MemoryFile>& f = files_[name];
  if (f) replaced_.push_back(std::move(f));
  f = std::move(made);
  return file;
}

std::map<std::string, MemoryFolder::Pieces> MemoryFolder::contents() {
  std::lock_guard<std::mutex> lock(m_);
  std::map<std::string, Pieces> all;
  for (const auto& [name, file] : files_) {
    Pieces& pieces = all[name];
    for (const std::string& p : file->pieces()) pieces.emplace_back(p);
  }
  return all;
}

std::string joined(const MemoryFolder::Pieces& pieces) {
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string all;
  all.reserve(size);
  for (std::string_view p : pieces) all += p;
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

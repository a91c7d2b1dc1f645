#include "records/folders.h"

#include <algorithm>
#include <utility>

namespace records {

namespace {
// The most a piece of a long file is given at a time.
constexpr std::size_t piece_most = std::size_t(8) << 20;
}  // namespace

void MemoryFile::reserve(std::size_t size) {
  if (!pieces_.empty() && pieces_.back().capacity() - pieces_.back().size() >= size) return;
  // The first piece as large as asked; each one after it as large as the
  // file so far, up to piece_most.
  std::string piece;
  piece.reserve(pieces_.empty() ? size : std::max(size, std::min(size_, piece_most)));
  pieces_.push_back(std::move(piece));
}

void MemoryFile::append(std::string_view bytes) {
  if (bytes.empty()) return;
  reserve(bytes.size());
  pieces_.back().append(bytes);
  size_ += bytes.size();
}

MemoryFile& MemoryFolder::create(const std::string& name) {
  auto made = std::make_unique<MemoryFile>();
  MemoryFile& file = *made;
  std::lock_guard<std::mutex> lock(m_);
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

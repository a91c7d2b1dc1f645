#include "records/folders.h"

#include <utility>

namespace records {

std::string& MemoryFolder::create(const std::string& name) {
  auto made = std::make_unique<std::string>();
  std::string& bytes = *made;
  std::lock_guard<std::mutex> lock(m_);
  std::unique_ptr<std::string>& f = files_[name];
  if (f) replaced_.push_back(std::move(f));
  f = std::move(made);
  return bytes;
}

std::map<std::string, std::string_view> MemoryFolder::contents() {
  std::lock_guard<std::mutex> lock(m_);
  std::map<std::string, std::string_view> all;
  for (const auto& [name, bytes] : files_) all.emplace(name, *bytes);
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

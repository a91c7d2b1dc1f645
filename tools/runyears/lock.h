// One run at a time in a tree: runyears holds an exclusive lock on a file of
// the tree's runyears/ folder for the whole of its run (the engine and its
// jobs hold it with it), and writes into that file which process holds it.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

namespace runyears {

// Another run holds the tree; the text says which process.
struct TreeBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TreeLock {
 public:
  // Takes the lock in the folder (made when missing); TreeBusy when another
  // process holds it, std::runtime_error when the lock file cannot be made
  // (records::ToolFileError when a link or anything but a file is at its
  // name).
  TreeLock(const std::filesystem::path& folder, const std::string& what);
  ~TreeLock();
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace runyears

// A scratch directory tree for one whole-program test: files laid out below its
// root, a program run in it with its console captured, and a snapshot of every
// file to tell what the run changed. Removed with everything in it at the end.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class ScratchTree {
 public:
  // A new empty directory in the system's temporary folder, named from prefix.
  explicit ScratchTree(const std::string& prefix);
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The full name of a path below the root.
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  // Writes a file (and the directories above it).
  void write(const std::string& rel, const std::string& content) const;
  // A file's content; "<missing REL>" when there is no such file.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Removes a file or a directory with everything in it.
  void remove(const std::string& rel) const;
  void mkdir(const std::string& rel) const;
  // Names of the entries of a directory, sorted.
  std::vector<std::string> list(const std::string& rel) const;
  // Every file and directory below the root by relative path: a file's
  // content, or "<dir>".
  std::map<std::string, std::string> snapshot() const;

  // Runs a program with the arguments in the directory cwd (below the root),
  // with no standard input, and returns its exit status and console.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd = ".") const;

 private:
  std::filesystem::path root_;
  std::filesystem::path console_;  // where the console is captured, outside the tree
};

}  // namespace testsupport

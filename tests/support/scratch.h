// A scratch directory tree for one whole-program test: files laid out below its
// root, a program run in it with its console captured, and a snapshot of every
// file to tell what the run changed. Removed with everything in it at the end.
#pragma once
#include <filesystem>
#include <functional>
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
  // The same with standard output going to the file `stdout_path` (such as
  // /dev/full); the result's `out` is then empty.
  RunResult run_with_stdout(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& stdout_path) const;
  // Runs body() in a child of this process, in the directory cwd, with the
  // console captured: a program's own entry run in-process, under switches
  // that only a test can set. Its value is the exit status.
  RunResult run_here(const std::function<int()>& body, const std::string& cwd = ".") const;
  // Runs a program whose input `fifo` (below the root) is made a named pipe:
  // once the program has opened it, the signal is sent, and then the pipe is
  // closed without a byte written.
  RunResult run_interrupted(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& fifo, int sig) const;

  // Lays out the generated sample model tree below the root.
  void generate_sample(const std::string& generator) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path console_;  // where the console is captured, outside the tree
};

}  // namespace testsupport

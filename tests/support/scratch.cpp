/*
 * Makes a temporary tree for a test, forks children that run programs inside it, and hands back
 * their exit status and captured console. The console files live in a second temporary directory,
 * so they stay out of snapshot and list. The run methods share one pattern: the child redirects
 * its descriptors and changes directory, then executes the program or a callback, while the parent
 * waits and reads the capture files. The capture files are reused from run to run, so runs on one
 * object must not overlap.
 */
#include "scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {
fs::path make_temp_dir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the Xs, so tmpl must be a writable string.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
  return tmpl;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

ScratchTree::ScratchTree(const std::string& prefix)
    : root_(make_temp_dir(prefix)), console_(make_temp_dir(prefix + "-console")) {}

ScratchTree::~ScratchTree() {
  // The error_code forms keep a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
  fs::remove_all(console_, ec);
}

void ScratchTree::write(const std::string& rel, const std::string& content) const {
  fs::create_directories((root_ / rel).parent_path());
  std::ofstream f(root_ / rel, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + rel);
}

std::string ScratchTree::read(const std::string& rel) const {
  // A directory also reads as missing; slurp alone would give an empty string for an absent file.
  if (!fs::is_regular_file(root_ / rel)) return "<missing " + rel + ">";
  return slurp(root_ / rel);
}

bool ScratchTree::exists(const std::string& rel) const { return fs::exists(root_ / rel); }

void ScratchTree::remove(const std::string& rel) const { fs::remove_all(root_ / rel); }

void ScratchTree::mkdir(const std::string& rel) const { fs::create_directories(root_ / rel); }

std::vector<std::string> ScratchTree::list(const std::string& rel) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / rel)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchTree::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    std::string rel = fs::relative(e.path(), root_).string();
    files[rel] = e.is_directory() ? std::string("<dir>") : slurp(e.path());
  }
  return files;
}

namespace {
// In a child: standard input from /dev/null, standard output and error to
// the given files, the working directory cwd. False when any of it fails.
bool redirect(const fs::path& out, const fs::path& err, const fs::path& cwd) {
  int in = open("/dev/null", O_RDONLY);
  // Opened before the chdir, so relative names are taken from the caller's directory.
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) return false;
  close(in);
  close(o);
  close(e);
  return chdir(cwd.c_str()) == 0;
}

[[noreturn]] void exec(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // No PATH search is made, and a relative program name is resolved after the chdir, from the
  // run's directory.
  execv(program.c_str(), argv.data());
  // _exit leaves out the exit handlers and buffered output copied from the parent.
  _exit(127);
}

int exit_status(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is reported as the shell does: signal 2 gives 130.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}
}  // namespace

RunResult ScratchTree::run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) const {
  return run_with_stdout(program, args, cwd, (console_ / "stdout").string());
}

RunResult ScratchTree::run_with_stdout(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& cwd, const std::string& stdout_path) const {
  const fs::path out = console_ / "stdout", err = console_ / "stderr";
  // Clears the last capture: when stdout_path is elsewhere no new one is made, and old text would
  // otherwise be returned as r.out.
  fs::remove(out);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0) {
    if (!redirect(stdout_path, err, root_ / cwd)) _exit(127);
    exec(program, args);
  }
  RunResult r;
  r.status = exit_status(pid);
  r.out = fs::exists(out) ? slurp(out) : std::string();
  r.err = slurp(err);
  return r;
}

RunResult ScratchTree::run_here(const std::function<int()>& body, const std::string& cwd) const {
  const fs::path out = console_ / "stdout", err = console_ / "stderr";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start a child");
  if (pid == 0) {
    if (!redirect(out, err, root_ / cwd)) _exit(127);
    // Stays 127 when body throws.
    int status = 127;
    try {
      status = body();
    } catch (...) {
    }
    // Does not flush stdio, so body must flush what it prints for it to be captured.
    _exit(status);
  }
  RunResult r;
  r.status = exit_status(pid);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

RunResult ScratchTree::run_interrupted(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& cwd, const std::string& fifo, int sig) const {
  const fs::path out = console_ / "stdout", err = console_ / "stderr";
  // mkfifo fails on an existing name, so a file laid out there goes first.
  fs::remove(root_ / fifo);
  if (mkfifo((root_ / fifo).c_str(), 0644) != 0) throw std::runtime_error("cannot make a named pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0) {
    if (!redirect(out, err, root_ / cwd)) _exit(127);
    exec(program, args);
  }
  // The pipe opens for writing once the program has opened it; the program
  // then waits for its first bytes, or is about to. A program that ends
  // before, or never opens it, is not waited for beyond a minute.
  int w = -1;
  int status = -1;
  for (int tries = 0; tries < 6000 && w < 0; ++tries) {
    // Without a reader this fails at once instead of blocking; 6000 tries 10 ms apart make the
    // minute.
    w = open((root_ / fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) break;
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) {
      // The child is already reaped here; a status of 0 or more keeps the code below from
      // signalling it or waiting for it again.
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      break;
    }
    usleep(10000);
  }
  if (status < 0) {
    // The signal goes before the close: closing first would show the program an end of file, and
    // it could finish on its own.
    kill(pid, sig);
    if (w >= 0) close(w);
    status = exit_status(pid);
  }
  RunResult r;
  r.status = status;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

void ScratchTree::generate_sample(const std::string& generator) const {
  RunResult r = run(generator, {root_.string(), "sample"});
  if (r.status != 0) throw std::runtime_error("generate_sample failed: " + r.err);
}

}  // namespace testsupport

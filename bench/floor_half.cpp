// One half of run_bench.sh's two-core floor, in a single process:
//
//   floor_half INPUT_ROOT INPUT_PLAN OUTPUT_ROOT OUTPUT_PLAN DEST
//
// Each plan line is "whole NAME" or "part NAME OFFSET LENGTH" (names relative
// to the plan's root).  The input bytes named are read and dropped; the output
// bytes named are copied to the same name and offset under DEST, whose
// folders exist.  The other half runs beside it in a process of its own, so
// that both cores pay one process start-up each, as the one-core floor pays
// for its cat and its cp, and not one per file.  Status 0, or 1 with a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Piece {
  std::string name;
  off_t offset = 0;
  off_t length = -1;  // -1: the whole file
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "floor_half: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::vector<Piece> plan_of(const char* path) {
  std::ifstream in(path);
  if (!in) fail(path);
  std::vector<Piece> plan;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream words(line);
    std::string kind;
    Piece p;
    words >> kind;
    if (kind == "whole") {
      std::getline(words >> std::ws, p.name);
    } else if (kind == "part") {
      // the name may hold blanks: offset and length are the last two words
      std::string rest;
      std::getline(words >> std::ws, rest);
      auto b = rest.rfind(' '), a = b == std::string::npos ? b : rest.rfind(' ', b - 1);
      if (a == std::string::npos) {
        errno = EINVAL;
        fail(std::string(path) + " line " + std::to_string(n) + ": no offset and length");
      }
      p.name = rest.substr(0, a);
      p.offset = std::stoll(rest.substr(a + 1, b - a - 1));
      p.length = std::stoll(rest.substr(b + 1));
    } else {
      errno = EINVAL;
      fail(std::string(path) + " line " + std::to_string(n) + ": neither whole nor part");
    }
    plan.push_back(p);
  }
  return plan;
}

std::vector<char> buffer(1 << 20);

// Reads the piece of root/name and hands each block to `put`.
template <class Put>
void read_piece(const std::string& root, const Piece& p, Put put) {
  std::string path = root + "/" + p.name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  off_t at = p.offset, left = p.length;
  while (left != 0) {
    size_t want = left < 0 || left > off_t(buffer.size()) ? buffer.size() : size_t(left);
    ssize_t got = pread(fd, buffer.data(), want, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    if (got == 0) {
      if (left < 0) break;
      errno = EIO;
      fail(path + ": shorter than the plan says");
    }
    put(at, size_t(got));
    at += got;
    if (left > 0) left -= got;
  }
  if (close(fd) != 0) fail(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: floor_half INPUT_ROOT INPUT_PLAN OUTPUT_ROOT OUTPUT_PLAN DEST\n");
    return 2;
  }
  auto inputs = plan_of(argv[2]), outputs = plan_of(argv[4]);
  for (const Piece& p : inputs) read_piece(argv[1], p, [](off_t, size_t) {});
  for (const Piece& p : outputs) {
    std::string path = std::string(argv[5]) + "/" + p.name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail(path);
    read_piece(argv[3], p, [&](off_t at, size_t n) {
      for (size_t done = 0; done < n;) {
        ssize_t put = pwrite(fd, buffer.data() + done, n - done, at + off_t(done));
        if (put < 0) {
          if (errno == EINTR) continue;
          fail(path);
        }
        done += size_t(put);
      }
    });
    if (close(fd) != 0) fail(path);
  }
  return 0;
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/atomic_file.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const records::AtomicFileError& e) {
    return e.what();
  }
  return "";
}

TEST(AtomicFile, AFileAppearsWholeOrNotAtAll) {
  const fs::path dir = temp_dir() / "atomic";
  fs::create_directories(dir);
  const std::string name = (dir / "table.csv").string();
  records::write_file_atomically(name, "old\n");
  {
    records::AtomicFile f(name);
    f.write("new, half");
    EXPECT_EQ(read_file(name), "old\n") << "nothing shows before the commit";
    // A library's message about the temporary file names the file asked for.
    const std::string t = f.temporary_path();
    EXPECT_EQ(f.named(t + ": cannot write (" + t + ")"), name + ": cannot write (" + name + ")");
  }  // given up: the earlier file stays and the temporary goes
  EXPECT_EQ(read_file(name), "old\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"table.csv"});

  records::write_file_atomically(name, "new\n");
  EXPECT_EQ(read_file(name), "new\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"table.csv"});

  const std::string missing = (dir / "no" / "such.csv").string();
  EXPECT_NE(error_of([&] { records::write_file_atomically(missing, "x"); }).find(missing), std::string::npos);
}

// A name that is not a file is never replaced by one: a folder is refused and
// a pipe (as /dev/stdout or /dev/null would be) is written into.
TEST(AtomicFile, WhatIsNotAFileIsNeverReplaced) {
  const fs::path dir = temp_dir() / "atomic-special";
  fs::create_directories(dir / "folder");
  const std::string folder = (dir / "folder").string();
  EXPECT_NE(error_of([&] { records::write_file_atomically(folder, "x"); }).find("Is a directory"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(folder));

  const std::string pipe = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reading end, opened first so that neither side waits for the other.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    records::AtomicFile f(pipe);
    EXPECT_TRUE(f.direct());
    EXPECT_EQ(f.temporary_path(), pipe);
    f.write("through the pipe\n");
    f.commit();
  }
  char buf[64];
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  const std::string got(buf, std::size_t(std::max<ssize_t>(n, 0)));
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced by a file";
  std::vector<std::string> want{"folder", "pipe"};
  EXPECT_EQ(names_in(dir), want);
}

}  // namespace

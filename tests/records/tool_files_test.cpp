// The one way the tools open files: their own files never written through a
// link, reads refused for anything that is not a regular file (without
// waiting on a pipe), and every read bounded and in pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "records/tool_files.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The message of the ToolFileError that f throws; "" when it throws none.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const records::ToolFileError& e) {
    return e.what();
  }
  return "";
}

// A fresh folder with a victim file outside the names under test.
fs::path folder(const std::string& name) {
  const fs::path dir = temp_dir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "victim", std::ios::binary) << "precious\n";
  return dir;
}

// What sits at the name before a tool writes its own file there.
enum class AtName { nothing, file, link_to_victim, link_to_device, fifo };

void lay_out(const fs::path& name, AtName at) {
  switch (at) {
    case AtName::nothing: break;
    case AtName::file: std::ofstream(name, std::ios::binary) << "old\n"; break;
    case AtName::link_to_victim: fs::create_symlink(name.parent_path() / "victim", name); break;
    case AtName::link_to_device: fs::create_symlink("/dev/full", name); break;
    case AtName::fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); break;
  }
}

// A tool's own file, opened in each way over each thing at its name: a link
// is never followed (the victim keeps its bytes), and what is written goes
// into a regular file at the name, or is refused with the name and the cause.
TEST(ToolFiles, OwnFilesAreNeverWrittenThroughALink) {
  using records::OwnFile;
  struct Case {
    OwnFile how;
    AtName at;
    const char* content;  // of the file at the name afterwards; nullptr: refused
    const char* says;
  };
  const Case cases[] = {
      {OwnFile::fresh, AtName::nothing, "new\n", ""},
      {OwnFile::fresh, AtName::file, "new\n", ""},
      {OwnFile::fresh, AtName::link_to_victim, "new\n", ""},
      {OwnFile::fresh, AtName::link_to_device, "new\n", ""},
      {OwnFile::fresh, AtName::fifo, "new\n", ""},
      {OwnFile::append, AtName::nothing, "new\n", ""},
      {OwnFile::append, AtName::file, "old\nnew\n", ""},
      {OwnFile::append, AtName::link_to_victim, nullptr, "is a symbolic link"},
      {OwnFile::append, AtName::link_to_device, nullptr, "is a symbolic link"},
      {OwnFile::append, AtName::fifo, nullptr, "is a named pipe, not a regular file"},
      {OwnFile::keep, AtName::nothing, "new\n", ""},
      {OwnFile::keep, AtName::file, "new\n", ""},
      {OwnFile::keep, AtName::link_to_victim, nullptr, "is a symbolic link"},
      {OwnFile::keep, AtName::fifo, nullptr, "is a named pipe, not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const fs::path dir = folder("own-" + std::to_string(n++));
    const fs::path name = dir / "engine.log";
    lay_out(name, c.at);
    const std::string err = error_of([&] {
      const records::Descriptor fd = records::open_own_file(name.string(), c.how);
      records::write_own(fd, name.string(), "new\n");
    });
    EXPECT_EQ(read_file((dir / "victim").string()), "precious\n");
    if (c.content) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      EXPECT_EQ(read_file(name.string()), c.content);
    } else {
      EXPECT_NE(err.find(name.string() + ": " + c.says), std::string::npos) << err;
    }
  }
  // a folder at the name is not removed
  const fs::path dir = folder("own-folder");
  fs::create_directories(dir / "engine.log" / "inside");
  EXPECT_NE(error_of([&] { records::open_own_file((dir / "engine.log").string(), OwnFile::fresh); })
                .find("engine.log: is a folder"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "engine.log" / "inside"));
}

// A file of the tool's own written whole replaces a link or a device at its
// name and never writes through it.
TEST(ToolFiles, AnOwnFileWrittenWholeReplacesWhatIsAtItsName) {
  for (AtName at : {AtName::nothing, AtName::link_to_victim, AtName::link_to_device, AtName::fifo}) {
    const fs::path dir = folder("whole-" + std::to_string(int(at)));
    const fs::path name = dir / "2010.status";
    lay_out(name, at);
    records::write_own_whole(name.string(), "status ok\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << int(at);
    EXPECT_EQ(read_file(name.string()), "status ok\n");
    EXPECT_EQ(read_file((dir / "victim").string()), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file left";
  }
}

// Only a regular file is read, a link to one included; a pipe with no writer
// is refused at once rather than waited on; a device, a folder and a missing
// file are refused naming the file and what it is.
TEST(ToolFiles, OnlyRegularFilesAreRead) {
  const fs::path dir = folder("read");
  std::ofstream(dir / "file", std::ios::binary) << "abc\n";
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directories(dir / "folder");
  struct Case {
    const char* name;
    const char* content;  // nullptr: refused
    const char* says;
  };
  const Case cases[] = {
      {"file", "abc\n", ""},
      {"link", "abc\n", ""},
      {"fifo", nullptr, "fifo: is a named pipe, not a regular file"},
      {"zero", nullptr, "zero: is a character device, not a regular file"},
      {"folder", nullptr, "folder: is a folder, not a regular file"},
      {"missing", nullptr, "missing: cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string name = (dir / c.name).string();
    std::string content;
    const std::string err = error_of([&] { content = records::read_bounded(name, 1024); });
    if (c.content) {
      EXPECT_EQ(err, "") << c.name;
      EXPECT_EQ(content, c.content) << c.name;
    } else {
      EXPECT_NE(err.find(dir.string() + "/" + c.says), std::string::npos) << c.name << ": " << err;
    }
  }
  try {
    records::read_bounded((dir / "missing").string(), 1024);
    ADD_FAILURE() << "a missing file was read";
  } catch (const records::ToolFileError& e) {
    EXPECT_TRUE(e.missing());
  }
}

// A read stops at the limit the caller gives: a file of exactly the limit is
// read, one byte more is refused naming the file and the limit; a file is
// handed over in pieces, never whole.
TEST(ToolFiles, ReadsAreBoundedAndInPieces) {
  const fs::path dir = folder("bounded");
  const std::string big(200 * 1024 + 5, 'x');
  std::ofstream(dir / "big", std::ios::binary) << big;
  const std::string name = (dir / "big").string();
  EXPECT_EQ(records::read_bounded(name, big.size()), big);
  EXPECT_NE(error_of([&] { records::read_bounded(name, big.size() - 1); }).find(name + ": holds more than the "),
            std::string::npos);
  EXPECT_NE(error_of([&] { records::read_bounded(name, 64 * 1024); })
                .find(name + ": holds more than the 64 KB such a file may hold"),
            std::string::npos);

  const records::Descriptor fd = records::open_to_read(name);
  std::vector<std::size_t> pieces;
  std::string joined;
  records::read_in_pieces(fd, name, big.size(), [&](std::string_view p) {
    pieces.push_back(p.size());
    joined.append(p);
  });
  EXPECT_EQ(joined, big);
  // no limit at all: the whole file, in the same pieces
  const records::Descriptor again = records::open_to_read(name);
  std::string unbounded;
  records::read_in_pieces(again, name, std::numeric_limits<std::uint64_t>::max(),
                          [&](std::string_view p) { unbounded.append(p); });
  EXPECT_EQ(unbounded, big);
  EXPECT_GE(pieces.size(), 4u);
  for (std::size_t p : pieces) EXPECT_LE(p, 64u * 1024);

  // only the head of a file, when that is all that matters
  EXPECT_EQ(records::read_head(name, 100 * 1024), big.substr(0, 100 * 1024));
  EXPECT_EQ(records::read_head(name, big.size() + 10), big);

  // an endless device behind a link is refused before a byte is read
  fs::create_symlink("/dev/zero", dir / "endless");
  EXPECT_NE(error_of([&] { records::read_bounded((dir / "endless").string(), 1 << 20); }).find("character device"),
            std::string::npos);
}

// A name holding control characters reaches the message escaped.
TEST(ToolFiles, NamesInMessagesArePrintable) {
  const fs::path dir = folder("names");
  const std::string name = (dir / "a\033]0;owned\007b").string();
  const std::string err = error_of([&] { records::read_bounded(name, 10); });
  EXPECT_EQ(err.find('\033'), std::string::npos) << err;
  EXPECT_NE(err.find("a\\033]0;owned\\007b: cannot open"), std::string::npos) << err;
}

TEST(ToolFiles, SizesInWords) {
  EXPECT_EQ(records::size_words(512), "512 bytes");
  EXPECT_EQ(records::size_words(64 * 1024), "64 KB");
  EXPECT_EQ(records::size_words(std::uint64_t(3) << 30), "3 GB");
  EXPECT_EQ(records::size_words(1025), "1025 bytes");
}

}  // namespace

// Folders as values: the names a run gives its files from its folders, and
// an output folder held in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <string>
#include <vector>

#include "records/convention.h"
#include "records/folders.h"
#include "records/output.h"
#include "test_files.h"

namespace {

using records::Folders;

TEST(Folders, NamesAreThoseOfTheRunsFolders) {
  Folders elsewhere = Folders::at("/runs/work/");
  elsewhere.out = "/scratch/ks/";
  struct Case {
    Folders folders;
    std::string input, output, named;
  };
  const std::vector<Case> cases = {
      // The programs' own: exactly the relative names they always used.
      {Folders{}, "../static/02.ibound", "ks/check2010.out", "areas.txt"},
      {Folders::at("."), "../static/02.ibound", "ks/check2010.out", "areas.txt"},
      {Folders::at("/runs/work"), "/runs/work/../static/02.ibound", "/runs/work/ks/check2010.out",
       "/runs/work/areas.txt"},
      {elsewhere, "/runs/work/../static/02.ibound", "/scratch/ks/check2010.out", "/runs/work/areas.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.folders.input("static/02.ibound"), c.input);
    EXPECT_EQ(c.folders.output("check2010.out"), c.output);
    EXPECT_EQ(c.folders.named("areas.txt"), c.named);
    EXPECT_EQ(c.folders.named("/data/areas.txt"), "/data/areas.txt");
  }
}

TEST(MemoryFolder, KeepsWhatEachFileWasLastWrittenWith) {
  records::MemoryFolder memory;
  Folders where = Folders::at("/nowhere/at/all");
  where.memory = &memory;
  for (const char* text : {"first version, longer", "second"}) {
    records::OutputFile out(where, "check2010.out", records::current);
    EXPECT_EQ(out.name(), "/nowhere/at/all/ks/check2010.out");
    out.list({text});
    out.close();
  }
  records::OutputFile empty(where, "output2010.dat", records::current);
  empty.close();
  const auto files = memory.contents();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(records::joined(files.at("check2010.out")), " second\n");
  EXPECT_EQ(records::joined(files.at("output2010.dat")), "");
}

// A file in memory holds the bytes the same lines give on disk, however it
// was written: at once, flushed in between (the bytes in several pieces), or
// written behind in blocks of a few lines.
TEST(MemoryFolder, HoldsTheBytesTheSameLinesGiveOnDisk) {
  enum class How { AtOnce, Flushed, Behind };
  const auto write = [](records::OutputFile& out, How how) {
    if (how == How::Behind) out.write_behind(64);
    const records::Format fmt("(i6,2f10.3)");
    for (int k = 0; k < 5000; ++k) {
      out.list({k, float(k) / 7.0f, "tract"});
      out.formatted(fmt, {k, float(k) * 0.25f, -float(k)});
      if (how == How::Flushed && k % 1000 == 999) out.flush();
    }
    out.close();
  };
  for (How how : {How::AtOnce, How::Flushed, How::Behind}) {
    SCOPED_TRACE(int(how));
    const std::string path = (temp_dir() / "on_disk.out").string();
    {
      records::OutputFile disk(path, records::current);
      write(disk, how);
    }
    records::MemoryFolder memory;
    Folders where;
    where.memory = &memory;
    records::OutputFile kept(where, "in_memory.out", records::current);
    write(kept, how);
    const auto files = memory.contents();
    const records::MemoryFolder::Pieces& pieces = files.at("in_memory.out");
    if (how == How::AtOnce) {
      EXPECT_EQ(pieces.size(), 1u);
    } else if (how == How::Flushed) {
      EXPECT_GT(pieces.size(), 1u);
    }
    EXPECT_EQ(records::joined(pieces), read_file(path));
  }
}

}  // namespace

namespace {

// What hold_against finds when a file written as `text` (in two pieces, one
// at once and one written behind) is held against the run's file as the
// `setup` leaves it.
struct Held {
  records::MemoryFolder::Held held;
  std::size_t kept_bytes = 0;
};
Held held_against(const std::string& dir, const std::string& text) {
  records::MemoryFolder memory;
  memory.hold_against(dir, [](const std::string& name) { return name == "kept.out"; }, {"skipped.out"});
  Folders where;
  where.memory = &memory;
  for (const char* name : {"kept.out", "dropped.out", "skipped.out"}) {
    records::OutputFile out(where, name, records::current);
    out.list({text.substr(0, 3)});
    out.write_behind(64);
    for (int k = 0; k < 50; ++k) out.list({text.substr(3)});
    out.close();
  }
  Held h{memory.held(), 0};
  const auto files = memory.contents();
  for (const auto& [name, pieces] : files) {
    if (name == "kept.out") {
      h.kept_bytes = records::joined(pieces).size();
    } else {
      EXPECT_EQ(records::joined(pieces), "") << name;
    }
  }
  return h;
}

}  // namespace

// Files held against the run's as they are written: only the same bytes,
// neither fewer nor more, are the same, a file that is not a regular one is
// not waited on, only the files named are kept, and those skipped count for
// nothing.
TEST(MemoryFolder, HeldAgainstTheRunsFilesAsWritten) {
  const std::string text = "first line, then more";
  std::string lines;
  for (int k = 0; k <= 50; ++k) {
    lines += ' ';
    lines += k == 0 ? text.substr(0, 3) : text.substr(3);
    lines += '\n';
  }
  std::string edited = lines;
  edited[lines.size() - 5] = 'X';
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> setup;
    bool same;
  };
  const auto put = [](const std::string& content) {
    return [content](const std::filesystem::path& d) {
      for (const char* name : {"kept.out", "dropped.out"}) std::ofstream(d / name, std::ios::binary) << content;
    };
  };
  const std::vector<Case> cases = {
      {"the same bytes", put(lines), true},
      {"a byte edited near the end", put(edited), false},
      {"shorter", put(lines.substr(0, lines.size() - 1)), false},
      {"longer", put(lines + "\n"), false},
      {"missing", [](const std::filesystem::path& d) { std::ofstream(d / "kept.out") << ""; }, false},
      {"a pipe",
       [&](const std::filesystem::path& d) {
         put(lines)(d);
         std::filesystem::remove(d / "dropped.out");
         ASSERT_EQ(::mkfifo((d / "dropped.out").c_str(), 0600), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path d = temp_dir() / "held";
    std::filesystem::remove_all(d);
    std::filesystem::create_directory(d);
    c.setup(d);
    std::ofstream(d / "skipped.out") << "anything at all";
    const Held h = held_against(d.string(), text);
    EXPECT_EQ(h.held.same, c.same);
    EXPECT_EQ(h.held.files, 2);
    EXPECT_EQ(h.kept_bytes, lines.size());
  }
  // A file made again (a table written, then the file opened anew for a
  // listing) is held as last made.
  const std::filesystem::path d = temp_dir() / "made-again";
  std::filesystem::create_directory(d);
  std::ofstream(d / "listing.out") << " listing\n";
  records::MemoryFolder memory;
  memory.hold_against(d.string(), [](const std::string&) { return false; }, {});
  Folders where;
  where.memory = &memory;
  for (const char* line : {"table", "listing"}) {
    records::OutputFile out(where, "listing.out", records::current);
    out.list({line});
    out.close();
  }
  EXPECT_TRUE(memory.held().same);
  EXPECT_EQ(memory.held().files, 1);
}

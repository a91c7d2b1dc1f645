// Folders as values: the names a run gives its files from its folders, and
// an output folder held in memory.
#include <gtest/gtest.h>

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
    if (how == How::AtOnce) EXPECT_EQ(pieces.size(), 1u);
    if (how == How::Flushed) EXPECT_GT(pieces.size(), 1u);
    EXPECT_EQ(records::joined(pieces), read_file(path));
  }
}

}  // namespace

// Folders as values: the names a run gives its files from its folders, and
// an output folder held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/convention.h"
#include "records/folders.h"
#include "records/output.h"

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
  EXPECT_EQ(files.at("check2010.out"), " second\n");
  EXPECT_EQ(files.at("output2010.dat"), "");
}

}  // namespace

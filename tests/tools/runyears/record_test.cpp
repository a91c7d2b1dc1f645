// A year's record and the stamps of its outputs: a stamp taken as a job reads
// its outputs tells any later change, even one made the moment after; the
// stamps go with a record only until runyears has checked it; a record read
// at another time is held against the outputs' bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runs/record.h"
#include "scratch.h"

using runyears::OutputSum;
using runyears::YearRecord;
using testsupport::ScratchTree;

namespace {

// Whether the file system of the folder makes files of no name, which the
// stamps need (else none is taken and the bytes are read again).
bool clock_readable(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Writes bytes over the start of a file without changing its size.
void overwrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  ASSERT_EQ(::close(fd), 0);
}

YearRecord good_record(std::vector<OutputSum> outputs) {
  YearRecord r;
  r.ok = true;
  r.ended = "exit status 0";
  r.outputs = std::move(outputs);
  return r;
}

}  // namespace

// Outputs written, read at once by sums_of and edited in place (same size)
// the moment after, round after round: every edit is told, with the stamps
// trusted. Where the file system stamps changes with the clock's tick (a few
// milliseconds), a stamp of a file changed in the current tick, taken
// without waiting for the clock, would miss an edit made in that tick.
TEST(Stamps, AnEditTheMomentAfterTheLookIsTold) {
  ScratchTree t("runyears-stamps");
  t.mkdir("ks");
  if (!clock_readable(t.at("ks"))) GTEST_SKIP() << "no files of no name on this file system: no stamps";
  const std::vector<std::string> outs{"ks/a.dat", "ks/b.dat"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    t.write("ks/a.dat", "first " + std::to_string(round) + "\n");
    t.write("ks/b.dat", "second\n");
    std::string why;
    const auto sums = runyears::sums_of(t.root(), outs, why);
    ASSERT_TRUE(sums) << why;
    ASSERT_EQ(sums->size(), 2u);
    for (const OutputSum& s : *sums) EXPECT_TRUE(s.stamp) << s.path;
    const YearRecord r = good_record(*sums);
    EXPECT_EQ(runyears::changed_outputs(r, t.root(), true), "");
    overwrite(t.at("ks/a.dat"), "FIRST");
    EXPECT_EQ(runyears::changed_outputs(r, t.root(), true), "ks/a.dat was edited (its checksum differs)");
    if (HasFailure()) break;
  }
}

// The sums are those of the bytes, whatever the stamps; a missing output or
// one that is no regular file is named.
TEST(Stamps, SumsAreTheBytesAndTroubleIsNamed) {
  ScratchTree t("runyears-sums");
  t.write("ks/a.dat", "abc");
  std::string why;
  const auto sums = runyears::sums_of(t.root(), {"ks/a.dat"}, why);
  ASSERT_TRUE(sums) << why;
  EXPECT_EQ((*sums)[0].size, 3u);
  EXPECT_EQ((*sums)[0].crc, 0x352441c2u);  // CRC-32 of "abc"

  EXPECT_FALSE(runyears::sums_of(t.root(), {"ks/a.dat", "ks/gone.dat"}, why));
  EXPECT_EQ(why, "ks/gone.dat is gone");
  ASSERT_EQ(::mkfifo(t.at("ks/pipe.dat").c_str(), 0644), 0);
  EXPECT_FALSE(runyears::sums_of(t.root(), {"ks/pipe.dat"}, why));
  EXPECT_EQ(why, "ks/pipe.dat: is a named pipe, not a regular file");
}

// Stamps are kept in a record that runyears has yet to check, and only
// there; held against the outputs they stand for the bytes only when asked
// (right after the engine): read at any other time, the record is held
// against the bytes. Here the record's checksum is made wrong while its
// stamps still match the file.
TEST(Stamps, OnlyARecordNotYetCheckedKeepsThemAndOnlyWhenAsked) {
  ScratchTree t("runyears-stamped");
  t.mkdir("ks");
  if (!clock_readable(t.at("ks"))) GTEST_SKIP() << "no files of no name on this file system: no stamps";
  t.write("ks/a.dat", "abc");
  std::string why;
  auto sums = runyears::sums_of(t.root(), {"ks/a.dat"}, why);
  ASSERT_TRUE(sums && (*sums)[0].stamp) << why;
  (*sums)[0].crc ^= 1;
  YearRecord r = good_record(*sums);

  const std::string ran = runyears::record_text(r);
  EXPECT_NE(ran.find("\nstamp "), std::string::npos) << ran;
  const auto read_back = runyears::parse_record(ran);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->outputs, r.outputs);
  EXPECT_EQ(runyears::changed_outputs(*read_back, t.root(), true), "");
  EXPECT_EQ(runyears::changed_outputs(*read_back, t.root()), "ks/a.dat was edited (its checksum differs)");

  r.checked = true;
  const std::string ok = runyears::record_text(r);
  EXPECT_EQ(ok.find("stamp"), std::string::npos) << ok;
  const auto checked = runyears::parse_record(ok);
  ASSERT_TRUE(checked);
  EXPECT_FALSE(checked->outputs[0].stamp);
  EXPECT_EQ(runyears::changed_outputs(*checked, t.root(), true), "ks/a.dat was edited (its checksum differs)");
}

// A stamp line stands for the output line just before it: one with no
// output before it, a second one for the same output or one that is not
// three numbers makes the file no record.
TEST(Stamps, AStampOutOfPlaceIsNoRecord) {
  const std::string head = "status ran\nended exit status 0\n";
  const std::string output = "output 3 352441c2 ks/a.dat\n";
  EXPECT_TRUE(runyears::parse_record(head + output + "stamp 1 2 3\n"));
  for (const std::string& bad : {head + "stamp 1 2 3\n" + output, head + output + "stamp 1 2 3\nstamp 1 2 3\n",
                                 head + output + "stamp 1 2\n", head + output + "stamp 1 2 3 4\n",
                                 head + output + "stamp 1 2 x\n"})
    EXPECT_FALSE(runyears::parse_record(bad)) << bad;
}

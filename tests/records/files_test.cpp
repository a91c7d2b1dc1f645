#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "records/files.h"
#include "records/program.h"
#include "records/stop.h"
#include "records/background.h"
#include "test_files.h"

namespace {

// An empty result means that nothing stopped. Only RunStop is caught, so an exception of another
// type goes on to the test framework and fails the test.
std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const records::RunStop& s) {
    return s.what();
  }
  return "";
}

TEST(OutputFile, HoldsOnlyWhatThisRunWrote) {
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += "old line\n";
  auto written = write_file("out_written.txt", ten);
  auto untouched = write_file("out_untouched.txt", ten);
  {
    records::OutputFile a(written + "   ", records::current);  // trailing blanks are dropped
    a.list({"one"});
    a.list({2});
    records::OutputFile b(untouched, records::current);
    a.close();
    b.close();
  }
  EXPECT_EQ(read_file(written), " one\n           2\n");
  EXPECT_EQ(read_file(untouched), "");
}

TEST(InputFile, MissingFileIsNeverCreated) {
  auto missing = (temp_dir() / "absent.txt").string();
  EXPECT_EQ(stop_message([&] { records::InputFile f(missing, records::current); }),
            "Cannot open file '" + missing + "': No such file or directory");
  EXPECT_EQ(stop_message([&] { records::InputFile f(missing, records::earlier); }),
            "File '" + missing + "' does not exist");
  EXPECT_FALSE(std::filesystem::exists(missing));
  auto dir = temp_dir().string();
  EXPECT_EQ(stop_message([&] { records::InputFile f(dir, records::earlier); }), "'" + dir + "' is a directory");
}

TEST(OutputFile, MissingDirectoryStops) {
  // The folder nodir is not made beforehand, so the open fails on the path and not on the file
  // itself. The earlier convention words this just as it does a missing input file.
  auto name = (temp_dir() / "nodir" / "x.dat").string();
  EXPECT_EQ(stop_message([&] { records::OutputFile f(name, records::earlier); }),
            "File '" + name + "' does not exist");
  EXPECT_EQ(stop_message([&] { records::OutputFile f(name, records::current); }),
            "Cannot open file '" + name + "': No such file or directory");
}

// A plain file where a directory of the path should be: the system's words,
// not the words for a file that does not exist.
TEST(OpenFailure, PathThroughAPlainFileGivesTheSystemsWords) {
  const std::string name = write_file("plain_file", "x\n") + "/x.dat";
  const struct {
    bool output;
    const records::Convention& conv;
    std::string message;
  } cases[] = {
      {false, records::current, "Cannot open file '" + name + "': Not a directory"},
      {true, records::current, "Cannot open file '" + name + "': Not a directory"},
      {false, records::earlier, name + ": Not a directory"},
      {true, records::earlier, name + ": Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stop_message([&] {
                if (c.output)
                  records::OutputFile f(name, c.conv);
                else
                  records::InputFile f(name, c.conv);
              }),
              c.message)
        << c.output;
  }
}

TEST(FloatingPointNote, NamesTheRaisedFlagsInOrder) {
  records::clear_floating_point_flags();
  EXPECT_EQ(records::floating_point_note(), "");
  // The volatile variables make the arithmetic happen while the test runs; worked out by the
  // compiler, it would raise no flags. 3.0e38 times 10 passes the largest 4-byte real, about
  // 3.4e38, and overflows.
  volatile float big = 3.0e38f;
  volatile float r = big * 10.0f;
  (void)r;
  volatile float zero = 0.0f;
  volatile float q = 1.0f / zero;
  (void)q;
  // The division came second but is named first: the order of the names is fixed and does not
  // follow the order of the events.
  EXPECT_EQ(records::floating_point_note(),
            "Note: The following floating-point exceptions are signalling: IEEE_DIVIDE_BY_ZERO IEEE_OVERFLOW_FLAG");
  records::clear_floating_point_flags();
}

TEST(FloatingPointNote, WritingAndReadingOrdinaryValuesRaiseNothing) {
  records::clear_floating_point_flags();
  std::string out;
  // A denormal, a tie, a NaN and an infinity are values whose editing could easily raise a flag
  // through a conversion or comparison; the note would then blame the program's own arithmetic.
  records::Format("(f6.1)").write_reals(out, std::vector<float>{1.0e-45f, 0.25f, NAN, INFINITY},
                                        records::current);
  records::list_line(out, std::vector<records::Val>{1.0e-40f, NAN}, records::current);
  auto f = records::InputFile(write_file("plain.txt", "1.5 2\n"), records::current);
  float x = 0, y = 0;
  f.read({x, y});
  EXPECT_EQ(records::floating_point_note(), "");
}

}  // namespace

namespace {

// Lines written behind, on a helper thread, come out exactly as lines written
// directly: list-style lines of every kind of item, formatted lines, an empty
// line, over many blocks and in both conventions; into a new file, and over a
// longer one that was there (its write-back started behind once the file is
// complete).
TEST(OutputFile, LinesWrittenBehindAreTheLinesWrittenDirectly) {
  static const records::Format row("(i6,2f10.2,1x,a)");
  static const records::Format reals("(5f8.2)");
  static const records::Format one("(f6.1)");
  struct Case {
    const records::Convention* conv;
    bool over_an_earlier_file;
  };
  for (const Case c : {Case{&records::current, false}, Case{&records::earlier, false}, Case{&records::current, true}}) {
    const records::Convention* conv = c.conv;
    const std::string direct = (temp_dir() / "behind_direct.txt").string();
    const std::string behind = (temp_dir() / "behind_behind.txt").string();
    std::filesystem::remove(behind);
    if (c.over_an_earlier_file) write_file("behind_behind.txt", std::string(std::size_t(8) << 20, 'o'));
    auto write = [&](records::OutputFile& out) {
      out.list({" header", 1});
      for (int k = 0; k < 60000; ++k) {
        const float v = float(k) * 0.37f - 5000.0f;
        out.list({k, v, 1.0f / float(k + 1), std::string(k % 7, 'x'), " text", -k});
        if (k % 1000 == 0) out.formatted(row, {k, v, -v, "row"});
        if (k % 100 == 0) {
          const std::vector<float> values = {v, 0.0f, -0.0f, 1.0f / 3.0f, v * 1000.0f, 0.05f, 2.5f};
          out.formatted(k % 200 == 0 ? reals : one, std::span<const float>(values));
        }
        if (k % 5000 == 0) out.list({});
      }
    };
    {
      records::OutputFile out(direct, *conv);
      write(out);
      out.close();
    }
    {
      records::OutputFile out(behind, *conv);
      out.list({" before the helper"});
      out.write_behind(std::size_t(1) << 12);  // many small blocks
      write(out);
      if (c.over_an_earlier_file) out.complete();
      out.close();
    }
    const std::string want = "  before the helper\n" + read_file(direct);
    const std::string got = read_file(behind);
    const auto diff = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    ASSERT_TRUE(diff.first == want.end() && diff.second == got.end())
        << "sizes " << want.size() << " and " << got.size() << ", first difference at "
        << (diff.first - want.begin()) << ": "
        << want.substr(std::size_t(diff.first - want.begin()), 60) << " | "
        << got.substr(std::size_t(diff.second - got.begin()), 60);
  }
}

// A write that fails behind stops the run at a later flush or at close, with
// the file's name; the end of the object without a close throws nothing.
TEST(OutputFile, AFailedWriteBehindStopsAtClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string message = stop_message([] {
    records::OutputFile out("/dev/full", records::current);
    out.write_behind();
    for (int k = 0; k < 100000; ++k) out.list({k, float(k)});
    EXPECT_NO_THROW(out.complete());  // told at the close, as without it
    out.close();
  });
  EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW({
    records::OutputFile out("/dev/full", records::current);
    out.write_behind();
    for (int k = 0; k < 100; ++k) out.list({k, float(k)});
  });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("program fault"), std::string::npos);
  EXPECT_EQ(records::take_late_failures(), "/dev/full: No space left on device\n");
}

}  // namespace

namespace {

// A file read whole at its opening: truncating it and writing it anew while
// its records are being read changes nothing of what the run reads (and
// never ends the run by a signal).
TEST(InputFile, AFileChangedWhileItIsReadIsReadAsItWasOpened) {
  std::string text;
  double want = 0.0;
  for (int k = 1; k <= 200000; ++k) {
    text += std::to_string(k) + " " + std::to_string(k % 7) + ".5\n";
    want += k % 7 + 0.5;
  }
  const std::string path = write_file("changing.txt", text);
  records::InputFile f(path, records::current);
  std::filesystem::resize_file(path, 0);
  write_file("changing.txt", "9 9\n");
  std::int32_t n = 0;
  float v = 0.0f;
  int count = 0;
  double sum = 0.0;
  while (f.next_record({n, v})) {
    ++count;
    sum += v;
  }
  EXPECT_EQ(count, 200000);
  EXPECT_EQ(n, 200000);
  EXPECT_EQ(sum, want);
}

// Large inputs take pages of their own until the run's memory is prepared,
// then come from the heap: a file opened before and one opened after are both
// read whole, and each goes back the way it came when it is closed (the
// process has its own memory set-up, as each test runs alone).
TEST(InputFile, LargeFilesAreWholeBeforeAndAfterTheMemoryIsPrepared) {
  std::string text;
  for (int k = 1; k <= 60000; ++k) text += std::to_string(k) + " " + std::to_string(k % 9) + ".25\n";
  ASSERT_GT(text.size(), std::size_t(1) << 18);
  const std::string path = write_file("large.txt", text);
  auto before = std::make_unique<records::InputFile>(path, records::current);
  records::prepare_memory();
  auto after = std::make_unique<records::InputFile>(path, records::current);
  for (records::InputFile* f : {before.get(), after.get()}) {
    EXPECT_EQ(f->content(), text);
    std::int32_t n = 0;
    float v = 0.0f;
    int count = 0;
    while (f->next_record({n, v})) ++count;
    EXPECT_EQ(count, 60000);
    EXPECT_EQ(v, 60000 % 9 + 0.25f);
  }
  before.reset();
  after->close();
  after.reset();
  // and a file read once the others have gone back
  records::InputFile again(path, records::current);
  EXPECT_EQ(again.content(), text);
}

// What ends an output file that the run did not close. While a stop is under
// way the file writes out what it holds, so that what was written stays; a
// failure in doing so is kept for after the stop's message. Without a stop it
// is a fault of the program: reported, and still written out.
TEST(OutputFile, AFileLeftUnclosedIsWrittenOutAndAFaultUnlessTheRunStops) {
  const std::string path = (temp_dir() / "left.txt").string();
  records::take_late_failures();
  EXPECT_EQ(stop_message([&] {
              records::OutputFile out(path, records::current);
              out.list({"written before the stop"});
              records::stop("the stop");
            }),
            "the stop");
  EXPECT_EQ(read_file(path), " written before the stop\n");
  EXPECT_EQ(records::take_late_failures(), "");

  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(stop_message([] {
                records::OutputFile out("/dev/full", records::current);
                out.list({"lost"});
                records::stop("the stop");
              }),
              "the stop");
    EXPECT_EQ(records::take_late_failures(), "/dev/full: No space left on device\n");
  }

  testing::internal::CaptureStderr();
  {
    records::OutputFile out(path, records::current);
    out.list({"left open"});
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(path), " left open\n");
  EXPECT_TRUE(records::fault_reported());
  EXPECT_NE(said.find("program fault: output file '" + path + "' was not closed"), std::string::npos) << said;
}

// A close that cannot write out what the file holds stops the run with the
// file's name and the system's words; so does a console that cannot be
// written.
TEST(OutputFile, AFailedCloseStopsWithTheNameAndTheReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(stop_message([] {
              records::OutputFile out("/dev/full", records::earlier);
              out.list({1, 2.5f});
              out.close();
            }),
            "/dev/full: No space left on device");
}

}  // namespace

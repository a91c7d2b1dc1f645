/*
 * Checks how the records library opens, reads and writes files, and the words it stops with when
 * it cannot. Failures arrive as RunStop exceptions, which stop_message turns into text to compare;
 * where the two conventions word a failure differently, both are tried. Further tests cover the
 * note on floating-point exceptions and output written by a helper thread, which must match direct
 * output byte for byte and still report a failed write. Files are read back only after the objects
 * writing them are closed or gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "records/files.h"
#include "records/stop.h"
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
    // Opening is enough to empty the file: nothing is written through b, yet the ten old lines
    // must be gone.
    records::OutputFile b(untouched, records::current);
  }
  // Each item follows one blank, and the integer is set right in 11 characters, so the 2 stands in
  // column 12.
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
// line, over many blocks and in both conventions.
TEST(OutputFile, LinesWrittenBehindAreTheLinesWrittenDirectly) {
  static const records::Format row("(i6,2f10.2,1x,a)");
  static const records::Format reals("(5f8.2)");
  static const records::Format one("(f6.1)");
  for (const records::Convention* conv : {&records::current, &records::earlier}) {
    const std::string direct = (temp_dir() / "behind_direct.txt").string();
    const std::string behind = (temp_dir() / "behind_behind.txt").string();
    // Both files go through this one sequence of calls, so a difference can come only from the way
    // of writing.
    auto write = [&](records::OutputFile& out) {
      out.list({" header", 1});
      for (int k = 0; k < 60000; ++k) {
        const float v = float(k) * 0.37f - 5000.0f;
        // The text grows from 0 to 6 characters and starts again, so line lengths vary and block
        // ends fall at changing places within the lines.
        out.list({k, v, 1.0f / float(k + 1), std::string(k % 7, 'x'), " text", -k});
        if (k % 1000 == 0) out.formatted(row, {k, v, -v, "row"});
        if (k % 100 == 0) {
          const std::vector<float> values = {v, 0.0f, -0.0f, 1.0f / 3.0f, v * 1000.0f, 0.05f, 2.5f};
          // Seven values do not fill whole lines of five, so reals ends with a short line, while
          // one puts each value on its own line.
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
      // This line is written before the helper starts and must still come out first. Its text
      // begins with a blank of its own, hence the two blanks in want.
      out.list({" before the helper"});
      out.write_behind(std::size_t(1) << 12);  // many small blocks
      write(out);
      out.close();
    }
    const std::string want = "  before the helper\n" + read_file(direct);
    const std::string got = read_file(behind);
    // With both ends given, the comparison stops at the shorter text, so a file cut short shows up
    // as a difference and is not read past its end.
    const auto diff = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    ASSERT_TRUE(diff.first == want.end() && diff.second == got.end())
        << "sizes " << want.size() << " and " << got.size() << ", first difference at "
        << (diff.first - want.begin()) << ": "
        << want.substr(std::size_t(diff.first - want.begin()), 60) << " | "
        << got.substr(std::size_t(diff.second - got.begin()), 60);
  }
}

// A write that fails behind stops the run at a later flush or at close, with
// the file's name; the end of the object without a close says nothing.
TEST(OutputFile, AFailedWriteBehindStopsAtClose) {
  // On Linux this device accepts an open but fails each write for lack of space; elsewhere it may
  // not exist.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string message = stop_message([] {
    records::OutputFile out("/dev/full", records::current);
    out.write_behind();
    // Each line is 30 characters with its line end, about 3 million in all, so much of the output
    // is handed over well before close.
    for (int k = 0; k < 100000; ++k) out.list({k, float(k)});
    out.close();
  });
  EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  // No close is called here, so the object's end has to deal with the unwritten lines and must not
  // throw, even though they cannot be stored.
  EXPECT_NO_THROW({
    records::OutputFile out("/dev/full", records::current);
    out.write_behind();
    for (int k = 0; k < 100; ++k) out.list({k, float(k)});
  });
}

}  // namespace

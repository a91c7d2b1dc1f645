#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "records/files.h"
#include "records/stop.h"
#include "test_files.h"

namespace {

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
  auto name = (temp_dir() / "nodir" / "x.dat").string();
  EXPECT_EQ(stop_message([&] { records::OutputFile f(name, records::earlier); }),
            "File '" + name + "' does not exist");
  EXPECT_EQ(stop_message([&] { records::OutputFile f(name, records::current); }),
            "Cannot open file '" + name + "': No such file or directory");
}

TEST(FloatingPointNote, NamesTheRaisedFlagsInOrder) {
  records::clear_floating_point_flags();
  EXPECT_EQ(records::floating_point_note(), "");
  volatile float big = 3.0e38f;
  volatile float r = big * 10.0f;
  (void)r;
  volatile float zero = 0.0f;
  volatile float q = 1.0f / zero;
  (void)q;
  EXPECT_EQ(records::floating_point_note(),
            "Note: The following floating-point exceptions are signalling: IEEE_DIVIDE_BY_ZERO IEEE_OVERFLOW_FLAG");
  records::clear_floating_point_flags();
}

TEST(FloatingPointNote, WritingAndReadingOrdinaryValuesRaiseNothing) {
  records::clear_floating_point_flags();
  std::string out;
  records::Format("(f6.1)").write_reals(out, std::vector<float>{1.0e-45f, 0.25f, NAN, INFINITY},
                                        records::current);
  records::list_line(out, std::vector<records::Val>{1.0e-40f, NAN}, records::current);
  auto f = records::InputFile(write_file("plain.txt", "1.5 2\n"), records::current);
  float x = 0, y = 0;
  f.read({x, y});
  EXPECT_EQ(records::floating_point_note(), "");
}

}  // namespace

// --help and --version: taken only as the one argument, answered on standard
// output; every other command line is left to the program.
#include "records/about.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const records::About about = {"wellfluxv12", "YEAR ALMENA-FACTOR", "What it does.\n"};

struct Answer {
  std::optional<int> status;
  std::string out;
};

// Calls answer_about as a program's main would: the name goes in as argv[0], and a null pointer
// ends the array without being counted, so ask({}) passes a count of 1. The pointers are taken
// after the insert, which may move the strings, and stay good because args outlives the call.
Answer ask(std::vector<std::string> args) {
  args.insert(args.begin(), "wellfluxv12");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  Answer a;
  a.status = records::answer_about(about, int(args.size()), argv.data());
  a.out = testing::internal::GetCapturedStdout();
  return a;
}

TEST(About, HelpAndVersionAnswerWithStatusZero) {
  Answer help = ask({"--help"});
  ASSERT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(help.out.rfind("Usage: wellfluxv12 YEAR ALMENA-FACTOR\nWhat it does.\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("man wellfluxv12"), std::string::npos) << help.out;

  EXPECT_STRNE(records::suite_version(), "unknown");  // the build passes the project's version
  Answer version = ask({"--version"});
  ASSERT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("wellfluxv12 (groundwater model input builders) ") +
                             records::suite_version() + "\n");
}

TEST(About, AnyOtherCommandLineIsLeftToTheProgram) {
  // The near misses differ by an added letter, by case or by a trailing blank, so only an exact
  // match is answered.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"2010"}, {"--help", "x"}, {"2010", "--version"}, {"--helpx"}, {"-h"}, {"--HELP"}, {"--version "}};
  for (const auto& line : lines) {
    Answer a = ask(line);
    EXPECT_FALSE(a.status.has_value()) << (line.empty() ? "(none)" : line[0]);
    EXPECT_EQ(a.out, "");
  }
}

}  // namespace

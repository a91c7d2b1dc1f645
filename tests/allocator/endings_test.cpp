// How whole allocator runs end, on the generated sample tree: an output that
// cannot be written fails the run by name; a run without helper threads
// writes the same bytes; SIGINT and SIGTERM end a run with the console kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "allocator/edition.h"
#include "allocator/run.h"
#include "endings.h"
#include "records/background.h"
#include "records/program.h"
#include "scratch.h"

namespace {

struct Program {
  const char* name;
  const char* path;
  int (*body)(int, char**);
  const allocator::Edition* edition;
};

int v12(int argc, char** argv) { return allocator::run(allocator::wellfluxv12, argc, argv); }
int v11(int argc, char** argv) { return allocator::run(allocator::wellfluxv11, argc, argv); }
int v10(int argc, char** argv) { return allocator::run(allocator::wellfluxv10, argc, argv); }

const Program programs[] = {{"wellfluxv12", WELLFLUXV12, v12, &allocator::wellfluxv12},
                            {"wellfluxv11", WELLFLUXV11, v11, &allocator::wellfluxv11},
                            {"wellfluxv10", WELLFLUXV10, v10, &allocator::wellfluxv10}};

const std::vector<std::string> args = {"2010", "0.7187758"};

struct Sample : testsupport::ScratchTree {
  Sample() : ScratchTree("allocator-endings") { generate_sample(GENERATE_SAMPLE); }
};

class Endings : public testing::TestWithParam<Program> {};

// Each output of a complete run in turn, and standard output, made a link to
// /dev/full: the files written behind on a helper thread as well as the rest.
TEST_P(Endings, AnOutputThatCannotBeWrittenFailsTheRunByName) {
  const Program& p = GetParam();
  Sample t;
  ASSERT_EQ(t.run(p.path, args, "work").status, 0);
  const std::vector<std::string> outputs = t.list("work/ks");
  ASSERT_GE(outputs.size(), 19u);
  for (const std::string& name : outputs) {
    testsupport::full_output(t, "work/ks", name);
    testsupport::expect_failed_naming(t.run(p.path, args, "work"), "ks/" + name, name);
  }
  testsupport::full_output(t, "work/ks", "");
  testsupport::expect_failed_naming(t.run_with_stdout(p.path, args, "work", "/dev/full"), "standard output",
                                    "standard output");
}

// The run's own entry, in-process, with no helper thread to be had.
TEST_P(Endings, WithoutHelperThreadsTheRunWritesTheSameBytes) {
  const Program& p = GetParam();
  Sample t;
  const testsupport::RunResult threaded = t.run(p.path, args, "work");
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  const auto want = testsupport::files_below(t, "work/ks/");
  testsupport::full_output(t, "work/ks", "");
  const testsupport::RunResult alone = t.run_here(
      [&] {
        records::OneThread one;
        std::vector<std::string> words = {p.name, args[0], args[1]};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        return records::run_program(p.name, p.edition->conv, p.body, 3, argv);
      },
      "work");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, threaded.out);
  EXPECT_EQ(alone.err, threaded.err);
  testsupport::expect_same_files(want, testsupport::files_below(t, "work/ks/"));
}

INSTANTIATE_TEST_SUITE_P(Editions, Endings, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

// A signal while the run waits for its first input: the console written so
// far is on standard output, the interruption on standard error, and the
// status tells the signal, as from a shell.
TEST(Interruption, EndsTheRunWithTheConsoleKept) {
  struct Case {
    int sig;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    Sample t;
    const testsupport::RunResult r = t.run_interrupted(WELLFLUXV12, args, "work", "static/02.ibound", c.sig);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(" run for year 2010"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("..reading ibound"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("wellfluxv12: run interrupted"), std::string::npos) << r.err;
  }
}

}  // namespace

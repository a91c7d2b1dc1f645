// How whole flumerv3 runs end, on the generated sample tree: an output that
// cannot be written fails the run by name; a run without helper threads
// writes the same bytes; SIGINT and SIGTERM end a run with the console kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "endings.h"
#include "records/background.h"
#include "records/convention.h"
#include "records/program.h"
#include "scratch.h"
#include "surfacewater/driver.h"

namespace {

struct Sample : testsupport::ScratchTree {
  Sample() : ScratchTree("flumer-endings") { generate_sample(GENERATE_SAMPLE); }
};

// Each output of a complete run in turn (the plot files filled behind on
// helper threads as well as the rest), and standard output, made a link to
// /dev/full.
TEST(FlumerEndings, AnOutputThatCannotBeWrittenFailsTheRunByName) {
  Sample t;
  ASSERT_EQ(t.run(FLUMERV3_PATH, {"2010"}, "work").status, 0);
  const std::vector<std::string> outputs = t.list("work/ks");
  ASSERT_EQ(outputs.size(), 11u);
  for (const std::string& name : outputs) {
    testsupport::full_output(t, "work/ks", name);
    testsupport::expect_failed_naming(t.run(FLUMERV3_PATH, {"2010"}, "work"), "ks/" + name, name);
  }
  testsupport::full_output(t, "work/ks", "");
  testsupport::expect_failed_naming(t.run_with_stdout(FLUMERV3_PATH, {"2010"}, "work", "/dev/full"),
                                    "standard output", "standard output");
}

// The run's own entry, in-process, with no helper thread to be had.
TEST(FlumerEndings, WithoutHelperThreadsTheRunWritesTheSameBytes) {
  Sample t;
  const testsupport::RunResult threaded = t.run(FLUMERV3_PATH, {"2010"}, "work");
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  const auto want = testsupport::files_below(t, "work/ks/");
  testsupport::full_output(t, "work/ks", "");
  const testsupport::RunResult alone = t.run_here(
      [] {
        records::OneThread one;
        std::string words[] = {"flumerv3", "2010"};
        char* argv[] = {words[0].data(), words[1].data(), nullptr};
        return records::run_program("flumerv3", records::current, surfacewater::flumer, 2, argv);
      },
      "work");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, threaded.out);
  EXPECT_EQ(alone.err, threaded.err);
  testsupport::expect_same_files(want, testsupport::files_below(t, "work/ks/"));
}

// A signal while the run waits for the boundary file: the console written so
// far is on standard output, the interruption on standard error.
TEST(FlumerEndings, AnInterruptionEndsTheRunWithTheConsoleKept) {
  struct Case {
    int sig;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    Sample t;
    const testsupport::RunResult r = t.run_interrupted(FLUMERV3_PATH, {"2010"}, "work", "static/02.ibound", c.sig);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(" ..Processing year 2010\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ..reading ibound array\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("flumerv3: run interrupted"), std::string::npos) << r.err;
  }
}

}  // namespace

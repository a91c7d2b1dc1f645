// How whole rgen runs end, on the generated sample tree: an array that cannot
// be written ends the run with its fatal message naming the file; standard
// output that cannot be written fails the run; a run without a helper thread
// writes the same bytes; SIGINT and SIGTERM end a run.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "endings.h"
#include "program.h"
#include "records/background.h"
#include "scratch.h"

namespace {

struct Sample : testsupport::ScratchTree {
  explicit Sample(bool bin = false) : ScratchTree("rgen-endings") {
    generate_sample(GENERATE_SAMPLE);
    if (bin) {
      std::string par = read("rgen/rgen.par");
      const std::string file = "FILE out rch are";
      const std::size_t at = par.find(file);
      if (at == std::string::npos) throw std::runtime_error("no FILE line in the sample's rgen.par");
      write("rgen/rgen.par", par.replace(at, file.size(), file + " BIN"));
    }
    mkdir("rgen/out");
  }
  testsupport::RunResult run_rgen() const { return run(RGEN_BINARY, {"rgen.par"}, "rgen"); }
};

void expect_fatal_naming(const testsupport::RunResult& r, const std::string& name) {
  EXPECT_EQ(r.status, 1) << name << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find(" Cannot write to file out/" + name + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
}

// Every text array in turn, and some binary ones (the first recharge array,
// the first area array and the last array), made a link to /dev/full.
TEST(RgenEndings, AnArrayThatCannotBeWrittenEndsTheRunNamingIt) {
  for (const bool bin : {false, true}) {
    Sample t(bin);
    ASSERT_EQ(t.run_rgen().status, 0);
    std::vector<std::string> arrays = t.list("rgen/out");
    ASSERT_EQ(arrays.size(), 40u);
    if (bin) arrays = {arrays.front(), "2006.are", arrays.back()};
    for (const std::string& name : arrays) {
      testsupport::full_output(t, "rgen/out", name);
      expect_fatal_naming(t.run_rgen(), name);
    }
  }
}

// The sample's parameter file has a point outside the domain: its warning
// cannot be written.
TEST(RgenEndings, StandardOutputThatCannotBeWrittenFailsTheRun) {
  Sample t;
  ASSERT_NE(t.run_rgen().out.find("AREA outside domain"), std::string::npos);
  testsupport::full_output(t, "rgen/out", "");
  const testsupport::RunResult r = t.run_with_stdout(RGEN_BINARY, {"rgen.par"}, "rgen", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rgen: standard output: No space left on device\n");
}

// The run's own entry, in-process, with no helper thread to be had.
TEST(RgenEndings, WithoutAHelperThreadTheRunWritesTheSameBytes) {
  Sample t;
  const testsupport::RunResult threaded = t.run_rgen();
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  const auto want = testsupport::files_below(t, "rgen/out/");
  testsupport::full_output(t, "rgen/out", "");
  const testsupport::RunResult alone = t.run_here(
      [] {
        records::OneThread one;
        std::string words[] = {"rgen", "rgen.par"};
        char* argv[] = {words[0].data(), words[1].data(), nullptr};
        return rgen::program(2, argv);
      },
      "rgen");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, threaded.out);
  EXPECT_EQ(alone.err, threaded.err);
  testsupport::expect_same_files(want, testsupport::files_below(t, "rgen/out/"));
}

// A signal while the run waits for its parameter file.
TEST(RgenEndings, AnInterruptionEndsTheRun) {
  struct Case {
    int sig;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    Sample t;
    const testsupport::RunResult r = t.run_interrupted(RGEN_BINARY, {"rgen.par"}, "rgen", "rgen/rgen.par", c.sig);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("rgen: run interrupted"), std::string::npos) << r.err;
    EXPECT_TRUE(t.list("rgen/out").empty());
  }
}

}  // namespace

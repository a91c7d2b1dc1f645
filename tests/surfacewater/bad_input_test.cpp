// Bad inputs for flumerv3: each run stops with its reason on standard error
// and status 2, or, where the input is only an odd number, completes with the
// right arrays and the floating-point note. No input is created or altered,
// and the outputs written before a stop are as a complete run began them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "stopped_runs.h"
#include "tree.h"

namespace flumertest {
namespace {

namespace fs = std::filesystem;
using testsupport::first_lines;
using testsupport::Snapshot;

// The closing slash matters: a path counts as an output when it starts with this text, so the
// entry work/ks itself is held to the rule for inputs.
const std::string outputs_dir = "work/ks/";

// Group 7 with 30 and 10 authorized acres on cells (10,5) and (11,5), and one
// diversion of 100 with factor 0.5.
const std::string authorized = "7 1 1 1 1 30.0\n7 1 1 1 2 10.0\n";
// Fields are group, pdiv, diversion, acloc and system type code; code 0 takes the first factor of
// the parameter file.
const std::string diverted = "7 10001 100.0 40.0 0\n";

// Fills in usable acreage and diversion records before a case spoils the tree, so the case's own
// change is what stops the run.
void year(Tree& t) {
  t.authacres(authorized);
  t.diversions(diverted);
}

// Lines count from 1, and line is given without its newline, since the old one's is kept.
void replace_line(const Tree& t, const std::string& rel, int n, const std::string& line) {
  t.write(rel, testsupport::with_line(t.read(rel), n, line));
}

void make_directory(const Tree& t, const std::string& rel) {
  // create_directory does not replace a file, so the file has to go first.
  t.remove(rel);
  fs::create_directory(t.root() / rel);
}

const std::string megabyte(1 << 20, '7');
// The path as the program prints it, relative to its working directory work; the tree's own
// methods take paths from the root, as in data/ks/sw/flumer.par.
const std::string sw = "../data/ks/sw/";

// BeforeOutputs demands that the output directory stays byte for byte as it was; AmongOutputs
// allows files that are the beginning of a complete run's.
enum class Stage { BeforeOutputs, AmongOutputs };

struct Stop {
  const char* what;
  std::function<void(const Tree&)> spoil;
  std::string reason;  // after "flumerv3: "
  Stage stage;
};

TEST(FlumerBadInput, StopsWithTheReasonAndLeavesInputsAndEarlierOutputsAlone) {
  const Stop cases[] = {
      {"empty parameter file", [](const Tree& t) { t.parameters(""); }, sw + "flumer.par, line 1: End of file",
       Stage::BeforeOutputs},
      {"parameter file cut short", [](const Tree& t) { t.parameters("3\n0.5\n0.25\n"); },
       sw + "flumer.par, line 4: End of file", Stage::BeforeOutputs},
      {"factor count in words", [](const Tree& t) { t.parameters("two\n0.5\n0.25\n"); },
       sw + "flumer.par, line 1: Bad integer for item 1 in list input", Stage::BeforeOutputs},
      {"factor count of a megabyte of digits", [](const Tree& t) { t.parameters(megabyte + "\n0.5\n"); },
       sw + "flumer.par, line 1: Integer overflow while reading item 1", Stage::BeforeOutputs},
      {"factor count above the table", [](const Tree& t) { t.parameters("13\n" + lines("0.5", 13)); },
       sw + "flumer.par, line 1: factor count 13 is more than the 12 return-flow factors the table holds",
       Stage::BeforeOutputs},
      {"factor with a letter S for a 5", [](const Tree& t) { t.parameters("2\n0.5\n0.2S\n"); },
       sw + "flumer.par, line 3: Bad real number in item 1 of list input", Stage::BeforeOutputs},
      {"parameter file is a directory", [](const Tree& t) { make_directory(t, "data/ks/sw/flumer.par"); },
       "Cannot open file '../data/ks/sw/flumer.par': Is a directory", Stage::BeforeOutputs},
      {"boundary file cut short after 100 rows",
       [](const Tree& t) { t.write("static/02.ibound", first_lines(t.read("static/02.ibound"), 100)); },
       "../static/02.ibound, line 101: End of file", Stage::BeforeOutputs},
      {"letter in a county field", [](const Tree& t) { replace_line(t, "data0/cty.flg", 2, " 1 x"); },
       "../data0/cty.flg, line 2: Bad value during integer read", Stage::BeforeOutputs},
      {"empty monthly factors", [](const Tree& t) { t.write("data/ks/gw/monthlyfactorsbycounty.txt", ""); },
       "../data/ks/gw/monthlyfactorsbycounty.txt, line 1: End of file", Stage::BeforeOutputs},
      {"letters in an authorized-acres record",
       [](const Tree& t) { t.authacres("7 1 1 1 1 30.0\n7 1 one 1 2 10.0\n"); },
       sw + "authacres2010.txt, line 2: Bad integer for item 3 in list input", Stage::BeforeOutputs},
      {"section 37 in the coordinate table",
       [](const Tree& t) { replace_line(t, "data/ks/40coords.dat", 3, "1 1 37 3 368983.0 14924406.0"); },
       "../data/ks/40coords.dat, line 3: tract outside the coordinate table: township 1, range 1, section 37, "
       "tract 3 (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)",
       Stage::BeforeOutputs},
      {"coordinate table and diversions both bad: the table's stop, which comes first",
       [](const Tree& t) {
         // Two bad files at once; the reason expected is the coordinate table's, so a fault found
         // in the diversions must not be reported ahead of it.
         replace_line(t, "data/ks/40coords.dat", 3, "1 1 37 3 368983.0 14924406.0");
         t.diversions("7 10001 100.0 40.0 2\n");
       },
       "../data/ks/40coords.dat, line 3: tract outside the coordinate table: township 1, range 1, section 37, "
       "tract 3 (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)",
       Stage::BeforeOutputs},
      {"system type code without a factor", [](const Tree& t) { t.diversions("7 10001 100.0 40.0 2\n"); },
       sw + "flumer2010.txt, line 1: system type code 2 has no return-flow factor (the parameter file gives "
            "factors for codes 0 to 1)",
       Stage::BeforeOutputs},
      {"negative system type code", [](const Tree& t) { t.diversions("\n7 10001 100.0 40.0 -1\n"); },
       sw + "flumer2010.txt, line 2: system type code -1 has no return-flow factor (the parameter file gives "
            "factors for codes 0 to 1)",
       Stage::BeforeOutputs},
      {"last diversion record cut short by the end of the file",
       [](const Tree& t) { t.diversions("7 10001 100.0 40.0 0\n7 10002 50.0"); },
       sw + "flumer2010.txt, line 2: End of file inside a record", Stage::BeforeOutputs},
      {"system type code with a point", [](const Tree& t) { t.diversions("7 10001 100.0 40.0 0.5\n"); },
       sw + "flumer2010.txt, line 1: Bad integer for item 5 in list input", Stage::BeforeOutputs},
      {"missing output directory", [](const Tree& t) { t.remove("work/ks"); },
       "Cannot open file 'ks/output2010.dat': No such file or directory", Stage::BeforeOutputs},
      {"county beyond the factor table on a cell with return flow",
       [](const Tree& t) {
         // Each column takes two characters, so column 10 starts at 2 * 9 = 18 and column 11 at
         // 20; the others stay blank. County 45 is one past the last number, 44, and the
         // authorized acres on cell (10,5) bring it the return flow for which the county is looked
         // up.
         std::string row(2 * 11, ' ');
         row.replace(18, 2, "45");  // column 10
         row.replace(20, 2, " 0");
         replace_line(t, "data0/cty.flg", 6, row);  // row 5
       },
       "county 45 of the cell in column 10, row 5 has no monthly factors (county numbers run from 0 to 44)",
       Stage::AmongOutputs},
      {"monthly array is a directory", [](const Tree& t) { fs::create_directory(t.root() / "work/ks/2010.06.rcs"); },
       "Cannot open file 'ks/2010.06.rcs': Is a directory", Stage::AmongOutputs},
  };

  Snapshot complete;
  {
    // The undisturbed run comes first as the yardstick for partial outputs, so its failure ends
    // the test at once.
    Tree t;
    year(t);
    RunResult r = t.run();
    ASSERT_EQ(r.status, 0) << r.err;
    complete = t.snapshot();
  }
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    year(t);
    if (c.stage == Stage::BeforeOutputs) {
      // Files planted from an earlier run reveal a stop that empties or removes them. They would
      // upset the other stage, where a file the run never reached would not match the complete
      // run's text.
      t.write("work/ks/output2010.dat", "an earlier run\n");
      t.write("work/ks/2010.05.rcs", "an earlier run\n");
    }
    c.spoil(t);
    // Taken after the spoiling, so that the bad input itself must also survive the run.
    const Snapshot before = t.snapshot();
    RunResult r = t.run();
    const Snapshot after = t.snapshot();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "flumerv3: " + c.reason + "\n");
    testsupport::expect_inputs_unchanged(before, after, outputs_dir);
    if (c.stage == Stage::BeforeOutputs) {
      EXPECT_TRUE(before == after) << "the output directory changed";
      continue;
    }
    testsupport::expect_outputs_begun(before, after, complete, outputs_dir);
  }
}

// The diversions are read early, but the console shows them in their turn: the
// field list only once their file is open, and nothing of a stop before it.
TEST(FlumerBadInput, DiversionStopsShowTheConsoleOfTheirTurn) {
  const struct {
    const char* what;
    std::function<void(const Tree&)> spoil;
    const char* last_console_line;
  } cases[] = {
      {"missing diversion file", [](const Tree& t) { t.remove("data/ks/sw/flumer2010.txt"); },
       " ..reading diversion, acreage, and system type data"},
      {"bad diversion record", [](const Tree& t) { t.diversions("7 10001 100.0 40.0 x\n"); },
       " Expected fields: grp,pdiv,diversion,acloc,isystype"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    year(t);
    c.spoil(t);
    RunResult r = t.run();
    EXPECT_EQ(r.status, 2);
    ASSERT_GE(r.out.size(), 2u);
    // Drops the final newline so that rfind finds the break before the last line; with a single
    // line rfind gives npos, and npos + 1 = 0 takes it whole.
    const std::string body = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(body.substr(body.rfind('\n') + 1), c.last_console_line);
    EXPECT_NE(r.out.find(" ..reading coordinates of 40-acre tracts\n"), std::string::npos);
  }
}

TEST(FlumerBadInput, UnreadableParameterFileStopsWithPermissionDenied) {
  Tree t;
  year(t);
  const fs::path file = t.root() / "data/ks/sw/flumer.par";
  fs::permissions(file, fs::perms::none);
  // The root user can read the file whatever its mode, so the denial is tried out first and the
  // test skipped where it does not hold.
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "permissions do not deny reading here (running as root)";
  }
  RunResult r = t.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "flumerv3: Cannot open file '../data/ks/sw/flumer.par': Permission denied\n");
  EXPECT_TRUE(t.outputs().empty());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

// One run that must complete: its three inputs, two fields of the May array with their leading
// blanks, and the note's flags, which start with a blank.
struct Carried {
  const char* what;
  std::string parameters, authacres, diversions;
  std::string may_10_5, may_11_5;  // May fields of cells (10,5) and (11,5)
  std::string note;                // raised flags in the note, "" for none
};

// The limits are those of a 4-byte real: 1e39 is above its largest value, about 3.4e38, and 1e-45
// is nearer to its least denormal, about 1.4e-45, than to 0. The last two cases expect the
// ordinary fields 9.4 and 6.2 and no note, since a megabyte of trailing text or blank lines must
// change nothing.
TEST(FlumerBadInput, HugeAndTinyNumbersAreCarriedThrough) {
  const std::string two = "2\n0.5\n0.25\n";
  // An infinite return flow times county 3's October factor 0.0 is invalid.
  const Carried cases[] = {
      {"factor 1e39 reads as Infinity", "2\n1e39\n0.25\n", authorized, diverted, "   Inf", "   Inf",
       " IEEE_INVALID_FLAG IEEE_OVERFLOW_FLAG"},
      {"factor 1e-45 reads as the least denormal", "2\n1e-45\n0.25\n", authorized, diverted, "   0.0", "   0.0",
       " IEEE_UNDERFLOW_FLAG IEEE_DENORMAL"},
      {"diversion Infinity", two, authorized, "7 10001 Infinity 40.0 0\n", "   Inf", "   Inf",
       " IEEE_INVALID_FLAG"},
      {"authorized acres NaN leave the group unplaced", two, "7 1 1 1 1 30.0\n7 1 1 1 2 NaN\n", diverted,
       "   0.0", "   0.0", " IEEE_INVALID_FLAG"},
      {"a megabyte of text after a diversion record", two, authorized,
       "7 10001 100.0 40.0 0 " + std::string(1 << 20, 'x') + "\n", "   9.4", "   6.2", ""},
      {"a megabyte of blank lines before the factors", std::string(1 << 20, '\n') + two, authorized, diverted,
       "   9.4", "   6.2", ""},
  };
  for (const Carried& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    // Each case supplies all three inputs itself, so year is not called.
    t.parameters(c.parameters);
    t.authacres(c.authacres);
    t.diversions(c.diversions);
    const Snapshot before = t.snapshot();
    RunResult r = t.run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.note.empty() ? std::string()
                                    : "Note: The following floating-point exceptions are signalling:" +
                                          c.note + "\n");
    const std::string may = t.output("2010.05.rcs");
    // Each value takes seven characters, of which six are the field. Index 1313 is 4 * 326 + 9:
    // four rows of 326 columns and nine columns come before cell (10,5), and (11,5) follows it.
    EXPECT_EQ(may.substr(1313 * 7, 6), c.may_10_5);
    EXPECT_EQ(may.substr(1314 * 7, 6), c.may_11_5);
    testsupport::expect_inputs_unchanged(before, t.snapshot(), outputs_dir);
  }
}

}  // namespace
}  // namespace flumertest

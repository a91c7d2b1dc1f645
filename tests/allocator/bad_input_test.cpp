// Bad inputs for the three allocator editions: each run stops with its reason
// on standard error and status 2, or, where the input is only an odd number,
// completes with the right result. No input is created or altered, and the
// outputs written before a stop stay as a complete run would have begun them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scenario.h"
#include "stopped_runs.h"
#include "tree.h"

namespace alloctest {
namespace {

namespace fs = std::filesystem;

// Runs three programs on small trees of input files in which something is spoiled or extreme, and
// checks exit status, standard error and the files left behind. A table of spoilers drives the
// main test: a tree is built, spoiled, recorded, run and recorded again, and outputs begun before
// the stop are held against a complete run kept per program. The other two tests take away read
// permission and pass odd numbers through a single well. Paths given to the tree start at its
// root, while paths in messages start at work, where the programs run.
const std::string v12 = WELLFLUXV12, v11 = WELLFLUXV11, v10 = WELLFLUXV10;

std::string program_name(const std::string& program) { return fs::path(program).filename().string(); }

using testsupport::first_lines;
using testsupport::Snapshot;

const std::string outputs_dir = "work/ks/";

// The outputs of a complete run of the scenario, per edition.
const Snapshot& complete_run(const std::string& program) {
  // Lives as long as the test process, so a complete run is made once per program and not once per
  // case. A map does not move its entries when others are added, so references returned earlier
  // stay valid.
  static std::map<std::string, Snapshot> done;
  auto it = done.find(program);
  if (it != done.end()) return it->second;
  Tree t;
  write_scenario(t);
  // The same year and Almena factor as the spoiled runs get; with another factor their partial
  // outputs could not be compared with these.
  Result r = t.run(program, {"2010", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  return done[program] = t.snapshot();
}

// ---------------------------------------------------------------------------
// Stops

enum class Stage {
  BeforeOutputs,  // no output is opened: the output directory is left exactly as it was
  AmongOutputs,   // every output file holds the beginning of what a complete run writes
};

struct Stop {
  const char* what;
  // Called on a finished scenario but before the test writes the grid files, so a spoiler that
  // changes those files has to write them itself first, as spoil_grid does.
  std::function<void(Tree&)> spoil;  // spoils the scenario's tree
  std::string reason;                // after "<program>: "
  std::string earlier_reason;        // for wellfluxv11 and wellfluxv10, where it differs
  Stage stage;
};

// Replaces line n (from 1) of a file of the tree.
void replace_line(Tree& t, const std::string& rel, int n, const std::string& line) {
  t.write(rel, testsupport::with_line(t.read(rel), n, line));
}

// The boundary and county files as the scenario has them, then spoiled.
void spoil_grid(Tree& t, const std::string& rel, const std::function<std::string(std::string)>& f) {
  t.write_grid_files();
  // The test writes the grid files after the spoiler unless this is false. Left true, it would put
  // the good file back and the run would not stop.
  t.write_grid = false;
  t.write(rel, f(t.read(rel)));
}

const std::string gw = "../data/ks/gw/";
const std::string megabyte(1 << 20, '7');

const std::vector<Stop>& stops() {
  static const std::vector<Stop> cases = {
      {"boundary file cut short after 100 rows",
       [](Tree& t) { spoil_grid(t, "static/02.ibound", [](std::string s) { return first_lines(s, 100); }); },
       "../static/02.ibound, line 101: End of file", "", Stage::BeforeOutputs},
      {"letter in a boundary field",
       [](Tree& t) {
         spoil_grid(t, "static/02.ibound", [](std::string s) {
           // A row takes 653 bytes with its newline, so row 3 starts at byte 1306; eight more
           // bytes pass four fields of two characters, which gives 1314.
           const std::size_t at = 2 * 653 + 8;  // line 3, column 5
           return s.substr(0, at) + "x" + s.substr(at + 1);
         });
       },
       "../static/02.ibound, line 3: Bad value during integer read", "", Stage::BeforeOutputs},
      {"minus sign without a digit in a boundary field",
       [](Tree& t) {
         spoil_grid(t, "static/02.ibound", [](std::string s) {
           const std::size_t at = 2 * 653 + 8;  // line 3, field 5
           // Both characters of the field are replaced, so the sign has no digit after it within
           // the field, and the row keeps its length and the later fields their columns.
           return s.substr(0, at) + "- " + s.substr(at + 2);
         });
       },
       "../static/02.ibound, line 3: Bad value during integer read", "", Stage::BeforeOutputs},
      {"empty county file",
       [](Tree& t) { spoil_grid(t, "data0/cty.flg", [](std::string) { return std::string(); }); },
       "../data0/cty.flg, line 1: End of file", "", Stage::BeforeOutputs},
      {"boundary file is a directory",
       [](Tree& t) {
         t.write_grid_files();
         t.write_grid = false;
         t.remove("static/02.ibound");
         fs::create_directory(t.root() / "static/02.ibound");
       },
       "Cannot open file '../static/02.ibound': Is a directory", "'../static/02.ibound' is a directory",
       Stage::BeforeOutputs},
      {"monthly factors cut short after 10 counties",
       [](Tree& t) {
         t.write("data/ks/gw/monthlyfactorsbycounty.txt", first_lines(factors(), 10));
       },
       gw + "monthlyfactorsbycounty.txt, line 11: End of file", "", Stage::BeforeOutputs},
      {"letter O for a zero in a factor",
       [](Tree& t) { replace_line(t, "data/ks/gw/monthlyfactorsbycounty.txt", 5, "5 0.5 0.1 O.1 0.1 0.1 0.1 C"); },
       gw + "monthlyfactorsbycounty.txt, line 5: Bad real number in item 4 of list input", "",
       Stage::BeforeOutputs},
      {"empty Almena list",
       [](Tree& t) { t.write("data/ks/gw/almenapdivs.txt", ""); },
       gw + "almenapdivs.txt, line 1: End of file", "", Stage::BeforeOutputs},
      {"Almena count above the identifiers given",
       [](Tree& t) { t.write("data/ks/gw/almenapdivs.txt", "3\n555\n800\n"); },
       gw + "almenapdivs.txt, line 4: End of file", "", Stage::BeforeOutputs},
      {"Almena identifier with a decimal point",
       [](Tree& t) { t.write("data/ks/gw/almenapdivs.txt", "2\n555\n8.0\n"); },
       gw + "almenapdivs.txt, line 3: Bad integer for item 1 in list input", "", Stage::BeforeOutputs},
      {"group number beyond 32 bits",
       [](Tree& t) { replace_line(t, "data/ks/gw/authacres2010.txt", 3, "2147483648 1 1 1 3 40"); },
       gw + "authacres2010.txt, line 3: Integer overflow while reading item 1", "", Stage::BeforeOutputs},
      {"group number of a megabyte of digits",
       [](Tree& t) { replace_line(t, "data/ks/gw/authacres2010.txt", 2, megabyte + " 1 1 1 2 120"); },
       gw + "authacres2010.txt, line 2: Integer overflow while reading item 1", "", Stage::BeforeOutputs},
      {"letter O for a zero in authorized acres",
       [](Tree& t) { replace_line(t, "data/ks/gw/authacres2010.txt", 1, "7 1 1 1 1 4O"); },
       gw + "authacres2010.txt, line 1: Bad real number in item 6 of list input", "", Stage::BeforeOutputs},
      {"repeat count that is no number in authorized acres",
       [](Tree& t) { replace_line(t, "data/ks/gw/authacres2010.txt", 2, "7 1 1 1 2 1.5*80"); },
       gw + "authacres2010.txt, line 2: Bad repeat count in item 6 of list input", "", Stage::BeforeOutputs},
      {"a file where the data directory should be",
       [](Tree& t) {
         // The directory goes with its input files and a plain file takes its name. The reason
         // names the monthly factors because they are the first file the programs open below this
         // path.
         fs::remove_all(t.root() / "data/ks/gw");
         t.write("data/ks/gw", "not a directory\n");
       },
       "Cannot open file '" + gw + "monthlyfactorsbycounty.txt': Not a directory",
       gw + "monthlyfactorsbycounty.txt: Not a directory", Stage::BeforeOutputs},
      {"authorized acres file is a directory",
       [](Tree& t) {
         t.remove("data/ks/gw/authacres2010.txt");
         fs::create_directory(t.root() / "data/ks/gw/authacres2010.txt");
       },
       "Cannot open file '" + gw + "authacres2010.txt': Is a directory",
       "'" + gw + "authacres2010.txt' is a directory", Stage::BeforeOutputs},
      {"missing output directory",
       [](Tree& t) { fs::remove_all(t.root() / "work/ks"); },
       "Cannot open file 'ks/output2010.dat': No such file or directory",
       "File 'ks/output2010.dat' does not exist", Stage::BeforeOutputs},
      {"a file where the output directory should be",
       [](Tree& t) {
         // This also removes the earlier outputs that the test has planted. The first snapshot is
         // taken afterwards, so their loss does not count as a change made by the program.
         fs::remove_all(t.root() / "work/ks");
         t.write("work/ks", "not a directory\n");
       },
       "Cannot open file 'ks/output2010.dat': Not a directory", "ks/output2010.dat: Not a directory",
       Stage::BeforeOutputs},
      {"letters in a pumping volume",
       [](Tree& t) { replace_line(t, "data/ks/gw/wellflux2010.txt", 2, "7 102 273943 14961366 0.9 IRR 2OO 40 50"); },
       gw + "wellflux2010.txt, line 2: Bad real number in item 7 of list input", "", Stage::AmongOutputs},
      {"repeat count that is no number in a pumping record",
       [](Tree& t) { replace_line(t, "data/ks/gw/wellflux2010.txt", 2, "7 102 273943 14961366 0.9 IRR x*5 40 50"); },
       gw + "wellflux2010.txt, line 2: Bad repeat count in item 7 of list input", "", Stage::AmongOutputs},
      {"zero repeat count in a pumping record",
       [](Tree& t) { replace_line(t, "data/ks/gw/wellflux2010.txt", 3, "0*8 555 279223 14961366 0.9 IRR 50 10 100"); },
       gw + "wellflux2010.txt, line 3: Zero repeat count in item 1 of list input", "", Stage::AmongOutputs},
      {"text running on after its closing apostrophe",
       [](Tree& t) { replace_line(t, "data/ks/gw/wellflux2010.txt", 1, "7 101 268663 14961366 0.9 'IRR'x 100 60 100"); },
       gw + "wellflux2010.txt, line 1: Invalid string input in item 6", "", Stage::AmongOutputs},
      {"township outside the coordinate table",
       [](Tree& t) { replace_line(t, "data/ks/40coords.dat", 2, "21 1 1 2 273943 14961366"); },
       "../data/ks/40coords.dat, line 2: tract outside the coordinate table: township 21, range 1, "
       "section 1, tract 2 (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)",
       "", Stage::AmongOutputs},
      {"tract 0 in the coordinate table",
       [](Tree& t) { replace_line(t, "data/ks/40coords.dat", 1, "1 1 1 0 268663 14961366"); },
       "../data/ks/40coords.dat, line 1: tract outside the coordinate table: township 1, range 1, "
       "section 1, tract 0 (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)",
       "", Stage::AmongOutputs},
      {"letter l for a one in a tract coordinate",
       [](Tree& t) { replace_line(t, "data/ks/40coords.dat", 3, "1 1 1 3 279223 1496l366"); },
       "../data/ks/40coords.dat, line 3: Bad real number in item 6 of list input", "", Stage::AmongOutputs},
      {"county beyond the factor table on a cell with pumping",
       [](Tree& t) { t.set_county(1, 1, 45); },
       "county 45 of the cell in column 1, row 1 has no monthly factors (county numbers run from 0 to 44)",
       "", Stage::AmongOutputs},
      {"negative county on a cell with pumping",
       [](Tree& t) { t.set_county(2, 1, -1); },
       "county -1 of the cell in column 2, row 1 has no monthly factors (county numbers run from 0 to 44)",
       "", Stage::AmongOutputs},
      {"last m&i record cut short by the end of the file",
       [](Tree& t) { t.write("data/ks/gw/2010mi.txt", t.read("data/ks/gw/2010mi.txt") + "24 5005 289783"); },
       gw + "2010mi.txt, line 5: End of file inside a record", "", Stage::AmongOutputs},
      {"tract coordinate file ending inside a record",
       [](Tree& t) { t.write("data/ks/40coords.dat", t.read("data/ks/40coords.dat") + "1 1 1 9\n268663\n"); },
       "../data/ks/40coords.dat, line 8: End of file inside a record", "",
       Stage::AmongOutputs},
      {"m&i volume with a letter",
       [](Tree& t) { replace_line(t, "data/ks/gw/2010mi.txt", 3, "22 5003 268663 14961366 1 2 3 5x"); },
       gw + "2010mi.txt, line 3: Bad real number in item 8 of list input", "", Stage::AmongOutputs},
      {"monthly array is a directory",
       [](Tree& t) { fs::create_directory(t.root() / "work/ks/2010.07.pmp"); },
       "Cannot open file 'ks/2010.07.pmp': Is a directory", "'ks/2010.07.pmp' is a directory",
       Stage::AmongOutputs},
  };
  return cases;
}

// Takes the three programs through every case, with a fresh tree each time. The order matters:
// plant earlier outputs, spoil, write the grid files, take the first snapshot, run, take the
// second.
TEST(BadInput, StopsWithTheReasonAndLeavesInputsAndEarlierOutputsAlone) {
  for (const std::string& program : {v12, v11, v10}) {
    const Snapshot& complete = complete_run(program);
    for (const Stop& c : stops()) {
      SCOPED_TRACE(program_name(program) + ": " + c.what);
      Tree t;
      write_scenario(t);
      if (c.stage == Stage::BeforeOutputs) {
        // Files of an earlier run, which a stop before the outputs must not touch.
        t.write("work/ks/output2010.dat", "an earlier run\n");
        t.write("work/ks/2010.05.pmp", "an earlier run\n");
      }
      c.spoil(t);
      // Comes after the spoiler so that county numbers set by it reach the files, and before the
      // snapshot so that the files count as inputs already there.
      if (t.write_grid) t.write_grid_files();
      const Snapshot before = t.snapshot();
      Result r = t.run(program, {"2010", "1"});
      const Snapshot after = t.snapshot();
      const bool earlier = program != v12;
      // wellfluxv12 is held to reason alone; the other two use earlier_reason where it is filled
      // in. For a missing output directory the first says that it cannot open ks/output2010.dat,
      // the others that this file does not exist.
      const std::string& reason = earlier && !c.earlier_reason.empty() ? c.earlier_reason : c.reason;
      if (reason.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
      } else {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, program_name(program) + ": " + reason + "\n");
      }
      testsupport::expect_inputs_unchanged(before, after, outputs_dir);
      if (c.stage == Stage::BeforeOutputs) {
        // Compares the output directory as well as the inputs: planted files must keep their text
        // and no new file may appear. With no partial outputs to judge, the case ends here.
        EXPECT_TRUE(before == after) << "the output directory changed";
        continue;
      }
      // The tract listing of a complete run takes the place of the group table:
      // a stop before it leaves the group table as far as it got.
      const std::string group_header =
          " group   npd      xpd_ft      ypd_ft   pumpgrp  gwretloc  acresloc   authtot\n";
      // Singles out the one output that need not be a beginning of its final content. In
      // wellfluxv11 the group table stays at the head of the finished file, so a partial file
      // there needs no exception.
      auto group_table_as_far_as_it_got = [&](const std::string& rel, const std::string& content) {
        // With a start of 0, rfind can match at the first character alone, so this tests whether
        // the file begins with the heading. Once the tract listing has replaced the table, the
        // exception no longer applies.
        if (program != v12 || rel != "work/ks/authacres2010.out" || content.rfind(group_header, 0) != 0)
          return false;
        // One heading and at most 5000 group lines; a last line cut off before its newline is not
        // counted.
        EXPECT_LE(std::count(content.begin(), content.end(), '\n'), 5001);
        return true;
      };
      testsupport::expect_outputs_begun(before, after, complete, outputs_dir, group_table_as_far_as_it_got);
    }
  }
}

TEST(BadInput, UnreadableInputStopsWithPermissionDenied) {
  for (const std::string& program : {v12, v11, v10}) {
    Tree t;
    write_scenario(t);
    const fs::path file = t.root() / "data/ks/gw/wellflux2010.txt";
    fs::permissions(file, fs::perms::none);
    // Permission bits do not bind root, so the test tries to open the file itself instead of
    // assuming that the change took effect.
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::close(fd);
      GTEST_SKIP() << "permissions do not deny reading here (running as root)";
    }
    // Shows the order of opening: if output2010.dat were opened for writing before the pumping
    // file, this text would be gone at the check below.
    t.write("work/ks/output2010.dat", "an earlier run\n");
    Result r = t.run(program, {"2010", "1"});
    EXPECT_EQ(r.status, 2);
    const std::string name = gw + "wellflux2010.txt";
    EXPECT_EQ(r.err, program == v12
                         ? "wellfluxv12: Cannot open file '" + name + "': Permission denied\n"
                         : program_name(program) + ": Permission denied trying to open file '" + name + "'\n");
    EXPECT_EQ(t.read("work/ks/output2010.dat"), "an earlier run\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// ---------------------------------------------------------------------------
// Odd numbers that are read and carried through

// One well of group 7 on cell (1,1), which its one tract authorizes.
void one_well(Tree& t, const std::string& well) {
  // Apart from the pumping file the inputs are fixed and minimal, so a difference between cases
  // comes from the one well record. The grid files are left to the caller.
  t.write("data/ks/gw/monthlyfactorsbycounty.txt", factors());
  t.write("data/ks/gw/almenapdivs.txt", "0\n");
  t.write("data/ks/gw/authacres2010.txt", "7 1 1 1 1 40\n");
  t.write("data/ks/gw/wellflux2010.txt", well);
  t.write("data/ks/40coords.dat", "1 1 1 1 268663 14961366\n");
  // An empty m&i file is accepted as having no records, unlike an empty Almena list, which stops
  // the run because its count is missing.
  t.write("data/ks/gw/2010mi.txt", "");
}

struct Carried {
  const char* what;
  std::string well;       // the pumping file
  // Six characters, right-aligned, just as the field stands in the array. The earlier editions
  // write infinity with a plus sign, hence the second field.
  std::string may12;      // May field of cell (1,1), current edition
  std::string may_earlier;
  // Begins with a blank because it is joined straight to note_head; several flags stand in one
  // string in the order in which they are printed.
  std::string note;       // raised flags of the current edition's note, "" for none
};

const std::string note_head = "Note: The following floating-point exceptions are signalling:";

TEST(BadInput, HugeAndTinyNumbersAreCarriedThrough) {
  // An ordinary volume of 100 gives 50.0, a May factor of 0.5. The text 1e39 lies above the
  // largest 4-byte real, about 3.4E38, and becomes infinity with an overflow flag, while the text
  // Inf is infinity from the start and raises none. 1e-45 rounds to the least denormal, about
  // 1.4E-45, which prints as 0.0. A volume of NaN adds nothing to the cell, nor does a well whose
  // x is NaN or infinite.
  const Carried cases[] = {
      {"volume 1e39 reads as Infinity", "7 101 268663 14961366 0.9 IRR 1e39 0 0\n", "   Inf", "  +Inf",
       " IEEE_OVERFLOW_FLAG"},
      {"volume Inf", "7 101 268663 14961366 0.9 IRR Inf 0 0\n", "   Inf", "  +Inf", ""},
      {"volume NaN stays off the cell", "7 101 268663 14961366 0.9 IRR NaN 0 0\n", "   0.0", "   0.0",
       " IEEE_INVALID_FLAG"},
      {"volume 1e-45 reads as the least denormal", "7 101 268663 14961366 0.9 IRR 1e-45 0 0\n", "   0.0",
       "   0.0", " IEEE_UNDERFLOW_FLAG IEEE_DENORMAL"},
      {"x of NaN is off the grid", "7 101 NaN 14961366 0.9 IRR 100 0 0\n", "   0.0", "   0.0",
       " IEEE_INVALID_FLAG"},
      {"x of 1e39 is off the grid", "7 101 1e39 14961366 0.9 IRR 100 0 0\n", "   0.0", "   0.0",
       " IEEE_INVALID_FLAG IEEE_OVERFLOW_FLAG"},
      {"a megabyte of text after the last item", "7 101 268663 14961366 0.9 IRR 100 0 0 " + megabyte + "\n",
       "  50.0", "  50.0", ""},
      {"a megabyte of blanks before the first item", std::string(1 << 20, ' ') + "7 101 268663 14961366 0.9 IRR 100 0 0\n",
       "  50.0", "  50.0", ""},
  };
  for (const std::string& program : {v12, v11, v10}) {
    const bool current = program == v12;
    for (const Carried& c : cases) {
      SCOPED_TRACE(program_name(program) + ": " + c.what);
      Tree t;
      one_well(t, c.well);
      t.write_grid_files();
      const Snapshot before = t.snapshot();
      Result r = t.run(program, {"2010", "1"});
      EXPECT_EQ(r.status, 0) << r.err;
      // The earlier editions must leave standard error empty even where wellfluxv12 ends with a
      // note, and a note does not change the status of 0.
      EXPECT_EQ(r.err, current && !c.note.empty() ? note_head + c.note + "\n" : "");
      const std::string may = t.read("work/ks/2010.05.pmp");
      // The first six characters of the array are the field of column 1, row 1, where the well
      // stands.
      EXPECT_EQ(may.substr(0, 6), current ? c.may12 : c.may_earlier);
      testsupport::expect_inputs_unchanged(before, t.snapshot(), outputs_dir);
    }
  }
}

}  // namespace
}  // namespace alloctest

// rgen's parameter file from arbitrary bytes. The scratch directory holds a
// small active-cell file, acreage files and return files that the commands may
// name (ib.txt, a.acr, b.acr, ret.txt). A run either goes on or ends with one
// of rgen's messages; what the commands set stays within its kinds.
#include <cstdint>
#include <sstream>
#include <string>

#include "messages.h"
#include "model.h"
#include "params.h"
#include "rgen_fuzz.h"

using namespace rgenfuzz;

static std::string scratch;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  keep_artifacts_here(argc, argv);
  scratch = make_scratch();
  inside(scratch, [] {
    std::string ib;
    for (int r = 0; r < 165; ++r) ib += r == 3 ? " 0 1-1\n" : " 1 1 1\n";
    put("ib.txt", ib);
    std::string acr = "acres\n";
    for (int r = 0; r < 165; ++r) acr += r == 9 ? "9*0 30 10 315*0\n" : "326*0\n";
    put("a.acr", acr);
    std::string b = "header\n";
    for (int r = 0; r < 165; ++r) b += "3*1.5 /\n";
    put("b.acr", b);
    put("ret.txt", "YRMO A B\n199001 5 6\n199013 1 1\n193913 1\n205012 -5 5\n");
    put("out", "");
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rgen::settings run;
  std::ostringstream console;
  rgen::status s;
  inside(scratch, [&] {
    put("p.par", std::string_view(reinterpret_cast<const char*>(data), size));
    s = rgen::readpar("p.par", run, console);
  });
  if (!s) s = rgen::endchecks(run);
  if (s) check(known(*s));

  check(run.dir.size() <= rgen::dirwidth && run.rchext.size() <= rgen::dirwidth &&
        run.areext.size() <= rgen::dirwidth);
  check(run.areas.size() <= static_cast<std::size_t>(rgen::maxarea));
  check(run.ibound.size() == static_cast<std::size_t>(rgen::ncell));
  for (const rgen::area& a : run.areas) {
    check(a.name.size() <= rgen::namewidth);
    for (char c : a.name) check(!(c >= 'a' && c <= 'z'));
    check(a.cell.size() == a.acres.size());
    for (std::size_t j = 0; j < a.cell.size(); ++j) {
      check(a.cell[j] < static_cast<std::uint32_t>(rgen::ncell));
      if (j > 0) check(a.cell[j - 1] < a.cell[j]);
    }
  }
  // A run that passed its checks builds only years the return table holds.
  if (!s) check(run.first >= rgen::firstyear && run.last <= rgen::lastyear && run.first <= run.last);
  // Warnings are whole lines.
  const std::string w = console.str();
  check(w.empty() || w.back() == '\n');
  return 0;
}

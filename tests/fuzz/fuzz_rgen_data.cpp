// rgen's three data readers on arbitrary bytes: the first byte picks the reader
// (active-cell file, acreage file, return-flow file with its header check) and
// the number of areas; the rest is the file. A reader either fills its store
// or ends with one of rgen's messages; the values it keeps stay in their kinds.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"
#include "model.h"
#include "readers.h"
#include "rgen_fuzz.h"

using namespace rgenfuzz;

static std::string file;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = make_scratch() + "/data.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int pick = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  put(file.c_str(), bytes);

  switch (pick % 3) {
    case 0: {
      std::vector<std::int32_t> ibound(rgen::ncell, 7);
      rgen::status s = rgen::readflags(file, ibound);
      check(ibound.size() == static_cast<std::size_t>(rgen::ncell));
      if (s) {
        check(known(*s));
        // A failed read leaves the array as it was.
        for (std::int32_t v : ibound) check(v == 7);
      } else {
        for (std::int32_t v : ibound) check(v >= -9 && v <= 99);
      }
      break;
    }
    case 1: {
      rgen::area a;
      rgen::status s = rgen::readreal(file, a);
      if (s) {
        check(known(*s));
        break;
      }
      check(a.cell.size() == a.acres.size());
      for (std::size_t j = 0; j < a.cell.size(); ++j) {
        check(a.cell[j] < static_cast<std::uint32_t>(rgen::ncell));
        if (j > 0) check(a.cell[j - 1] < a.cell[j]);
        check(a.acres[j] != 0.0 || std::isnan(a.acres[j]));
      }
      break;
    }
    default: {
      rgen::settings run;
      const char* names[] = {"A", "B", "LONG NAME OF AN AREA"};
      const int n = 1 + (pick / 3) % 3;
      for (int k = 0; k < n; ++k) run.areas.push_back(rgen::area{names[k], {}, {}});
      // The header alone, as its line comes.
      std::string_view header = bytes.substr(0, bytes.find('\n'));
      if (rgen::status h = rgen::checkhdr(file, header, run.areas)) check(known(*h));
      rgen::status s = rgen::readmonths(file, run);
      if (s) check(known(*s));
      // Every cell of the table can be reached; none holds anything but a value read.
      for (int y = rgen::firstyear; y <= rgen::lastyear; ++y)
        for (int m = 1; m <= 12; ++m)
          for (int k = 0; k < n; ++k) (void)run.retaf.at(y, m, static_cast<std::size_t>(k));
      break;
    }
  }
  return 0;
}

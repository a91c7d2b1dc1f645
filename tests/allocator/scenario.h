// One small year that touches every pass: two wells of a group one cell apart,
// a well on the Almena list, wells off the grid, on an inactive cell and with a
// negative volume, three wells of groups without authorized acres (one filling
// a cell to 640 acres, one meeting a full cell), a monthly value too wide for
// its field, tracts off the grid and on an inactive cell, tracts of a group
// beyond the tables and of a group with 0 acres, and m&i wells.
//
// Cells used (column, row): wells and tracts all stand on cell centres of row 1,
// x = 263383 + 5280 * column, y = 14961366. Cell (5,1) is inactive, (6,1) has
// the flag -1, (3,1) lies in county 3 whose May factor is 0.2; every other cell
// is in county 0 and takes county 1's factors, 0.5 in May and 0.1 later.
#pragma once
#include "tree.h"

namespace alloctest {

inline void write_scenario(Tree& t) {
  t.set_ibound(5, 1, 0);
  t.set_ibound(6, 1, -1);
  t.set_county(3, 1, 3);
  t.write("data/ks/gw/monthlyfactorsbycounty.txt", factors({{3, "0.2"}}));
  t.write("data/ks/gw/almenapdivs.txt", "2\n555\n800\n");
  t.write("data/ks/gw/authacres2010.txt",
          "7 1 1 1 1 40\n"
          "7 1 1 1 2 120\n"
          "8 1 1 1 3 40\n"
          "8 1 1 1 4 40\n"
          "10 1 1 1 5 40\n"
          "10 1 1 1 6 40\n"
          "12 1 1 1 7 40\n"
          "12 1 1 1 8 40\n"
          "6000 1 1 2 1 160\n"
          "14 1 1 2 2 0\n");
  t.write("data/ks/gw/wellflux2010.txt",
          "7 101 268663 14961366 0.9 IRR 100 60 100\n"
          "7 102 273943 14961366 0.9 IRR 200 40 50\n"
          "8 555 279223 14961366 0.9 IRR 50 10 100\n"
          "0 0 0 0 0 x 10 1 1\n"
          "9 600 284503 14961366 0.9 IRR -5 30 100\n"
          "7 103 289783 14961366 0.9 IRR 70 1 1\n"
          "7 104 268663 14092806 0.9 IRR 1 1 1\n"
          "10 700 295063 14961366 0.9 IRR 100000 8 1200\n"
          "11 800 316183 14961366 0.9 IRR 10 20 100\n"
          "12 900 326743 14961366 0.9 IRR 0 0 1280\n"
          "13 901 321463 14961366 0.9 IRR 0 5 10\n");
  t.write("data/ks/40coords.dat",
          "1 1 1 1 268663 14961366\n"
          "1 1 1 2 273943 14961366\n"
          "1 1 1 3 279223 14961366\n"
          "1 1 1 5 316183 14961366\n"
          "1 1 1 6 289783 14961366\n"
          "1 1 1 7 321463 14961366\n"
          "1 1 1 8 321463 14970006\n");
  t.write("data/ks/gw/2010mi.txt",
          "20 5001 268663 14961366 1 2 3 7\n"
          "21 5002 0 14961366 1 2 3 12\n"
          "22 5003 268663 14961366 1 2 3 5\n"
          "23 5004 289783 14961366 1 2 3 9\n");
}

// The check file of the scenario's year under the monthly-table layout of
// wellfluxv12 and wellfluxv11: the table of month sums and the closing table.
inline std::string scenario_check_file() {
  std::string want = " month pumpfile    gwrechfile  sum(pump) sum(rech)\n";
  want += " 2010.05.pmp\n 2010.05.rcg\n     5 2010.05.pmp 2010.05.rcg  50165.00     78.00\n";
  for (const char* mm : {"06", "07", "08", "09", "10"}) {
    const std::string p = std::string("2010.") + mm + ".pmp";
    const std::string r = std::string("2010.") + mm + ".rcg";
    const std::string m = mm[0] == '0' ? std::string("     ") + mm[1] : std::string("    ") + mm;
    want += " " + p + "\n " + r + "\n" + m + " " + p + " " + r + "  10036.00     15.90\n";
  }
  want += " agwfile     sum(acres) mifile        sum(m&i)\n";
  // "(2(1x,a11,1x,f10.2))"
  want += std::string(" 2010.agw   ") + " " + "   1555.00" + " 2010.mi    " + " " + "     12.00\n";
  return want;
}

}  // namespace alloctest

// Console lines of a flumerv3 run that most runs share.
#pragma once
#include <cstdio>
#include <string>

namespace flumertest {

inline const std::string console_head =
    " ..Processing year 2010\n"
    " ny,nx,gdx,gdy,xg0,yg0: \n"
    "         165         326   5280.00000       5280.00000       266023.000       14092806.0    \n"
    " ..reading ibound array\n"
    " ..reading county flags\n"
    " ..reading monthly factors by county\n"
    " ..reading authorized acreage by group\n";

inline const std::string console_reading =
    " ..reading coordinates of 40-acre tracts\n"
    " ..reading diversion, acreage, and system type data\n"
    " Expected fields: grp,pdiv,diversion,acloc,isystype\n";

inline const std::string console_writing =
    " ..writing plot files for returns and acreage\n"
    " ..writing monthly rcs files and asw file\n";

// The line of a group without authorized acreage, for groups whose table entry is 0.
inline std::string zero_group_line(int g) {
  char line[80];
  std::snprintf(line, sizeof line, " Group%12d   0.00000000      auth. acres\n", g);
  return line;
}

// The acreage summary of the authorized-acreage pass, up to the list header.
inline std::string acreage_total(const std::string& total_field) {
  return " year, sum authorized acres over groups: \n 2010 " + total_field +
         "\n list groups with total authorized acres <= zero: \n";
}

}  // namespace flumertest

// An edition of the groundwater allocator: everything in which wellfluxv12,
// wellfluxv11 and wellfluxv10 differ, in one description. The passes are shared;
// they ask the edition where the editions part ways.
#pragma once

#include "grid/grid.h"
#include "grid/outputs.h"
#include "records/convention.h"

namespace allocator {

struct Run;

// Where the tract listing goes in "authacres" + year + ".out".
enum class TractListingFile {
  OpenedAnew,         // opened anew: the tract listing replaces any group table
  FollowsGroupTable,  // appended after an empty line and a line of 86 "="
};

// The columns of a tract listing record.
enum class TractColumns {
  WithGroupAcres,  // 22 columns: node after col, acresloc(grp) and ntracts(grp) last
  NodeLast,        // 20 columns: no acresloc(grp) or ntracts(grp), node last
};

// The layout of the check file "check" + year + ".out".
enum class CheckLayout {
  MonthlyTable,  // a header, one table line per month, the closing table after the m&i array
  YearTotals,    // list-style month records, the year's totals, the m&i total
};

struct Edition {
  const char* program;
  records::Convention conv;

  // How a well's or a tract's coordinates become a cell.
  grid::Placement placement;
  // Whether a group with these authorized acres counts as not authorized.
  bool (*not_authorized)(float authtot);

  // Total the pumping of each group (pumpgrp).
  bool pumping_by_group;
  // Count the placed tracts of each group (ntracts).
  bool tracts_by_group;
  // Write the group table into "authacres" + year + ".out".
  bool group_table;
  // Before the pumping records, the console lines of nalmenapdivs and the
  // header of the Almena check lines.
  bool almena_check_header;
  // Keep the largest group number met and warn when it exceeds the group tables.
  bool largest_group_warning;

  TractListingFile tract_listing;
  TractColumns tract_columns;
  grid::ArrayLayout array_layout;
  CheckLayout check_layout;

  // Progress line before the monthly arrays.
  const char* arrays_progress;

  // Console line for a well on the Almena list whose group is not authorized:
  // i is its entry in the Almena list.
  void (*almena_check_line)(Run& run, int i, int grp, float acloc);
  // The run sums after the pumping pass, on the console and in the exceptions listing.
  void (*sum_lines)(Run& run);
  // The console line of acreslocsum after the group means.
  void (*acresloc_sum_line)(Run& run);
};

extern const Edition wellfluxv12;
extern const Edition wellfluxv11;
extern const Edition wellfluxv10;

}  // namespace allocator

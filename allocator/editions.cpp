// The three editions of the allocator. Each one is read top to bottom as the
// list of what it does its own way; the lines it writes its own way follow it.
#include <cmath>

#include "allocator/edition.h"
#include "allocator/run.h"
#include "records/format.h"

namespace allocator {

namespace {

bool authtot_below_tiny(float authtot) { return std::fabs(authtot) < 1.0e-6f; }
bool authtot_exactly_zero(float authtot) { return authtot == 0.0f; }

// Lines written the way of wellfluxv12 and wellfluxv11.

void almena_check_table_line(Run& run, int i, int grp, float acloc) {
  static const records::Format line("(i8,i5,3f9.2)");
  run.console.formatted(line, {i, grp, run.gwretloc(grp), acloc, run.authtot(grp)});
}

void sum_lines_labelled(Run& run) {
  static const records::Format lines("(f9.2,1x,a)");
  const records::Val sums[] = {run.sumgwret,
                               " af sumgwret",
                               run.sumacres,
                               " ac sumacres = acloc*almenafactor",
                               run.almeaacres,
                               " ac almeaacres",
                               run.gwretnotauthorized,
                               " af gwretnotauthorized",
                               run.acresnotauthorized,
                               " ac acresnotauthorized"};
  run.console.list({"sums: "});
  run.console.formatted(lines, sums);
  run.exceptions->formatted(lines, sums);
}

void acresloc_sum_labelled(Run& run) {
  static const records::Format line("(f9.2,1x,a)");
  run.console.formatted(line, {run.acreslocsum, " ac: sum over acresloc(grp)"});
}

// Lines written the way of wellfluxv10.

void almena_check_list_line(Run& run, int, int grp, float acloc) {
  run.console.list({"grp ", grp, " gwret ", run.gwretloc(grp), " acloc ", acloc});
}

void sum_lines_list_style(Run& run) {
  const records::Val sums[] = {run.sumgwret, run.sumacres, run.almeaacres,
                               run.gwretnotauthorized, run.acresnotauthorized};
  run.console.list({"sums (sumgwret, sumacres,almenaacres,"});
  run.console.list({"      gwretnotauthorized, acresnotauthorized): "});
  run.console.list(sums);
  run.exceptions->list(
      {"sums_gwret", "acloc*alm.fact.", "almena.ac", "gwretnotauth.", "acresnotauth."});
  run.exceptions->list(sums);
}

void acresloc_sum_list_style(Run& run) {
  run.console.list({"sum over acresloc(grp):", run.acreslocsum});
}

}  // namespace

const Edition wellfluxv12{
    .program = "wellfluxv12",
    .conv = records::current,
    .placement = grid::Placement::Truncate,
    .not_authorized = authtot_below_tiny,
    .group_pumping = true,
    .largest_group_warning = false,
    .tract_listing = TractListingFile::OpenedAnew,
    .tract_columns = TractColumns::WithGroupAcres,
    .array_layout = grid::ArrayLayout::OneValuePerLine,
    .check_layout = CheckLayout::MonthlyTable,
    .arrays_progress = "..writing pmp, rcg, agw and mi files",
    .almena_check_line = almena_check_table_line,
    .sum_lines = sum_lines_labelled,
    .acresloc_sum_line = acresloc_sum_labelled,
};

// Apart from wellfluxv12: the earlier text conventions, a warning for group numbers
// beyond the tables, the tract listing after the group table, a grid row per line.
const Edition wellfluxv11{
    .program = "wellfluxv11",
    .conv = records::earlier,
    .placement = grid::Placement::Truncate,
    .not_authorized = authtot_below_tiny,
    .group_pumping = true,
    .largest_group_warning = true,
    .tract_listing = TractListingFile::FollowsGroupTable,
    .tract_columns = TractColumns::WithGroupAcres,
    .array_layout = grid::ArrayLayout::OneRowPerLine,
    .check_layout = CheckLayout::MonthlyTable,
    .arrays_progress = "..writing pmp, rcg, agw and mi files",
    .almena_check_line = almena_check_table_line,
    .sum_lines = sum_lines_labelled,
    .acresloc_sum_line = acresloc_sum_labelled,
};

// Apart from wellfluxv11: add one before truncating, authorized unless exactly 0 acres,
// no pumping by group and no group table, a 20-column tract listing, list-style
// sums and the year's totals in the check file.
const Edition wellfluxv10{
    .program = "wellfluxv10",
    .conv = records::earlier,
    .placement = grid::Placement::AddOneFirst,
    .not_authorized = authtot_exactly_zero,
    .group_pumping = false,
    .largest_group_warning = true,
    .tract_listing = TractListingFile::OpenedAnew,
    .tract_columns = TractColumns::NodeLast,
    .array_layout = grid::ArrayLayout::OneRowPerLine,
    .check_layout = CheckLayout::YearTotals,
    .arrays_progress = "..writing pmp, rcg, and agw files",
    .almena_check_line = almena_check_list_line,
    .sum_lines = sum_lines_list_style,
    .acresloc_sum_line = acresloc_sum_list_style,
};

}  // namespace allocator

// The three editions of the allocator: wellfluxv12 in full, and each earlier
// edition as its changes from the one after it. The lines an edition writes
// its own way come first.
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

constexpr Edition current_edition{
    .program = "wellfluxv12",
    .conv = records::current,
    .placement = grid::Placement::Truncate,
    .not_authorized = authtot_below_tiny,
    .pumping_by_group = true,
    .tracts_by_group = true,
    .group_table = true,
    .almena_check_header = true,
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

// wellfluxv11: wellfluxv12 with the earlier text conventions, a warning for
// group numbers beyond the tables, the tract listing after the group table and
// a grid row per line.
constexpr Edition edition_11 = [] {
  Edition e = current_edition;
  e.program = "wellfluxv11";
  e.conv = records::earlier;
  e.largest_group_warning = true;
  e.tract_listing = TractListingFile::FollowsGroupTable;
  e.array_layout = grid::ArrayLayout::OneRowPerLine;
  return e;
}();

// wellfluxv10: wellfluxv11 adding one before truncating, authorized unless
// exactly 0 acres, no pumping or tracts by group, no group table and no
// Almena check header, a 20-column tract listing opened anew, list-style lines
// where the later editions have labelled ones, and the year's totals in the
// check file.
constexpr Edition edition_10 = [] {
  Edition e = edition_11;
  e.program = "wellfluxv10";
  e.placement = grid::Placement::AddOneFirst;
  e.not_authorized = authtot_exactly_zero;
  e.pumping_by_group = false;
  e.tracts_by_group = false;
  e.group_table = false;
  e.almena_check_header = false;
  e.tract_listing = TractListingFile::OpenedAnew;
  e.tract_columns = TractColumns::NodeLast;
  e.check_layout = CheckLayout::YearTotals;
  e.arrays_progress = "..writing pmp, rcg, and agw files";
  e.almena_check_line = almena_check_list_line;
  e.sum_lines = sum_lines_list_style;
  e.acresloc_sum_line = acresloc_sum_list_style;
  return e;
}();

}  // namespace

const Edition wellfluxv12 = current_edition;
const Edition wellfluxv11 = edition_11;
const Edition wellfluxv10 = edition_10;

}  // namespace allocator

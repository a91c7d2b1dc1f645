// The pumping pass: each well's pumping on its cell, the group totals, the Almena
// factor, the not-authorized records; then the group means and the group table.
#include <algorithm>
#include <cmath>
#include <string>

#include "allocator/run.h"
#include "records/format.h"

namespace allocator {

namespace {

// One pumping record.
struct Pumping {
  std::int32_t grp = 0, pdid = 0;
  float x = 0.0f, y = 0.0f;
  float unused = 0.0f;
  std::string use;  // a word, of which two characters are held
  float pumpvol = 0.0f, gwloc = 0.0f, acloc = 0.0f;
};

void open_listings(Run& run) {
  run.exceptions.emplace(run.folders, "output" + run.year + ".dat", run.ed.conv);
  run.check.emplace(run.folders, "check" + run.year + ".out", run.ed.conv);
  run.exceptions->list({"grp", "gwloc", "acloc", "gwrfnotauth", "gwacnotauth", "iloc", "jloc",
                        "nodena", "numna"});
}

void clear_pumping_state(Run& run) {
  run.nreject = 0;
  run.sumgwret = run.sumacres = run.almeaacres = 0.0f;
  run.gwretnotauthorized = run.acresnotauthorized = 0.0f;
  run.numna = 0;
  run.grpna.clear();
  run.nodena.clear();
  run.acresna.clear();
  run.gwretna.clear();
  run.ntracts.clear();
  run.npd.clear();
  run.xpd.clear();
  run.ypd.clear();
  run.xpdmin.clear();
  run.xpdmax.clear();
  run.ypdmin.clear();
  run.ypdmax.clear();
  run.pdrange_mi.clear();
}

void open_group_table(Run& run) {
  static const records::Format header("(2a6,2a12,4a10)");
  run.grouplist.emplace(run.folders, "authacres" + run.year + ".out", run.ed.conv);
  run.grouplist->formatted(header, {" group", "   npd", "      xpd_ft", "      ypd_ft",
                                    "   pumpgrp", "  gwretloc", "  acresloc", "   authtot"});
}

void almena_check_header(Run& run) {
  static const records::Format line("(a)");
  run.console.list({run.nalmenapdivs, " nalmenapdivs: check auth area"});
  run.console.formatted(line, {" nalmena  grp gwretloc    acloc  authtot"});
}

// A placed well of a group within the tables: count it, widen the group's box
// of wells and add its volumes to the group.
void add_to_group(Run& run, const Pumping& p) {
  const int g = p.grp;
  run.npd(g) = run.npd(g) + 1;
  run.xpd(g) = run.xpd(g) + p.x;
  run.ypd(g) = run.ypd(g) + p.y;
  if (run.npd(g) == 1) {
    run.xpdmin(g) = run.xpdmax(g) = p.x;
    run.ypdmin(g) = run.ypdmax(g) = p.y;
  } else {
    if (p.x < run.xpdmin(g)) run.xpdmin(g) = p.x;
    if (p.y < run.ypdmin(g)) run.ypdmin(g) = p.y;
    if (p.x > run.xpdmax(g)) run.xpdmax(g) = p.x;
    if (p.y > run.ypdmax(g)) run.ypdmax(g) = p.y;
  }
  if (run.ed.pumping_by_group) run.pumpgrp(g) = run.pumpgrp(g) + p.pumpvol;
  run.gwretloc(g) = run.gwretloc(g) + p.gwloc;
}

// Goes through the whole Almena list (a well listed twice matches twice) and
// returns the factor for the well's acres.
float almena_factor_for(Run& run, const Pumping& p) {
  float f = 1.0f;
  if (!std::binary_search(run.almena_sorted.begin(), run.almena_sorted.end(), p.pdid)) return f;
  for (int i = 1; i <= run.nalmenapdivs; ++i) {
    if (run.almenapdivs(i) != p.pdid) continue;
    f = run.almenafactor;
    run.almeaacres = run.almeaacres + p.acloc;
    if (run.ed.not_authorized(run.authtot(p.grp))) run.ed.almena_check_line(run, i, p.grp, p.acloc);
  }
  return f;
}

// A well of a group without authorized acres: listed, and kept to be put back
// at the well by the reassignment.
void not_authorized(Run& run, const Pumping& p, float a, int jloc, int iloc) {
  run.numna = run.numna + 1;
  const int node = grid::node(jloc, iloc);
  run.acresnotauthorized = run.acresnotauthorized + a;
  run.gwretnotauthorized = run.gwretnotauthorized + p.gwloc;
  run.exceptions->list({p.grp, p.gwloc, p.acloc, run.gwretnotauthorized, run.acresnotauthorized,
                        iloc, jloc, node, run.numna});
  run.grpna.push_back(p.grp);
  run.nodena.push_back(node);
  run.acresna.push_back(a);
  run.gwretna.push_back(p.gwloc);
}

// The ledger of a replayed run: what the record brings, and where its
// volumes went when it is dropped (pumping, return flow, acres on lines
// `pump`, `ret` and `ac`) or placed.
void account_read(Run& run, const Pumping& p) {
  grid::Ledger& l = run.account->ledger;
  l.add_off_grid(PumpIn, p.pumpvol);
  l.add_off_grid(RetIn, p.gwloc);
  l.add_off_grid(AcInBeforeFactor, p.acloc);
  l.add_off_grid(AcIn, almena_listed_factor(run, p.pdid) * p.acloc);
}

void account_dropped(Run& run, const Pumping& p, const grid::Located& at, int pump, int ret, int ac) {
  grid::Ledger& l = run.account->ledger;
  if (pump >= 0) l.add(pump, p.pumpvol, at.jloc, at.iloc);
  l.add(ret, p.gwloc, at.jloc, at.iloc);
  l.add(ac, almena_listed_factor(run, p.pdid) * p.acloc, at.jloc, at.iloc);
}

void account_pumped(Run& run, const Pumping& p, int jloc, int iloc) {
  run.account->ledger.add(p.pumpvol > 0.0f ? PumpAtWells : PumpNotPositive, p.pumpvol, jloc, iloc);
}

void place_pumping(Run& run, const Pumping& p) {
  const grid::Located at = grid::locate(p.x, p.y, run.ed.placement);
  const int jloc = at.jloc, iloc = at.iloc;
  if (run.account) account_read(run, p);
  if (at.where != grid::Where::Inside) {
    run.nreject = run.nreject + 1;
    run.exceptions->list({run.nreject, iloc, jloc, " pumping"});
    if (run.account) account_dropped(run, p, at, PumpWellOffGrid, RetWellOffGrid, AcWellOffGrid);
    return;
  }
  if (!grid::active(run.ibound, jloc, iloc)) {
    run.nreject = run.nreject + 1;
    run.exceptions->list({iloc, jloc, p.pumpvol, " pumping"});
    if (run.account) account_dropped(run, p, at, PumpWellInactive, RetWellInactive, AcWellInactive);
    return;
  }
  if (p.pumpvol > 0.0f) run.pump(jloc, iloc) = run.pump(jloc, iloc) + p.pumpvol;
  if (run.account) account_pumped(run, p, jloc, iloc);
  const bool in_tables = GroupTable<float>::holds(p.grp);
  if (!in_tables) run.console.list({"Group ", p.grp, " outside dimension limits."});
  if (run.ed.largest_group_warning && p.grp > run.maxgrp) run.maxgrp = p.grp;
  // A group outside the tables has its pumping on the cell and nothing more.
  if (!in_tables) {
    if (run.account) account_dropped(run, p, at, -1, RetGroupBeyond, AcGroupBeyond);
    return;
  }

  add_to_group(run, p);
  const float f = almena_factor_for(run, p);
  const float a = f * p.acloc;
  run.acresloc(p.grp) = run.acresloc(p.grp) + a;
  run.sumgwret = run.sumgwret + p.gwloc;
  run.sumacres = run.sumacres + a;
  if (run.ed.not_authorized(run.authtot(p.grp))) not_authorized(run, p, a, jloc, iloc);
}

}  // namespace

float almena_listed_factor(const Run& run, std::int32_t pdid) {
  return std::binary_search(run.almena_sorted.begin(), run.almena_sorted.end(), pdid) ? run.almenafactor
                                                                                       : 1.0f;
}

void pumping_pass(Run& run) {
  run.console.list({"..reading pumping file"});
  records::InputFile file(run.input_path("wellflux" + run.year + ".txt"), run.ed.conv);
  open_listings(run);
  clear_pumping_state(run);
  if (run.ed.group_table) open_group_table(run);
  if (run.ed.almena_check_header) almena_check_header(run);

  Pumping p;  // an item left empty on a record keeps the previous record's value
  while (file.next_record({p.grp, p.pdid, p.x, p.y, p.unused, records::Item::text(p.use, 2),
                           p.pumpvol, p.gwloc, p.acloc}))
    place_pumping(run, p);
  file.close();

  run.ed.sum_lines(run);
  if (run.ed.largest_group_warning && run.maxgrp > ngroups)
    run.console.list({"WARNING: largest group no.", run.maxgrp,
                      " exceeds array dimension limit nGroups,", ngroups});
}

// The mean well position and the spread of the wells of each group, the sum of
// the groups' acres, and the group table where the edition keeps one.
void group_means_and_table(Run& run) {
  static const records::Format row("(2i6,2f12.0,4f10.2)");
  run.acreslocsum = 0.0f;
  for (int g = 1; g <= ngroups; ++g) {
    run.acreslocsum = run.acreslocsum + run.acresloc(g);
    if (run.npd(g) > 1) {
      const float n = float(run.npd(g));
      run.xpd(g) = run.xpd(g) / n;
      run.ypd(g) = run.ypd(g) / n;
      run.pdrange_mi(g) = grid::distance_mi(run.xpdmax(g) - run.xpdmin(g), run.ypdmax(g) - run.ypdmin(g));
    }
    if (run.ed.group_table)
      run.grouplist->formatted(row, {g, run.npd(g), run.xpd(g), run.ypd(g), run.pumpgrp(g),
                                     run.gwretloc(g), run.acresloc(g), run.authtot(g)});
  }
  if (run.ed.group_table && run.ed.tract_listing == TractListingFile::OpenedAnew)
    run.grouplist->close();
  run.ed.acresloc_sum_line(run);
}

}  // namespace allocator

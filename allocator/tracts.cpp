// The tract pass: each authorized tract gets its share of its group's return flow
// and acres; then the not-authorized wells get theirs back, at most 640 acres a cell.
#include <cmath>
#include <string>

#include "allocator/run.h"
#include "records/format.h"

namespace allocator {

namespace {

// The values formed for one tract record.
struct TractShare {
  float xloc = 0.0f, yloc = 0.0f;
  float distpdpu_mi = 0.0f;
  float fct = 0.0f;
  int jloc = 0, iloc = 0, node = 0;
};

void write_tract_header(Run& run) {
  records::OutputFile& out = *run.grouplist;
  if (run.ed.tract_columns == TractColumns::WithGroupAcres)
    out.list({" grp", " twnshp", " range", " sect", " tract", " authacres", " fct", " xloc",
              " yloc", " row", " col", " node", " fct=authacres/authtot", " ibound(jloc,iloc)",
              " npd(grp)", " xpd(grp)", " ypd(grp)", " distpdpu_mi", " pdrange_mi",
              " acres(jloc,iloc)", " acresloc(grp)", " ntracts(grp)"});
  else
    out.list({" grp", " twnshp", " range", " sect", " tract", " authacres", " fct", " xloc",
              " yloc", " row", " col", " fct=authacres/authtot", " ibound(jloc,iloc)",
              " npd(grp)", " xpd(grp)", " ypd(grp)", " distpdpu_mi", " pdrange_mi",
              " acres(jloc,iloc)", " node"});
}

// The tract listing goes into "authacres" + year + ".out": anew, or after the
// group table that is still open there.
void open_tract_listing(Run& run) {
  if (run.ed.tract_listing == TractListingFile::FollowsGroupTable) {
    static const records::Format line("(a)");
    run.grouplist->list({});
    run.grouplist->formatted(line, {std::string(86, '=')});
  } else {
    if (run.grouplist) run.grouplist->close();  // the group table, where there is one, is complete
    run.grouplist.reset();
    run.grouplist.emplace(run.folders, "authacres" + run.year + ".out", run.ed.conv);
  }
  write_tract_header(run);
}

void write_tract_record(Run& run, const Run::AuthRecord& r, const TractShare& t) {
  const int g = r.grp;
  const int ib = run.ibound(t.jloc, t.iloc);
  const float cell_acres_now = run.acres(t.jloc, t.iloc);
  if (run.ed.tract_columns == TractColumns::WithGroupAcres)
    run.grouplist->list({g, r.twnshp, r.range, r.sect, r.tract, r.authacres, t.fct, t.xloc,
                         t.yloc, t.iloc, t.jloc, t.node, t.fct, ib, run.npd(g), run.xpd(g),
                         run.ypd(g), t.distpdpu_mi, run.pdrange_mi(g), cell_acres_now,
                         run.acresloc(g), run.ntracts(g)});
  else
    run.grouplist->list({g, r.twnshp, r.range, r.sect, r.tract, r.authacres, t.fct, t.xloc,
                         t.yloc, t.iloc, t.jloc, t.fct, ib, run.npd(g), run.xpd(g), run.ypd(g),
                         t.distpdpu_mi, run.pdrange_mi(g), cell_acres_now, t.node});
}

// Distance in miles from the group's mean well to the tract; 0 for a group
// without a placed well.
float distance_mi(Run& run, int g, float xloc, float yloc) {
  if (run.npd(g) == 0) return 0.0f;
  return grid::distance_mi(run.xpd(g) - xloc, run.ypd(g) - yloc);
}

// A tract's shares of its group's return flow and acres, on the ledger.
void account_share(Run& run, int ret, int ac, float gwshare, float acshare, int jloc, int iloc) {
  run.account->ledger.add(ret, gwshare, jloc, iloc);
  run.account->ledger.add(ac, acshare, jloc, iloc);
}

// The return flow and acres of authorized groups that no tract record took
// up: on the ledger at the group's mean well.
void account_groups_without_tracts(Run& run) {
  for (int g = 1; g <= ngroups; ++g) {
    if (run.account->tracts_met[std::size_t(g)] > 0 || run.ed.not_authorized(run.authtot(g))) continue;
    if (run.gwretloc(g) == 0.0f && run.acresloc(g) == 0.0f) continue;
    const grid::Located at = grid::locate(run.xpd(g), run.ypd(g), run.ed.placement);
    const bool on = run.npd(g) > 0 && at.where == grid::Where::Inside;
    run.account->ledger.add(RetNoTract, run.gwretloc(g), on ? at.jloc : 0, on ? at.iloc : 0);
    run.account->ledger.add(AcNoTract, run.acresloc(g), on ? at.jloc : 0, on ? at.iloc : 0);
  }
}

void place_tract(Run& run, const Run::AuthRecord& r, float xloc, float yloc) {
  const int g = r.grp;
  // A group outside the tables or without authorized acres has no share to
  // give: its return flow goes back to its wells by the reassignment.
  if (!GroupTable<float>::holds(g) || run.ed.not_authorized(run.authtot(g))) {
    run.exceptions->list({g, r.twnshp, r.range, r.sect, r.tract, r.authacres,
                          " tract not placed: group not authorized"});
    return;
  }
  if (run.account) run.account->tracts_met[std::size_t(g)] += 1;
  TractShare t;
  t.xloc = xloc;
  t.yloc = yloc;
  t.distpdpu_mi = distance_mi(run, g, t.xloc, t.yloc);
  if (run.ed.tracts_by_group) run.ntracts(g) = run.ntracts(g) + 1;
  const grid::Located at = grid::locate(t.xloc, t.yloc, run.ed.placement);
  t.jloc = at.jloc;
  t.iloc = at.iloc;
  t.node = grid::node(t.jloc, t.iloc);
  t.fct = r.authacres / run.authtot(g);

  const float gwshare = t.fct * run.gwretloc(g);
  const float acshare = t.fct * run.acresloc(g);
  if (at.where == grid::Where::OffColumn) {
    run.nreject = run.nreject + 1;
    run.exceptions->list({run.nreject, t.iloc, t.jloc, " return flow 1"});
    if (run.account) account_share(run, RetTractOffGrid, AcTractOffGrid, gwshare, acshare, 0, 0);
    return;
  }
  if (at.where == grid::Where::OffRow) {
    run.nreject = run.nreject + 1;
    run.exceptions->list({run.nreject, t.iloc, t.jloc, "return flow "});
    if (run.account) account_share(run, RetTractOffGrid, AcTractOffGrid, gwshare, acshare, 0, 0);
    return;
  }
  if (!grid::active(run.ibound, t.jloc, t.iloc)) {
    run.nreject = run.nreject + 1;
    run.exceptions->list({g, r.tract, t.iloc, t.jloc, gwshare, acshare, "I"});
    if (run.account)
      account_share(run, RetTractInactive, AcTractInactive, gwshare, acshare, t.jloc, t.iloc);
    return;
  }
  run.gwret(t.jloc, t.iloc) = run.gwret(t.jloc, t.iloc) + gwshare;
  run.acres(t.jloc, t.iloc) = run.acres(t.jloc, t.iloc) + acshare;
  if (run.account) account_share(run, RetOverTracts, AcOverTracts, gwshare, acshare, t.jloc, t.iloc);
  write_tract_record(run, r, t);
}

}  // namespace

void tract_pass(Run& run) {
  run.console.list({"..reading coordinates of 40-acre tracts"});
  run.coords.read(run.tree_path(coords_file), run.ed.conv);
  open_tract_listing(run);
  // The listing's lines are formed and written on a helper thread, behind the
  // pass and the phases after it; the run closes the listing at its end.
  run.grouplist->write_behind();

  records::InputFile& file = *run.authacres;
  Run::AuthRecord& r = run.auth;
  grid::each_tract_again(run.coords, file, &run.auth_records, r,
                         [&](float x, float y) { place_tract(run, r, x, y); });
  run.grouplist->complete();  // its last line is given
  file.close();
  run.authacres.reset();
  if (run.account) account_groups_without_tracts(run);
}

namespace {

// What the put-back of entry k gave the cell, and what the cap kept from it.
void account_put_back(Run& run, std::size_t k, bool room, float reassgn, int jloc, int iloc) {
  grid::Ledger& l = run.account->ledger;
  l.add(room ? RetBackAtWells : RetFullCell, run.gwretna[k], jloc, iloc);
  l.add(AcBackAtWells, reassgn, jloc, iloc, room ? 1 : 0);
  const double cut = double(run.acresna[k]) - double(reassgn);
  if (cut != 0.0) l.add(AcCap, cut, jloc, iloc);
}

}  // namespace

// Puts the return flow and acres of every not-authorized well back on the
// wells' cells, in pumping-file order, filling a cell to 640 acres at most. A
// cell with room for any acres takes the well's whole return flow.
void reassign(Run& run) {
  if (run.numna <= 0) return;
  run.exceptions->list({"reassign unauthorized place of use to pd"});
  run.exceptions->list({"idxna", " grpna(idxna)", " reassgn"});
  const std::size_t kept = run.nodena.size();
  for (std::size_t k = 0; k < kept; ++k) {
    const int idxna = int(k + 1);
    int jloc = 0, iloc = 0;
    grid::node_cell(run.nodena[k], jloc, iloc);
    const float a = run.acres(jloc, iloc);
    float reassgn = 0.0f;
    if (a < cell_acres) {
      const float room = cell_acres - a;
      reassgn = room < run.acresna[k] ? room : run.acresna[k];
      run.acres(jloc, iloc) = a + reassgn;
      run.gwret(jloc, iloc) = run.gwret(jloc, iloc) + run.gwretna[k];
    }
    if (run.account) account_put_back(run, k, a < cell_acres, reassgn, jloc, iloc);
    run.exceptions->list({idxna, run.grpna[k], reassgn});
  }
}

}  // namespace allocator

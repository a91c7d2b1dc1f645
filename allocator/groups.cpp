// The Almena points of diversion and the first pass over the authorized acres.
#include <algorithm>
#include <string>

#include "allocator/run.h"
#include "records/bulk.h"
#include "records/stop.h"

namespace allocator {

void read_almena(Run& run) {
  run.console.list({"..reading almena points of diversion"});
  records::InputFile file(run.input_path("almenapdivs.txt"), run.ed.conv);
  std::int32_t count = 0;
  file.read_or_stop({count});
  if (count > maxalmena)
    records::stop(file.name(), file.line(),
                  "the Almena list names " + std::to_string(count) +
                      " points of diversion, more than the " + std::to_string(maxalmena) +
                      " it has room for");
  run.nalmenapdivs = count;
  for (int i = 1; i <= run.nalmenapdivs; ++i) file.read_or_stop({run.almenapdivs(i)});
  file.close();
  run.almena_sorted.clear();
  for (int i = 1; i <= run.nalmenapdivs; ++i) run.almena_sorted.push_back(run.almenapdivs(i));
  std::sort(run.almena_sorted.begin(), run.almena_sorted.end());
}

// Clears the group tables and cell arrays, then totals the authorized acres of
// each group (authtot) and of the year (authsum). The file stays open, rewound,
// for the tract pass.
void total_authorized_acres(Run& run) {
  run.authtot.clear();
  run.pumpgrp.clear();
  run.gwretloc.clear();
  run.acresloc.clear();
  run.pump.clear();
  run.gwret.clear();
  run.acres.clear();
  run.pumpmi.clear();
  run.maxgrp = 0;

  run.console.list({"..reading authorized acres by group"});
  records::InputFile& file =
      run.authacres.emplace(run.input_path("authacres" + run.year + ".txt"), run.ed.conv);
  run.console.list({"Expected fields: grp,twnshp,range,sect,tract,authacres"});
  run.authsum = 0.0f;
  Run::AuthRecord& r = run.auth;
  records::RecordReader::read_each(file, {r.grp, r.twnshp, r.range, r.sect, r.tract, r.authacres}, [&] {
    const int grp = r.grp;
    const float authacres = r.authacres;
    if (run.ed.largest_group_warning && grp > run.maxgrp) run.maxgrp = grp;
    // A group outside the tables counts in authsum only.
    if (GroupTable<float>::holds(grp)) run.authtot(grp) = run.authtot(grp) + authacres;
    run.authsum = run.authsum + authacres;
  }, &run.auth_records);
  run.console.list({"sum authorized acres by group = ", run.authsum});
  file.rewind();
}

}  // namespace allocator

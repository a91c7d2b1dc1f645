// The municipal and industrial pass: each well's m&i pumping stays on its cell.
// Then the m&i plot file, the m&i array and the last lines of the check file.
#include <string>

#include "allocator/run.h"
#include "grid/outputs.h"
#include "records/format.h"

namespace allocator {

namespace {

// One m&i record.
struct MiRecord {
  std::int32_t grp = 0, pdid = 0;
  float x = 0.0f, y = 0.0f;
  float unused5 = 0.0f, unused6 = 0.0f, unused7 = 0.0f;
  float mivol = 0.0f;
};

void check_closing(Run& run) {
  if (run.ed.check_layout == CheckLayout::MonthlyTable) {
    static const records::Format text("(a)");
    static const records::Format line("(2(1x,a11,1x,f10.2))");
    const std::string agwfile = records::fixed_text(run.year + ".agw", 11);
    const std::string mifile = records::fixed_text(run.year + ".mi", 11);
    run.check->formatted(text, {" agwfile     sum(acres) mifile        sum(m&i)"});
    run.check->formatted(line, {agwfile, run.acres_total, mifile, run.summi});
  } else {
    run.check->list({"m&i pumping"});
    run.check->list({run.summi});
  }
}

}  // namespace

void mi_pass(Run& run) {
  run.console.list({"..reading m&i file"});
  records::InputFile file(run.input_path(run.year + "mi.txt"), run.ed.conv);
  int nmirec = 0;
  float misum = 0.0f;  // m&i volume of the wells off the grid
  MiRecord r;          // an item left empty on a record keeps the previous record's value
  while (file.next_record({r.grp, r.pdid, r.x, r.y, r.unused5, r.unused6, r.unused7, r.mivol})) {
    nmirec = nmirec + 1;
    const grid::Located at = grid::locate(r.x, r.y, run.ed.placement);
    grid::Ledger* ledger = run.account ? &run.account->ledger : nullptr;
    if (ledger) ledger->add_off_grid(MiIn, r.mivol);
    if (at.where != grid::Where::Inside) {
      run.nreject = run.nreject + 1;
      misum = misum + r.mivol;
      run.exceptions->list({run.nreject, at.iloc, at.jloc, r.grp, r.pdid, r.mivol, misum, " miloc"});
      if (ledger) ledger->add_off_grid(MiWellOffGrid, r.mivol);
      continue;
    }
    if (!grid::active(run.ibound, at.jloc, at.iloc)) {
      run.nreject = run.nreject + 1;
      run.exceptions->list({run.nreject, at.jloc, at.iloc, " miloc"});
      if (ledger) ledger->add(MiWellInactive, r.mivol, at.jloc, at.iloc);
      continue;
    }
    if (r.mivol > 0.0f) run.pumpmi(at.jloc, at.iloc) = run.pumpmi(at.jloc, at.iloc) + r.mivol;
    if (ledger) ledger->add(r.mivol > 0.0f ? MiAtWells : MiNotPositive, r.mivol, at.jloc, at.iloc);
  }
  file.close();
  run.console.list({nmirec, " m&i recs read"});
  run.console.list({"..write mi plot file"});

  records::OutputFile plot(run.folders, run.year + "migrid.dat", run.ed.conv);
  grid::write_plot_lines(plot, run.pumpmi, run.ibound);
  plot.close();

  static const records::Format f61("(f6.1)");
  records::OutputFile mi(run.folders, run.year + ".mi", run.ed.conv);
  run.summi = 0.0f;
  grid::write_model_array(mi, run.pumpmi, run.ed.array_layout, f61, &run.summi);
  mi.close();
  check_closing(run);
}

}  // namespace allocator

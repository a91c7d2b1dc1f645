/*
 * Turns the parameter file into the settings of a run. The reader loop cleans each line and passes
 * it to a dispatcher, which picks a handler by the first word; the handlers share one settings
 * object and one position in the line. The first status that holds a message stops the reading,
 * and what earlier lines stored stays in the settings. Order matters between lines, since areas
 * must precede return flows, while completeness is judged only by the end checks, after the last
 * line.
 */
#include "params.h"

#include <cmath>
#include <cstdint>

#include "readers.h"
#include "records/stop.h"
#include "textfile.h"
#include "tokens.h"

namespace rgen {

namespace {

status filecmd(std::string_view line, std::size_t pos, settings& run) {
  std::string dir, rch, are, option;
  if (charin(line, pos, dir) != 0) return error("Invalid FILE directory");
  if (charin(line, pos, rch) != 0) return error("Invalid FILE recharge extension");
  if (charin(line, pos, are) != 0) return error("Invalid FILE area/rate extension");
  run.dir = fit(dir, dirwidth);
  run.rchext = fit(rch, dirwidth);
  run.areext = fit(are, dirwidth);
  // The option may be left out: a nonzero result here leaves the output format as it was.
  if (charin(line, pos, option) == 0) {
    option = fit(option, dirwidth);
    uppercase(option);
    if (trim(option) != "BIN") return error("Unknown FILE option " + option);
    run.bin = true;
  }
  return std::nullopt;
}

// Both years are parsed and compared before either is stored. Equal years give a one-year period;
// whether the years fit the return-flow table is left to endchecks.
status transientcmd(std::string_view line, std::size_t pos, settings& run) {
  std::int32_t first = 0, last = 0;
  if (intin(line, pos, first) != 0) return error("Invalid TRANSIENT start year");
  if (intin(line, pos, last) != 0) return error("Invalid TRANSIENT end year");
  if (first > last) return error("Invalid TRANSIENT period");
  run.first = first;
  run.last = last;
  return std::nullopt;
}

status iboundcmd(std::string_view line, std::size_t pos, settings& run, const records::Folders& where) {
  std::string file;
  if (charin(line, pos, file) != 0) return error("Invalid IBOUND file name " + std::string(line));
  return readflags(where.named(file), run.ibound);
}

status areacmd(std::string_view line, std::size_t pos, settings& run, std::ostream& console,
               const records::Folders& where) {
  // The header of a return-flow file is matched against the areas in their order, so the list must
  // be complete before that file is read.
  if (run.returns) return error("Specify AREAs before RETURNs");
  if (run.areas.size() >= static_cast<std::size_t>(maxarea)) return error("Too many AREAs");
  run.areas.emplace_back();
  area& a = run.areas.back();
  std::string name, file;
  if (charin(line, pos, name) != 0) return error("Invalid AREA name " + std::string(line));
  a.name = fit(name, namewidth);
  uppercase(a.name);
  if (charin(line, pos, file) != 0) return error("Invalid AREA file " + std::string(line));
  // A file name supplies a whole acreage grid; "*" means that one point and its acres follow on
  // this same line.
  if (trim(file) != "*") return readreal(where.named(file), a);

  double x = 0.0, y = 0.0, acres = 0.0;
  if (realin(line, pos, x) != 0) return error("Invalid AREA X coordinate");
  if (realin(line, pos, y) != 0) return error("Invalid AREA Y coordinate");
  placement p = place(x, y);
  if (!p.inside) {
    console << outside_warning(line) << std::flush;
    // The area stays in the list without cells, so the return-flow columns still line up with the
    // areas. The acres on the line are not read.
    a.outside = true;
    return std::nullopt;
  }
  if (realin(line, pos, acres) != 0) return error("Invalid AREA acres");
  if (acres != 0.0 || std::isnan(acres)) {
    // Row and column count from 1, the stored index from 0, row by row: with 326 columns, row 2,
    // column 3 gives 1 * 326 + 2 = 328.
    a.cell.push_back(static_cast<std::uint32_t>((p.row - 1) * ncol + (p.col - 1)));
    a.acres.push_back(acres);
  }
  return std::nullopt;
}

status returncmd(std::string_view line, std::size_t pos, settings& run, const records::Folders& where) {
  if (run.areas.empty()) return error("Specify AREAs before RETURNs");
  run.returns = true;
  std::string file;
  if (charin(line, pos, file) != 0) return error("Invalid RETURNs file " + std::string(line));
  return readmonths(where.named(file), run);
}

}  // namespace

status command(const std::string& cleaned, settings& run, std::ostream& console, const records::Folders& where) {
  std::string_view line = trim(cleaned);
  std::size_t pos = 0;
  std::string word;
  // Reading the word moves pos past it, so the chosen handler starts at its own first argument.
  if (charin(line, pos, word) != 0) return error("Invalid command " + std::string(line));
  word = fit(word, dirwidth);
  uppercase(word);
  std::string_view w = trim(word);
  if (w == "FILE") return filecmd(line, pos, run);
  if (w == "TRANSIENT") return transientcmd(line, pos, run);
  if (w == "IBOUND") return iboundcmd(line, pos, run, where);
  if (w == "AREA") return areacmd(line, pos, run, console, where);
  if (w == "RETURN") return returncmd(line, pos, run, where);
  return error("Unknown parameter " + word);
}

status readpar(std::string_view file, settings& run, std::ostream& console, const records::Folders& where) {
  std::string content;
  if (slurp(where.named(file), content) != loaded::ok) return error("Error opening parameter file");
  lines in(content);
  std::string_view raw;
  std::string line;
  while (in.next(raw)) {
    records::check_interrupt();
    // linefix edits in place, so it works on a copy, not on the view into content.
    line.assign(raw);
    if (linefix(line) != 0) continue;
    if (status s = command(line, run, console, where)) return s;
  }
  return std::nullopt;
}

status endchecks(const settings& run) {
  // A directory given as blanks only counts as missing too.
  if (length0(run.dir) == 0) return error("No FILE specified");
  if (run.areas.empty()) return error("No AREAs specified");
  if (!run.returns) return error("No RETURNs specified");
  // The return-flow table holds 1940 to 2050 only; no other year can be built.
  if (run.first < firstyear || run.last > lastyear) return error("Invalid TRANSIENT period");
  return std::nullopt;
}

}  // namespace rgen

// arraytool export FILE... --to DIR [--format tif|csv] [--crs CRS] [--ibound FILE]
// arraytool export --format nc FILE|DIR... --to FILE.nc [--split] [--crs CRS] [--ibound FILE]
// arraytool export --ensemble TREE --to FILE.nc [--split] [--crs CRS] [--ibound FILE]
#include "export/export.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "commands.h"
#include "runs/folder.h"
#include "options.h"
#include "pictures/pictures.h"
#include "records/atomic_file.h"
#include "records/printable.h"
#include "runs/ensemble_table.h"
#include "runs/programs.h"
#include "arrays/stats.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {

ExportFormat format_named(const std::string& v) {
  if (v == "tif" || v == "tiff" || v == "geotiff") return ExportFormat::Tif;
  if (v == "nc" || v == "netcdf") return ExportFormat::Nc;
  if (v == "csv") return ExportFormat::Csv;
  throw UsageError{"export: --format takes tif, nc or csv, not " + v};
}

const char* suffix_of(ExportFormat f) {
  switch (f) {
    case ExportFormat::Tif: return ".tif";
    case ExportFormat::Nc: return ".nc";
    case ExportFormat::Csv: return ".csv";
  }
  return "";
}

// Reads the arguments in one pass and checks their combinations only afterwards, so options and
// files may come in any order. Misuse is thrown as UsageError.
ExportOptions parse(const Args& args) {
  ExportOptions o;
  bool format_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      o.inputs.push_back(a);
      continue;
    }
    if (a == "--split") {
      o.split = true;
      continue;
    }
    const auto [flag, value] = take_valued_option(args, i, "export", {"--to", "--format", "--crs", "--ibound", "--ensemble"});
    if (flag == "--to") {
      o.to = value;
    } else if (flag == "--format") {
      o.format = format_named(value);
      // Remembers that the format was asked for, since o.format alone cannot tell a default from a
      // choice.
      format_given = true;
    } else if (flag == "--ensemble") {
      o.ensemble = value;
    } else if (flag == "--crs") {
      o.crs = value;
    } else {
      o.ibound = value;
    }
  }
  // An ensemble finds its own arrays and fixes the format: other inputs, or an explicit format
  // other than nc, are refused rather than ignored.
  if (!o.ensemble.empty()) {
    if (!o.inputs.empty())
      throw UsageError{"export: --ensemble takes the arrays of the ensemble's realizations: name no other files (" +
                       o.inputs[0] + ")"};
    if (format_given && o.format != ExportFormat::Nc)
      throw UsageError{"export: --ensemble writes one NetCDF file: --format nc"};
    o.format = ExportFormat::Nc;
  } else if (o.inputs.empty()) {
    throw UsageError{"export: name at least one array file"};
  }
  if (o.to.empty()) throw UsageError{"export: --to names where the exports go"};
  // An explicit --format wins over the ending: --to out.nc --format csv stays CSV, with out.nc as
  // the folder. This has to come before the two checks below, which go by the final format.
  if (!format_given && o.to.ends_with(".nc")) o.format = ExportFormat::Nc;
  if (o.format == ExportFormat::Nc && is_directory(o.to))
    throw UsageError{"export: --format nc writes one file: --to names it (" + o.to + " is a folder)"};
  if (o.split && o.format != ExportFormat::Nc) throw UsageError{"export: --split is for --format nc"};
  // The command is put together again from its arguments because history_line records it in the
  // NetCDF file.
  o.command = "arraytool export";
  for (const std::string& a : args) o.command += " " + a;
  return o;
}

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

// Only the last part of the path is looked at, so the names of the folders above have no influence
// on the kind.
std::optional<ArrayKind> kind_of_path(const std::string& path) { return kind_of(base_name(path)); }

// Writes a file through a temporary beside it, renamed into place once every
// byte is out: a failed export leaves no half-written file under the name.
// The libraries write by name and seek in what they write, so a device or
// pipe is refused.
template <class Write>
void write_through_temporary(const std::string& path, Write&& write) {
  std::error_code ec;
  // With an error code, status() reports a missing file instead of throwing, and a path that does
  // not exist yet passes the test below. A folder passes too, as the message fits only devices and
  // pipes.
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st))
    throw std::runtime_error(path + ": cannot write: an export is written as a file, not to a device or pipe");
  records::AtomicFile file(path);
  try {
    write(file.temporary_path());
  } catch (const std::exception& e) {
    // Writers such as the one in write_prj put the temporary's path in their messages, so the text
    // goes through named() before it is thrown on. commit() is then not reached.
    throw std::runtime_error(file.named(e.what()));
  }
  file.commit();
}

// What the `->` line of an export adds about the active cells without a value.
std::string no_value_note(long asterisks, long not_finite) {
  // For 1 and 2 the note reads " (1 cell written as asterisks and 2 cells holding NaN or an
  // infinity: no value, flagged)"; for 0 and 0 it is empty, so callers can append it
  // unconditionally.
  if (asterisks == 0 && not_finite == 0) return "";
  auto cells = [](long n) { return std::to_string(n) + (n == 1 ? " cell" : " cells"); };
  std::string s = " (";
  if (asterisks > 0) s += cells(asterisks) + " written as asterisks";
  if (asterisks > 0 && not_finite > 0) s += " and ";
  if (not_finite > 0) s += cells(not_finite) + " holding NaN or an infinity";
  return s + ": no value, flagged)";
}

// The error line of a file that was not exported; its names may hold any byte.
void tell_error(std::ostream& err, const std::string& what) { err << "arraytool: " << records::printable(what) << '\n'; }

// The one-file-per-array formats.
int export_each(const ExportOptions& o, const MapContext& ctx, const CoordinateSystem& crs, std::ostream& out,
                std::ostream& err) {
  std::error_code ec;
  fs::create_directories(o.to, ec);
  // The second test asks for the result itself: whatever create_directories reported, the exports
  // need a folder at this path.
  if (ec || !is_directory(o.to)) {
    tell_error(err, o.to + ": cannot make the folder" + (ec ? ": " + ec.message() : ""));
    return 2;
  }
  int status = 0;
  std::map<std::string, std::string> written;  // output -> input
  for (const std::string& f : o.inputs) {
    try {
      // The suffix is added to the whole name, not put in place of its extension: 2010.agw becomes
      // 2010.agw.tif, so arrays that differ only in extension do not collide.
      const std::string dest = (fs::path(o.to) / (base_name(f) + suffix_of(o.format))).string();
      // Inputs from different folders can share a name: a/2010.agw and b/2010.agw lead to one
      // output. emplace keeps the first entry, and the second input is refused before it can
      // overwrite anything.
      if (auto [at, fresh] = written.emplace(dest, f); !fresh)
        throw std::runtime_error(f + ": not exported: " + dest + " is already the export of " + at->second);
      const grid::ArrayFile a = grid::read_array_file(f);
      const ExportArray e = export_array(a, ctx.active, f, kind_of_path(f));
      write_through_temporary(dest, [&](const std::string& tmp) {
        if (o.format == ExportFormat::Tif)
          write_geotiff(e, tmp, crs);
        else
          write_csv(e, ctx.active, a.decimals, tmp);
      });
      // A CSV has no place for the coordinate system, so it goes into a file beside it. The 4
      // characters cut are ".csv": 2010.agw.csv gets 2010.agw.prj.
      if (o.format == ExportFormat::Csv && !crs.wkt.empty()) write_prj(crs, dest.substr(0, dest.size() - 4) + ".prj");
      out << records::printable(f) << " -> " << records::printable(dest) << no_value_note(e.asterisks, e.not_finite)
          << '\n';
    } catch (const std::exception& e) {
      tell_error(err, e.what());
      // One bad input does not stop the others; the loop goes on and the status remembers the
      // failure.
      status = 2;
    }
  }
  return status;
}

// The arrays of the named files and folders that have a place in time, in
// run order; folders contribute the array files among their other files.
std::vector<PeriodFile> period_files(const std::vector<std::string>& inputs) {
  // A file is treated more strictly when named itself than when found in a folder: there, files
  // without a usable kind are skipped, while here a name without a year ends the export.
  std::vector<FolderFile> all;
  for (const std::string& name : inputs) {
    if (is_directory(name)) {
      std::vector<FolderFile> files = folder_files(name);
      for (FolderFile& f : files)
        if (f.kind && f.kind->known) all.push_back(std::move(f));
      // Arrays of rgen: named by their extension; kept when they read as arrays.
      for (FolderFile& f : files)
        if (f.kind && !f.kind->known && f.kind->year > 0) {
          try {
            // The parsed array is thrown away; the parse only decides whether the file belongs.
            // Only ArrayFileError drops the file quietly, and other exceptions travel up to
            // export_period.
            grid::FileBytes check(f.path);
            (void)grid::parse_array_file(check.view(), f.path);
            all.push_back(std::move(f));
          } catch (const grid::ArrayFileError&) {
          }
        }
      continue;
    }
    FolderFile f;
    f.rel = f.path = name;
    f.kind = kind_of_path(name);
    if (!f.kind || f.kind->year == 0)
      throw std::runtime_error(name + ": the year (and month) of the array is not in its name (as in 2010.05.pmp "
                                      "or 2010.agw): it has no place in a period");
    all.push_back(std::move(f));
  }
  // Sorted once over all inputs together, so that arrays from several folders are merged into one
  // run order.
  sort_run_order(all);
  std::vector<PeriodFile> out;
  // Each entry in all has a kind by now, so the dereference holds. The 0 and the empty text are
  // the realization's index and path pattern, which only ensemble_arrays fills in.
  for (FolderFile& f : all) out.push_back({f.path, *f.kind, 0, ""});
  return out;
}

// The arrays of an ensemble, and what it lacks.
struct EnsembleArrays {
  std::vector<std::string> realizations;  // in the ensemble's order
  // Each file carries the index of its realization in the list above, so the two belong together
  // and the list must keep its order.
  std::vector<PeriodFile> files;
  std::vector<std::string> gaps;  // "realization NAME: no arrays of wellfluxv12 2010 (FAILED), ..."
};

// The arrays of the realizations of an ensemble that runyears ran in TREE:
// its table of years names the realizations in the ensemble's order and
// tells which of their years ended well; the arrays of those years are in
// TREE/realizations/NAME/work-PROGRAM/. A year that failed or did not run has
// no arrays (runyears removes a failed year's outputs, and those of a year
// that did not run may be stale).
EnsembleArrays ensemble_arrays(const std::string& tree) {
  const runs::EnsembleTable table = runs::read_ensemble_table(tree);
  EnsembleArrays e;
  e.realizations = table.realizations;
  std::map<std::string, std::string> gaps;  // realization -> its years without arrays
  std::map<std::string, std::size_t> index;
  // Turns names into positions from 0, which is what each PeriodFile stores.
  for (std::size_t i = 0; i < e.realizations.size(); ++i) index[e.realizations[i]] = i;
  std::error_code ec;
  for (const runs::EnsembleYear& y : table.rows) {
    const std::string &name = y.realization, &program = y.program, &year = y.year;
    if (y.status != "ok") {
      std::string& g = gaps[name];
      // Adds to one text per realization: two failed years give "wellfluxv12 2010 (FAILED),
      // wellfluxv12 2011 (FAILED)".
      g += (g.empty() ? "" : ", ") + program + " " + year + " (" + y.status + ")";
      continue;
    }
    const runyears::Program p = *runyears::program_named(program);
    const fs::path work = fs::path(tree) / "realizations" / name / runyears::workdir(p);
    for (const std::string& out : runyears::outputs(p.kind, year)) {
      const std::optional<ArrayKind> kind = kind_of_path(out);
      // A program's outputs may include files that are not arrays of a known kind with a year;
      // these have no variable or time to go to.
      if (!kind || !kind->known || kind->year == 0) continue;
      const std::string path = (work / out).string();
      // A year marked ok must have its arrays. A missing one means that table and folders
      // disagree, so the export stops instead of passing it off as a gap.
      if (!fs::is_regular_file(path, ec))
        throw std::runtime_error(path + ": no such file, though " + table.path + " has " + program + " " + year +
                                 " of realization " + name + " as ok: run the ensemble again");
      // The star stands in for the realization's name, so the same output has the same pattern in
      // every realization.
      e.files.push_back({path, *kind, index[name], "realizations/*/" + runyears::workdir(p) + "/" + parent_of(out)});
    }
  }
  // Goes through the ensemble's list rather than the map, whose order is alphabetical, and gives
  // no line to a realization without gaps.
  for (const std::string& name : e.realizations)
    if (gaps.count(name))
      e.gaps.push_back("realization " + name + ": no arrays of " + gaps[name] +
                       ": fill values where the other realizations have arrays (flag -1; the variables' "
                       "missing_arrays attribute names them)");
  return e;
}

}  // namespace

// Gives each cell one state and replaces whatever is not a plain value by nodata. Inactive is
// tested first, so asterisks or NaN in an inactive cell are not counted and do not show up in the
// notes. An empty active list makes every cell active.
ExportArray export_array(const grid::ArrayFile& a, const std::vector<bool>& active, const std::string& path,
                         const std::optional<ArrayKind>& kind) {
  ExportArray e;
  e.eight_byte = a.layout == grid::ArrayFileLayout::ListRows || a.layout == grid::ArrayFileLayout::BinaryRecord;
  e.source = path;
  e.title = kind ? kind->title() : base_name(path);
  e.what = kind ? kind->what : "";
  e.unit = kind ? kind->unit : "";
  e.value.resize(a.value.size());
  e.state.resize(a.value.size());
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    CellState& state = e.state[k];
    if (!active.empty() && !active[k])
      state = CellState::Inactive;
    else if (a.mark[k] == grid::CellMark::Asterisks)
      state = CellState::Asterisks, ++e.asterisks;
    else if (a.mark[k] == grid::CellMark::NotFinite)
      state = CellState::NotFinite, ++e.not_finite;
    else
      state = CellState::Value;
    // A real value equal to nodata would be taken for a missing one, as write_csv leaves such a
    // field blank, so the array is refused. An inactive cell may hold it, since its value is
    // dropped anyway.
    if (state == CellState::Value && a.value[k] == nodata)
      throw std::runtime_error(path + ": node " + std::to_string(k + 1) + " holds " + show_number(nodata, -1) +
                               ", the value that marks cells without a value in an export");
    e.value[k] = state == CellState::Value ? a.value[k] : nodata;
  }
  return e;
}

namespace {

// The name of the value column: the value and its unit ("value_acre_feet").
std::string value_column(const std::string& unit) {
  std::string name = "value";
  if (!unit.empty()) name += "_" + unit;
  // Only hyphens and blanks are replaced: "acre-feet" gives value_acre_feet, and an empty unit
  // plain "value".
  for (char& c : name)
    if (c == '-' || c == ' ') c = '_';
  return name;
}

const char* flag_word(CellState s) {
  switch (s) {
    case CellState::Value: return "";
    case CellState::Asterisks: return "asterisks";
    case CellState::NotFinite: return "not_finite";
    case CellState::Inactive: return "inactive";
  }
  return "";
}

}  // namespace

// Writes one line per active cell, row by row, with the node's index k = node - 1 linking it to
// value, state and active. These must all come from the same grid. Binary mode keeps line ends as
// a bare newline on any platform.
void write_csv(const ExportArray& a, const std::vector<bool>& active, int decimals, const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error(path + ": cannot create the file");
  f << "node,row,column,x_ft,y_ft," << value_column(a.unit) << ",flag\n";
  for (int iloc = 1; iloc <= grid::nrow; ++iloc) {
    const std::string y = show_number(grid::centre_y(iloc), 0);
    for (int jloc = 1; jloc <= grid::ncol; ++jloc) {
      const int node = grid::node(jloc, iloc);
      const std::size_t k = std::size_t(node - 1);
      if (!active.empty() && !active[k]) continue;
      const double v = a.value[k];
      // A cell without a value keeps its line but has an empty value field, and the flag says why:
      // the line ends in ",,asterisks".
      f << node << ',' << iloc << ',' << jloc << ',' << show_number(grid::centre_x(jloc), 0) << ',' << y << ','
        << (v == nodata ? std::string() : show_number(v, decimals, true)) << ',' << flag_word(a.state[k]) << '\n';
    }
  }
  // Buffered bytes may fail only on flush or close, so the stream is tested after both; otherwise
  // a full disk could pass as success.
  f.flush();
  f.close();
  if (!f) throw std::runtime_error(path + ": cannot write the file");
}

// Prefers the ESRI form of the system and falls back on the plain WKT. The stream is closed inside
// the writer, before the temporary is renamed.
void write_prj(const CoordinateSystem& crs, const std::string& path) {
  write_through_temporary(path, [&](const std::string& tmp) {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error(tmp + ": cannot create the file");
    f << (crs.esri_wkt.empty() ? crs.wkt : crs.esri_wkt) << '\n';
    f.flush();
    f.close();
    if (!f) throw std::runtime_error(tmp + ": cannot write the file");
  });
}

namespace {

// "2026-12-15T01:02:03Z: arraytool export ...", the NetCDF history line.
std::string history_line(const std::string& command) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The time takes 20 characters and a closing null, so 32 is enough.
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(when) + ": " + command;
}

// The files that --split writes for --to NAME.nc: NAME-monthly.nc, NAME-annual.nc.
std::string split_name(const std::string& to, const char* part) {
  // Both out.nc and out give out-monthly.nc for the part "monthly".
  const std::string stem = to.ends_with(".nc") ? to.substr(0, to.size() - 3) : to;
  return stem + "-" + part + ".nc";
}

// Writes one period file and tells what it holds.
void write_period_file(const std::vector<PeriodFile>& files, const PeriodContext& context, const std::string& to,
                       std::ostream& out) {
  // Filled inside the writer and read after it. If writing or renaming throws, nothing is printed,
  // so the line tells only of a file that is in place.
  PeriodSummary s;
  write_through_temporary(to, [&](const std::string& tmp) { s = write_period(files, context, tmp); });
  if (const std::size_t n = context.realizations.size(); n > 0)
    out << n << (n == 1 ? " realization, " : " realizations, ");
  out << s.arrays << " arrays, " << s.variables << (s.variables == 1 ? " variable" : " variables") << ", " << s.months
      << (s.months == 1 ? " month" : " months") << ", " << s.years << (s.years == 1 ? " year" : " years") << " -> "
      << records::printable(to) << no_value_note(s.asterisks, s.not_finite);
  if (s.missing > 0)
    out << " (" << s.missing << (s.missing == 1 ? " array" : " arrays")
        << " missing in a realization: fill values, flagged -1)";
  out << '\n';
}

// Collects the arrays, from the inputs or from an ensemble, and writes one file or two. The
// context is taken by value because the ensemble's realizations are added to it here.
int export_period(const ExportOptions& o, PeriodContext context, std::ostream& out, std::ostream& err) {
  try {
    std::vector<PeriodFile> files;
    if (o.ensemble.empty()) {
      files = period_files(o.inputs);
    } else {
      EnsembleArrays e = ensemble_arrays(o.ensemble);
      // Gaps are told but leave the status alone: an ensemble with failed years still exports what
      // it has and returns 0.
      for (const std::string& gap : e.gaps) tell_error(err, gap);
      files = std::move(e.files);
      context.realizations = std::move(e.realizations);
    }
    // Also reached when no year of an ensemble ended well.
    if (files.empty())
      throw std::runtime_error("no array files with a year in their name in " +
                               (o.ensemble.empty() ? o.inputs[0] : o.ensemble));
    if (!o.split) {
      write_period_file(files, context, o.to, out);
      return 0;
    }
    std::vector<PeriodFile> monthly, annual;
    // Month 0 marks an annual array: 2010.05.pmp goes to the monthly file, 2010.agw to the annual
    // one. A part without arrays gets no file. If the annual file fails, a monthly one already
    // written stays.
    for (const PeriodFile& f : files) (f.kind.month > 0 ? monthly : annual).push_back(f);
    if (!monthly.empty()) write_period_file(monthly, context, split_name(o.to, "monthly"), out);
    if (!annual.empty()) write_period_file(annual, context, split_name(o.to, "annual"), out);
  } catch (const std::exception& e) {
    tell_error(err, e.what());
    return 2;
  }
  return 0;
}

}  // namespace

// Settles the boundary and the coordinate system before any array is read, then hands over to the
// writer of the format. A UsageError from parse is not caught here and goes to the caller;
// failures in loading return 2.
int export_command(const Args& args, std::ostream& out, std::ostream& err) {
  const ExportOptions o = parse(args);
  MapOptions mo;
  mo.ibound = o.ibound;
  // A model tree named as a whole has its boundary file in it.
  std::error_code ec;
  // Looked for only when --ibound is absent and the default file does not exist. The first input
  // with static/02.ibound under it decides, for all the inputs.
  if (mo.ibound.empty() && !fs::is_regular_file(default_boundary, ec))
    for (const std::string& name : o.ensemble.empty() ? o.inputs : std::vector<std::string>{o.ensemble})
      if (const fs::path b = fs::path(name) / "static" / "02.ibound"; fs::is_regular_file(b, ec)) {
        mo.ibound = b.string();
        break;
      }
  MapContext ctx;
  CoordinateSystem crs;
  std::string crs_note;
  try {
    ctx = load_map_context(mo);
    if (!o.crs.empty()) crs = coordinate_system(o.crs, &crs_note);
  } catch (const std::exception& e) {
    tell_error(err, e.what());
    return 2;
  }
  // This and the two notes below go to err but do not change the status.
  if (ctx.boundary.empty())
    err << "arraytool: no boundary file (--ibound, or " << default_boundary
        << "): every cell is exported as active\n";
  if (o.crs.empty())
    err << "arraytool: no coordinate system given (--crs): the exports carry x and y in feet of the grid's "
           "plane coordinates and name no system\n";
  if (!crs_note.empty()) tell_error(err, crs_note);
  if (o.format != ExportFormat::Nc) return export_each(o, ctx, crs, out, err);
  // The last member, the realizations, starts empty; export_period fills it for an ensemble.
  return export_period(o, PeriodContext{ctx.active, ctx.boundary, crs, history_line(o.command), {}}, out, err);
}

}  // namespace arraytool

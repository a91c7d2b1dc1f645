// arraytool export FILE... --to DIR [--format tif|csv] [--crs CRS] [--ibound FILE]
// arraytool export --format nc FILE|DIR... --to FILE.nc [--crs CRS] [--ibound FILE]
#include "export/export.h"

#include <cstdio>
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

ExportOptions parse(const Args& args) {
  ExportOptions o;
  bool format_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      o.inputs.push_back(a);
      continue;
    }
    const auto [flag, value] = take_valued_option(args, i, "export", {"--to", "--format", "--crs", "--ibound"});
    if (flag == "--to") {
      o.to = value;
    } else if (flag == "--format") {
      o.format = format_named(value);
      format_given = true;
    } else if (flag == "--crs") {
      o.crs = value;
    } else {
      o.ibound = value;
    }
  }
  if (o.inputs.empty()) throw UsageError{"export: name at least one array file"};
  if (o.to.empty()) throw UsageError{"export: --to names where the exports go"};
  if (!format_given && o.to.ends_with(".nc")) o.format = ExportFormat::Nc;
  if (o.format == ExportFormat::Nc && is_directory(o.to))
    throw UsageError{"export: --format nc writes one file: --to names it (" + o.to + " is a folder)"};
  return o;
}

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::optional<ArrayKind> kind_of_path(const std::string& path) { return kind_of(base_name(path)); }

// Writes a file through a temporary beside it, renamed into place once every
// byte is out: a failed export leaves no half-written file under the name.
// The libraries write by name and seek in what they write, so a device or
// pipe is refused.
template <class Write>
void write_through_temporary(const std::string& path, Write&& write) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st))
    throw std::runtime_error(path + ": cannot write: an export is written as a file, not to a device or pipe");
  records::AtomicFile file(path);
  write(file.temporary_path());
  file.commit();
}

// The one-file-per-array formats.
int export_each(const ExportOptions& o, const MapContext& ctx, const CoordinateSystem& crs, std::ostream& out,
                std::ostream& err) {
  std::error_code ec;
  fs::create_directories(o.to, ec);
  if (ec || !is_directory(o.to)) {
    err << "arraytool: " << o.to << ": cannot make the folder" << (ec ? ": " + ec.message() : "") << '\n';
    return 2;
  }
  int status = 0;
  std::map<std::string, std::string> written;  // output -> input
  for (const std::string& f : o.inputs) {
    try {
      const std::string dest = (fs::path(o.to) / (base_name(f) + suffix_of(o.format))).string();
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
      out << f << " -> " << dest << '\n';
    } catch (const std::exception& e) {
      err << "arraytool: " << e.what() << '\n';
      status = 2;
    }
  }
  return status;
}

// The arrays of the named files and folders that have a place in time, in
// run order; folders contribute the array files among their other files.
std::vector<PeriodFile> period_files(const std::vector<std::string>& inputs) {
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
  sort_run_order(all);
  std::vector<PeriodFile> out;
  for (FolderFile& f : all) out.push_back({f.path, *f.kind});
  return out;
}

}  // namespace

ExportArray export_array(const grid::ArrayFile& a, const std::vector<bool>& active, const std::string& path,
                         const std::optional<ArrayKind>& kind) {
  ExportArray e;
  e.eight_byte = a.layout == grid::ArrayFileLayout::ListRows || a.layout == grid::ArrayFileLayout::BinaryRecord;
  e.source = path;
  e.title = kind ? kind->title() : base_name(path);
  e.what = kind ? kind->what : "";
  e.unit = kind ? kind->unit : "";
  e.value.resize(a.value.size());
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    const bool none = (!active.empty() && !active[k]) || a.mark[k] == grid::CellMark::Asterisks ||
                      a.mark[k] == grid::CellMark::NotFinite;
    if (!none && a.value[k] == nodata)
      throw std::runtime_error(path + ": node " + std::to_string(k + 1) + " holds " + show_number(nodata, -1) +
                               ", the value that marks cells without a value in an export");
    e.value[k] = none ? nodata : a.value[k];
  }
  return e;
}

void write_csv(const ExportArray& a, const std::vector<bool>& active, int decimals, const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error(path + ": cannot create the file");
  f << "node,row,column,x,y,value\n";
  for (int iloc = 1; iloc <= grid::nrow; ++iloc) {
    const std::string y = show_number(grid::centre_y(iloc), 0);
    for (int jloc = 1; jloc <= grid::ncol; ++jloc) {
      const int node = grid::node(jloc, iloc);
      const std::size_t k = std::size_t(node - 1);
      if (!active.empty() && !active[k]) continue;
      const double v = a.value[k];
      f << node << ',' << iloc << ',' << jloc << ',' << show_number(grid::centre_x(jloc), 0) << ',' << y << ','
        << (v == nodata ? std::string() : show_number(v, decimals, true)) << '\n';
    }
  }
  f.flush();
  f.close();
  if (!f) throw std::runtime_error(path + ": cannot write the file");
}

int export_command(const Args& args, std::ostream& out, std::ostream& err) {
  const ExportOptions o = parse(args);
  MapOptions mo;
  mo.ibound = o.ibound;
  // A model tree named as a whole has its boundary file in it.
  std::error_code ec;
  if (mo.ibound.empty() && !fs::is_regular_file(default_boundary, ec))
    for (const std::string& name : o.inputs)
      if (const fs::path b = fs::path(name) / "static" / "02.ibound"; fs::is_regular_file(b, ec)) {
        mo.ibound = b.string();
        break;
      }
  MapContext ctx;
  CoordinateSystem crs;
  try {
    ctx = load_map_context(mo);
    if (!o.crs.empty()) crs = coordinate_system(o.crs);
  } catch (const std::exception& e) {
    err << "arraytool: " << e.what() << '\n';
    return 2;
  }
  if (ctx.boundary.empty())
    err << "arraytool: no boundary file (--ibound, or " << default_boundary
        << "): every cell is exported as active\n";
  if (o.crs.empty())
    err << "arraytool: no coordinate system given (--crs): the exports carry x and y in feet of the grid's "
           "plane coordinates and name no system\n";
  if (o.format != ExportFormat::Nc) return export_each(o, ctx, crs, out, err);
  try {
    const std::vector<PeriodFile> files = period_files(o.inputs);
    if (files.empty()) throw std::runtime_error("no array files with a year in their name in " + o.inputs[0]);
    PeriodSummary s;
    write_through_temporary(o.to, [&](const std::string& tmp) {
      s = write_period(files, ctx.active, ctx.boundary, tmp, crs);
    });
    out << s.arrays << " arrays, " << s.variables << (s.variables == 1 ? " variable" : " variables") << ", "
        << s.months << (s.months == 1 ? " month" : " months") << ", " << s.years
        << (s.years == 1 ? " year" : " years") << " -> " << o.to << '\n';
  } catch (const std::exception& e) {
    err << "arraytool: " << e.what() << '\n';
    return 2;
  }
  return 0;
}

}  // namespace arraytool

// arraytool picture FILE... [--out DIR] [--ibound FILE] [--counties FILE] [--cell N]
#include <filesystem>
#include <map>
#include <optional>

#include "commands.h"
#include "pictures/draw.h"
#include "grid/arrayfile.h"
#include "runs/kinds.h"
#include "pictures/pictures.h"
#include "records/printable.h"

namespace arraytool {

namespace {

namespace fs = std::filesystem;

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);
}

}  // namespace

int picture(const PictureOptions& po, std::ostream& out, std::ostream& err) {
  const MapOptions& o = po.map;
  MapContext ctx;
  try {
    ctx = load_map_context(o);
  } catch (const std::exception& e) {
    err << "arraytool: " << records::printable(e.what()) << '\n';
    return 2;
  }
  int status = 0;
  // A picture is named after its file: of two different files of one name
  // (from two folders) the later is refused, not drawn over the earlier.
  std::map<std::string, std::string> drawn;  // picture name -> the file drawn as it
  for (const std::string& f : po.files) {
    const std::string name = fs::path(f).filename().string();
    if (const auto at = drawn.find(name); at != drawn.end() && !same_file(at->second, f)) {
      err << "arraytool: " << records::printable(f) << ": not drawn: its picture "
          << records::printable((fs::path(o.out_dir) / (name + ".png")).string()) << " is that of "
          << records::printable(at->second) << "; draw files of one name into different folders (--out DIR)\n";
      status = 2;
      continue;
    }
    try {
      const std::optional<ArrayKind> kind = kind_of(name);
      const grid::ArrayFile a = grid::read_array_file(f, kind && kind->plot);
      const std::string png = value_picture(a, f, ctx, o);
      drawn.emplace(name, f);
      out << records::printable(f) << " -> " << records::printable(png) << '\n';
    } catch (const std::runtime_error& e) {  // the file cannot be read, or the picture written
      err << "arraytool: " << records::printable(e.what()) << '\n';
      status = 2;
    } catch (const std::bad_alloc&) {
      err << "arraytool: " << records::printable(f) << ": not enough memory to draw it\n";
      status = 2;
    }
  }
  return status;
}

int picture_command(const Args& args, std::ostream& out, std::ostream& err) {
  PictureOptions o;
  bool out_given = false;
  o.files = take_map_options(args, o.map, "--out", "picture", out_given);
  if (o.files.empty()) throw UsageError{"picture: name at least one array file"};
  return picture(o, out, err);
}

}  // namespace arraytool

// arraytool picture FILE... [--out DIR] [--ibound FILE] [--counties FILE] [--cell N]
#include <filesystem>
#include <optional>

#include "commands.h"
#include "pictures/draw.h"
#include "grid/arrayfile.h"
#include "runs/kinds.h"
#include "pictures/pictures.h"
#include "records/printable.h"

namespace arraytool {

int picture_command(const Args& args, std::ostream& out, std::ostream& err) {
  MapOptions o;
  bool out_given = false;
  const std::vector<std::string> files = take_map_options(args, o, "--out", "picture", out_given);
  if (files.empty()) throw UsageError{"picture: name at least one array file"};
  MapContext ctx;
  try {
    ctx = load_map_context(o);
  } catch (const std::exception& e) {
    err << "arraytool: " << records::printable(e.what()) << '\n';
    return 2;
  }
  int status = 0;
  for (const std::string& f : files) {
    try {
      const std::optional<ArrayKind> kind = kind_of(std::filesystem::path(f).filename().string());
      const grid::ArrayFile a = grid::read_array_file(f, kind && kind->plot);
      const std::string png = value_picture(a, f, ctx, o);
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

}  // namespace arraytool

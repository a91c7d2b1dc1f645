// arraytool picture FILE... [--out DIR] [--ibound FILE] [--counties FILE] [--cell N]
#include "commands.h"
#include "draw.h"
#include "grid/arrayfile.h"
#include "pictures.h"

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
    err << "arraytool: " << e.what() << '\n';
    return 2;
  }
  int status = 0;
  for (const std::string& f : files) {
    try {
      const grid::ArrayFile a = grid::read_array_file(f);
      out << f << " -> " << value_picture(a, f, ctx, o) << '\n';
    } catch (const grid::ArrayFileError& e) {
      err << "arraytool: " << e.what() << '\n';
      status = 2;
    } catch (const DrawError& e) {
      err << "arraytool: " << e.what() << '\n';
      status = 2;
    }
  }
  return status;
}

}  // namespace arraytool

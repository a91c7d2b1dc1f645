/*
 * Loads a boundary or county grid in two stages: a size-bounded read of the bytes, then a
 * record-by-record parse of the text. The path version hands its content to the parsing one, so
 * both report a damaged record in the same way, and the tool-file and record errors caught here
 * leave as std::runtime_error.
 */
#include "pictures/grid_files.h"

#include <stdexcept>
#include <utility>

#include "records/convention.h"
#include "records/files.h"
#include "records/printable.h"
#include "records/stop.h"
#include "records/tool_files.h"

namespace arraytool {

std::uint64_t most_grid_file_bytes() {
  return 2 * std::uint64_t(grid::nrow + 1) * (2 * std::uint64_t(grid::ncol) + 2);
}

void parse_grid_file(grid::IntArray& cells, std::string content, const std::string& name, GridFile which) {
  try {
    records::InputFile f(records::InputFile::Text{}, name, std::move(content));
    // Without this the header would be taken for row 1 and each row would land one too low.
    if (which == GridFile::county) f.skip_record();  // the header
    for (int iloc = 1; iloc <= grid::nrow; ++iloc) f.read_i2(cells.row(iloc));
  } catch (const records::RunStop& e) {
    throw std::runtime_error(records::printable(e.what()));
  }
}

void read_grid_file(grid::IntArray& cells, const std::string& path, GridFile which) {
  const char* what = which == GridFile::boundary ? "boundary file" : "county file";
  std::string content;
  try {
    content = records::read_bounded(path, most_grid_file_bytes());
  } catch (const records::ToolFileError& e) {
    std::string m = e.what();
    // The size refusal is told apart by the wording of its cause, so this test depends on the text
    // read_bounded gives; a nonzero error keeps its message as it is.
    if (e.error == 0 && e.cause.starts_with("holds more"))
      m += std::string(": not a ") + what + " (" + std::to_string(grid::nrow) + " rows of " +
           std::to_string(grid::ncol) + " two-character fields take " +
           std::to_string(std::uint64_t(grid::nrow) * (2 * grid::ncol + 1)) + " bytes)";
    else if (e.error == 0)
      m += std::string(": not read as the ") + what;
    throw std::runtime_error(m);
  }
  parse_grid_file(cells, std::move(content), path, which);
}

}  // namespace arraytool

// Reading back any array file the suite writes, whatever its layout: the
// layout is recognised from the file itself and the result is one value per
// cell of the grid, in node order, with the cells whose field holds asterisks
// (a value too large for its field) or a value that is not a number or is
// infinite marked. Reading is bounded: a file larger than its layout can be is
// refused before it is read.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid.h"

namespace grid {

enum class ArrayFileLayout {
  ValuePerLine,  // 53790 lines of one fixed field (6 or 7 characters, one decimal)
  RowPerLine,    // 165 lines of 326 six-character fields (1956 characters)
  ListRows,      // 165 rows of 326 list-style values, each row starting on a new line
  BinaryRecord,  // one record of 53790 little-endian doubles between 8-byte length marks
  PlotFile,      // one line per listed cell: x, y, value, iloc, jloc, node
};

// A few words naming the layout, as a message or a table shows it.
const char* layout_name(ArrayFileLayout layout);

enum class CellMark : std::uint8_t {
  Value,      // the cell holds the value read
  Asterisks,  // the field was written as asterisks: no value (0 is kept)
  Unlisted,   // a plot file names no such cell (0 is kept)
  NotFinite,  // the field holds NaN or an infinity, as the programs spell them (kept in value)
};

struct ArrayFile {
  ArrayFileLayout layout = ArrayFileLayout::ValuePerLine;
  int field_width = 0;  // the fixed-field layouts: 6 or 7; 0 for the others
  int decimals = -1;    // 1 for the fixed-field layouts; -1 where values carry their own digits
  std::vector<double> value;    // by node - 1
  std::vector<CellMark> mark;   // by node - 1
  int asterisks = 0;            // cells marked Asterisks
  int not_finite = 0;           // cells marked NotFinite

  double at(int jloc, int iloc) const { return value[std::size_t(node(jloc, iloc) - 1)]; }
  CellMark mark_at(int jloc, int iloc) const { return mark[std::size_t(node(jloc, iloc) - 1)]; }
};

// A file that cannot be read, or whose content is none of the layouts; the
// message names the file and what was expected or what is wrong where.
struct ArrayFileError : std::runtime_error {
  explicit ArrayFileError(const std::string& message) : std::runtime_error(message) {}
};

// Recognises the layout of the content and reads it; `name` names the file in
// messages. A file that holds no value is refused, except where its name is a
// plot file's (`plot_file_name`): a run with no cell to list writes it empty.
ArrayFile parse_array_file(std::string_view content, const std::string& name, bool plot_file_name = false);
// The same for a file on disk, refused before it is read when it is larger
// than any array file.
ArrayFile read_array_file(const std::string& path, bool plot_file_name = false);

// The largest array file of any layout, in bytes: a plot file that lists
// every cell.
std::size_t most_array_file_bytes();

// The whole content of a file, read into memory in bounded pieces;
// ArrayFileError when it cannot be read or is larger than `most` bytes (it is
// then not read at all when its size is known beforehand).
class FileBytes {
 public:
  explicit FileBytes(const std::string& path, std::size_t most = most_array_file_bytes());
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  std::string_view view() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string read_;
};

// The sentence listing the layouts an array file may have.
std::string expected_array_layouts();

}  // namespace grid

// Reading back any array file the suite writes, whatever its layout: the
// layout is recognised from the file itself and the result is one value per
// cell of the grid, in node order, with the cells whose field holds asterisks
// (a value too large for its field) marked.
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
};

struct ArrayFile {
  ArrayFileLayout layout = ArrayFileLayout::ValuePerLine;
  int field_width = 0;  // the fixed-field layouts: 6 or 7; 0 for the others
  int decimals = -1;    // 1 for the fixed-field layouts; -1 where values carry their own digits
  std::vector<double> value;    // by node - 1
  std::vector<CellMark> mark;   // by node - 1
  int asterisks = 0;            // cells marked Asterisks

  double at(int jloc, int iloc) const { return value[std::size_t(node(jloc, iloc) - 1)]; }
  CellMark mark_at(int jloc, int iloc) const { return mark[std::size_t(node(jloc, iloc) - 1)]; }
};

// A file that cannot be read, or whose content is none of the layouts; the
// message names the file and what was expected or what is wrong where.
struct ArrayFileError : std::runtime_error {
  explicit ArrayFileError(const std::string& message) : std::runtime_error(message) {}
};

// Recognises the layout of the content and reads it; `name` names the file in
// messages.
ArrayFile parse_array_file(std::string_view content, const std::string& name);
// The same for a file on disk.
ArrayFile read_array_file(const std::string& path);

// The whole content of a file, mapped into memory read-only (read into memory
// where it cannot be mapped); ArrayFileError when it cannot be read.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  std::string_view view() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  void* map_ = nullptr;
  std::string read_;  // the content, when it was read instead of mapped
};

// The sentence listing the layouts an array file may have.
std::string expected_array_layouts();

}  // namespace grid

// The boundary and county files that maps are drawn over, read as the
// programs read them but bounded: only a regular file is opened (a named pipe
// or a device in its place is refused by name, and never waited on), a file
// larger than such a file can be is refused from its size, unread, and the
// rest is read in pieces.
#pragma once
#include <cstdint>
#include <string>

#include "grid/grid.h"

namespace arraytool {

// What a boundary or county file is in a message: "boundary file".
enum class GridFile { boundary, county };

// The most bytes either may hold: twice what 166 lines of 326 two-character
// fields take with a carriage return and a line feed each (217128), so that a
// file a little off is still read and told by its line.
std::uint64_t most_grid_file_bytes();

// Reads the boundary file (165 records "(326i2)", row 1 first) or the county
// file (a header record, then the same) at `path` into `cells`.
// std::runtime_error naming the file, and the line where it is damaged.
void read_grid_file(grid::IntArray& cells, const std::string& path, GridFile which);

// The same for content already read, named `name` in messages.
void parse_grid_file(grid::IntArray& cells, std::string content, const std::string& name, GridFile which);

}  // namespace arraytool

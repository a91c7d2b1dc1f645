// Arbitrary bytes read as a boundary file and as a county file, as arraytool
// reads them for its maps: either every row read, each field a value of two
// characters, or the reader's own error naming the file, with nothing
// unprintable in it; never a crash.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pictures/grid_files.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const arraytool::GridFile which : {arraytool::GridFile::boundary, arraytool::GridFile::county}) {
    grid::IntArray cells;
    try {
      arraytool::parse_grid_file(cells, bytes, "fuzz", which);
      for (int i = 1; i <= grid::nrow; ++i)
        for (int j = 1; j <= grid::ncol; ++j) check(cells(j, i) >= -9 && cells(j, i) <= 99);
    } catch (const std::runtime_error& e) {
      check(std::string_view(e.what()).starts_with("fuzz"));
      for (char c : std::string_view(e.what())) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
  }
  return 0;
}

// Arbitrary bytes read as an array file: either a whole grid of values with
// its marks, or the reader's own error; never a crash or a partial result.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "grid/arrayfile.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const grid::ArrayFile a = grid::parse_array_file(bytes, "fuzz");
    check(a.value.size() == std::size_t(grid::nnode) && a.mark.size() == a.value.size());
    check(std::count(a.mark.begin(), a.mark.end(), grid::CellMark::Asterisks) == a.asterisks);
    for (std::size_t k = 0; k < a.value.size(); ++k)
      if (a.mark[k] != grid::CellMark::Value) check(a.value[k] == 0.0);
  } catch (const grid::ArrayFileError& e) {
    check(std::string_view(e.what()).starts_with("fuzz"));
  }
  return 0;
}

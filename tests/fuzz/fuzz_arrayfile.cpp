// Arbitrary bytes read as an array file: either a whole grid of values with
// its marks, or the reader's own error; never a crash or a partial result.
// What is read is then totalled as arraytool totals does: only the finite
// values enter the figures, and the special cells are counted.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "grid/arrayfile.h"
#include "arrays/stats.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool plot_name : {false, true}) {
    try {
      const grid::ArrayFile a = grid::parse_array_file(bytes, "fuzz", plot_name);
      check(a.value.size() == std::size_t(grid::nnode) && a.mark.size() == a.value.size());
      check(std::count(a.mark.begin(), a.mark.end(), grid::CellMark::Asterisks) == a.asterisks);
      check(std::count(a.mark.begin(), a.mark.end(), grid::CellMark::NotFinite) == a.not_finite);
      for (std::size_t k = 0; k < a.value.size(); ++k) {
        if (a.mark[k] == grid::CellMark::NotFinite)
          check(!std::isfinite(a.value[k]));
        else if (a.mark[k] != grid::CellMark::Value)
          check(a.value[k] == 0.0);
        else
          check(std::isfinite(a.value[k]));
      }
      const arraytool::ArrayStats s = arraytool::stats_of(a);
      check(!std::isnan(s.sum));  // a sum beyond the largest double is an infinity, shown as overflow
      check(s.asterisks == a.asterisks && s.not_finite == a.not_finite);
      check(!s.any_value || (std::isfinite(s.smallest) && std::isfinite(s.largest) && s.smallest <= s.largest));
      check(!s.any_value || s.largest_at.some());
      check(s.nonzero <= grid::nnode);
    } catch (const grid::ArrayFileError& e) {
      check(std::string_view(e.what()).starts_with("fuzz"));
      for (char c : std::string_view(e.what())) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
  }
  return 0;
}

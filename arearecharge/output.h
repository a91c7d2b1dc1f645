// Writing one recharge or area array: its file name and its two layouts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "records/folders.h"

namespace rgen {

// The print conversion "%.9G" of a positive magnitude. Returns its length;
// out must have room for 28 characters.
std::size_t g9(double m, char* out);

// The text of one value: a blank, a minus sign or a blank, the magnitude as
// "%.9G" writes it, made to hold a point ("0." for zero). Returns its length;
// out must have room for 32 characters.
std::size_t valuetext(double v, char* out);

// The file name of an array: directory "/steady." extension for year 0 or
// below; directory "/" yyyy "." extension for an area array (month 0 or
// below); directory "/" yyyy.mm "." extension for a recharge array.
std::string arrayname(std::string_view dir, int year, int month, std::string_view ext);

// Each row of 326 values from the north, spread over lines of under 80
// columns. Returns the number of characters; out must hold textcapacity.
inline constexpr std::size_t textcapacity = 53790 * 32;
std::size_t textlayout(const double* grid, char* out);
// One unformatted record: the length 430320, the 53790 doubles, the length
// again, all little-endian. Returns the number of bytes (430336); out must
// hold as many.
inline constexpr std::size_t binsize = 53790 * 8 + 16;
std::size_t binlayout(const double* grid, char* out);

// Writes grids, keeping one buffer for all of them.
class arraywriter {
 public:
  // Arrays written into their folder on disk, or, given a folder in memory,
  // kept there under their file names.
  explicit arraywriter(records::MemoryFolder* memory = nullptr);
  ~arraywriter();
  // Writes the grid unless all its cells are zero; the month is 1 to 12 for a
  // recharge array and -1 for an area array.
  status storemonth(const double* grid, int year, int month, std::string_view dir, std::string_view ext,
                    bool bin);
  // Waits until every array handed over is written; a failed write is
  // reported here if no later array reported it.
  status finish();

 private:
  std::unique_ptr<char[]> buf_;  // never cleared: only the pages written are brought in
  struct helper;
  std::unique_ptr<helper> helper_;
  bool alone_ = false;  // no helper thread could be had
  records::MemoryFolder* memory_ = nullptr;
};

}  // namespace rgen

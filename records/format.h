// Formatted writing under a format text such as "(i6,2(1x,a11),2f10.2)". A format
// is parsed once into descriptors; writing matches items with the data
// descriptors (I, F, A, Aw), X and T only move the position, and when the items
// outlast the format the line is ended and the format starts again from its last
// outer parenthesized group (or from its beginning when it has none).
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/convention.h"
#include "records/values.h"

namespace records {

class Format {
 public:
  // Throws std::invalid_argument for a format text that cannot be parsed (a
  // fault of the program, not of its data).
  explicit Format(std::string_view text);

  // Appends the lines that the items give, each ended by '\n'.
  void write(std::string& out, std::span<const Val> items, const Convention& conv) const;
  // The same for a run of reals (one grid row, for example).
  void write_reals(std::string& out, std::span<const float> items, const Convention& conv) const;

  struct Desc {
    enum Kind { I, F, A, X, T, Group } kind;
    int w = 0;        // width (A without width: w = 0), X count, T column
    int d = 0;        // decimals of F
    int repeat = 1;   // repeat count of a group
    std::vector<Desc> inner;  // for a group
  };

 private:
  std::vector<Desc> top_;
  int reversion_ = 0;  // index in top_ where the format starts again
  bool uniform_f_ = false;  // nothing but one F descriptor, repeated
  template <class Item>
  void write_items(std::string& out, std::span<const Item> items, const Convention& conv) const;
};

// One list-style line, ended by '\n': a leading blank, one blank between two
// items except between two texts that follow each other. No items: an empty line.
void list_line(std::string& out, std::span<const Val> items, const Convention& conv);

}  // namespace records

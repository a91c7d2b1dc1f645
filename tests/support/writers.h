// The number writers the programs use, as the checks of the writers go over
// them: each convention beside its reference style, and the widths of the F
// and I fields the programs write.
#pragma once
#include "number_reference.h"
#include "records/convention.h"

namespace numref {

struct Pair {
  const records::Convention& conv;
  const Style& style;
  const char* name;
};
inline const Pair conventions[] = {{records::current, current_style, "current"},
                                   {records::earlier, earlier_style, "earlier"}};

// The F fields the programs write.
inline constexpr struct {
  int w, d;
} f_fields[] = {{6, 1}, {7, 1}, {9, 2}, {10, 2}, {12, 0}};
// The I fields the programs write.
inline constexpr int i_widths[] = {5, 6, 8};

}  // namespace numref

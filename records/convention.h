// The text conventions that differ between the allocator editions: the layout of
// list-style reals, how exact ties are rounded, how infinities are spelled, the
// wording of a failed open and whether the floating-point note ends a normal run.
// Every writer and every open takes one of these values; nothing else branches on
// the edition.
#pragma once

namespace records {

enum class Ties { ToEven, AwayFromZero };
enum class InfStyle { Current, Signed };       // "Inf"/"-Inf"  or  "+Inf"/"-Inf"
enum class OpenWording { SystemError, Edition };  // "Cannot open file '%s': ..." or "File '%s' does not exist"

struct Convention {
  int list_real_width;   // 16 (current) or 15 (earlier editions)
  int list_sig_digits;   // 9 or 8: digits of the fixed-point form
  Ties ties;
  InfStyle inf;
  OpenWording open;
  bool fp_note;          // report raised floating-point exceptions at a normal end
};

// wellfluxv12 and flumerv3.
inline constexpr Convention current{16, 9, Ties::ToEven, InfStyle::Current,
                                    OpenWording::SystemError, true};
// wellfluxv11 and wellfluxv10.
inline constexpr Convention earlier{15, 8, Ties::AwayFromZero, InfStyle::Signed,
                                    OpenWording::Edition, false};

}  // namespace records

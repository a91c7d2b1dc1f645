// The number fields of the programs worked out a second way, for the checks of
// the number writers: the digits come from the C library's correctly rounded
// decimal conversion of the same binary value, and each convention's tie rule,
// layout and asterisks are applied on top of them, character by character.
// Nothing here is shared with the writers under check.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace numref {

enum class Tie { Even, Away };
enum class InfWords { Unsigned, Signed };  // "Inf", "-Inf"  or  "+Inf", "-Inf"

struct Style {
  int list_width;  // list-style real field
  int list_sig;    // significant digits of its fixed-point form
  Tie tie;
  InfWords inf;
};
inline constexpr Style current_style{16, 9, Tie::Even, InfWords::Unsigned};
inline constexpr Style earlier_style{15, 8, Tie::Away, InfWords::Signed};

// Where the 17 digits of a value come from: the C library's snprintf (the
// default), or the C++ library's to_chars, several times faster, for long
// runs; both are exact, and the tests hold them to each other. A value that
// needs all its digits always takes snprintf.
enum class Conversion { CLibrary, CxxLibrary };
void use_conversion(Conversion c);

// The decimal digits of one finite value. One conversion to 17 significant
// digits serves every rounding of the value; where those digits cannot settle
// a rounding (a tail of exactly 5 and zeros that may not be the whole value),
// the value is converted again, in full.
class Decimal {
 public:
  explicit Decimal(double v);
  bool negative() const { return neg_; }
  bool zero() const { return zero_; }
  int exponent() const { return e_; }  // decimal exponent of the first digit
  // The value rounded to k >= 1 significant digits: k digits into out, and
  // the decimal exponent of the first one (after a carry, the next decade's).
  int round_sig(int k, Tie tie, char* out) const;
  // |value| * 10^d rounded to an integer, as decimal digits without leading
  // zeros (none for 0) into out; returns their count.
  int round_decimals(int d, Tie tie, char* out) const;

 private:
  double v_;
  bool neg_ = false, zero_ = false;
  mutable bool exact_ = false;
  mutable int nd_ = 0, e_ = 0;  // digits ds_[0 .. nd_), the first at 10^e_
  mutable char ds_[1100];
  void read_conversion(int precision) const;
  void make_exact() const;
  int tail_against_half(int k) const;  // digits from position k on against 5000...: -1, 0, +1
};

// The fields, each exactly its characters (NUL-terminated) into out, which
// must hold 40 characters; they return the field's length.
// Fw.d of a 4-byte real (NaN and the infinities included).
int f_field(float v, const Decimal* x, int w, int d, const Style& s, char* out);
// The list-style real field (16 or 15 characters).
int list_real_field(float v, const Decimal* x, const Style& s, char* out);
// Iw, and the 11-character list-style integer.
int i_field(std::int32_t v, int w, char* out);
inline int list_int_field(std::int32_t v, char* out) { return i_field(v, 11, out); }
// rgen's text of one 8-byte value: a blank, a minus sign or a blank, the
// magnitude as "%.9G" writes it, with a point where it has none.
int rgen_value_text(double v, char* out);

// The values where a writer can go wrong, each with its 64 neighbouring
// values on either side, both signs: every power of ten; the carries into the
// next decade and the half-way points just above a power of ten at 1 to 14
// significant digits (so the half-way points of every field's last written
// digit, its largest value that fits and its first that overflows); exact
// ties at 0 to 3 decimals. For 8-byte reals: every power of ten and every
// 9-digit carry and half-way point over the whole exponent range.
std::vector<float> boundary_floats();
std::vector<double> boundary_doubles();

// The same as strings, the conversion made here.
std::string f_field(float v, int w, int d, const Style& s);
std::string list_real_field(float v, const Style& s);

}  // namespace numref

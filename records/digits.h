// The decimal digits of a binary value, exactly: the first of the three layers
// that write numbers (digits, then a fixed or an exponent layout, then the
// field's place in the line).
//
// A finite binary real is m * 2^e with an integer m (24 bits for a 4-byte
// real, 53 for an 8-byte one). Its digits at d decimals are m * 2^e * 10^d
// rounded to an integer; at n significant digits, the same with
// d = n - 1 - E, E being the decimal exponent of the first digit. Rounding is
// done once, on the exact value, in integer arithmetic: the value is scaled,
// truncated, and the part cut off is compared with one half of the last place;
// an exact half goes as the convention's Ties says. The common cases (a 4-byte
// real scaled by at most 10^12, an 8-byte one by at most 10^19) stay in 64- or
// 128-bit integers; the rest take a big integer, out of line.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "records/convention.h"
#include "records/pow10.h"

namespace records::digits {

using u128 = unsigned __int128;

// A value m * 2^e, m >= 0, with its sign, or a NaN or an infinity.
struct Binary {
  std::uint64_t m = 0;  // 0 for a zero
  int e = 0;
  bool negative = false;
  bool nan = false;
  bool inf = false;
};

inline Binary decompose(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Binary b;
  b.negative = (bits >> 31) != 0;
  const std::uint32_t ex = (bits >> 23) & 0xff, frac = bits & 0x7fffff;
  if (ex == 0xff) {
    b.nan = frac != 0;
    b.inf = frac == 0;
  } else if (ex == 0) {
    b.m = frac;
    b.e = -149;
  } else {
    b.m = frac | 0x800000u;
    b.e = int(ex) - 150;
  }
  return b;
}

inline Binary decompose(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Binary b;
  b.negative = (bits >> 63) != 0;
  const std::uint64_t ex = (bits >> 52) & 0x7ff, frac = bits & ((std::uint64_t(1) << 52) - 1);
  if (ex == 0x7ff) {
    b.nan = frac != 0;
    b.inf = frac == 0;
  } else if (ex == 0) {
    b.m = frac;
    b.e = -1074;
  } else {
    b.m = frac | (std::uint64_t(1) << 52);
    b.e = int(ex) - 1075;
  }
  return b;
}

inline int bit_length(std::uint64_t m) { return 64 - std::countl_zero(m); }

// How the part cut off by truncation compares with one half of the last place.
enum Rest { Zero, BelowHalf, Half, AboveHalf };

struct Scaled {
  u128 q = 0;         // m * 2^e * 10^p, truncated toward zero
  Rest rest = Zero;   // what truncation dropped
};

// Bit length of 10^p for p = 0 .. 19.
inline constexpr std::uint8_t pow10_bits[20] = {1, 4, 7, 10, 14, 17, 20, 24, 27, 30,
                                                34, 37, 40, 44, 47, 50, 54, 57, 60, 64};

// m * 2^e * 10^p where the product needs more than 127 bits or p lies
// outside 0 .. 19 (out of line). A result that does not fit 128 bits is not
// asked for, nor, for p < 0, a value of 2^128 or more.
Scaled scale_wide(std::uint64_t m, int e, int p);

// The first rung: m * 2^e * 10^p where m * 10^p and the result stay below
// 2^64 (p >= 0), as for a 4-byte real below 2^30 at up to 9 decimals or
// significant digits. All in 64-bit integers.
inline Scaled scale64(std::uint64_t m, int e, int p) {
  const std::uint64_t n = m * pow10_u64[std::size_t(p)];
  Scaled s;
  if (e >= 0) {
    s.q = n << e;
    return s;
  }
  const int k = -e;
  if (k >= 64) [[unlikely]] {  // q = 0; n < 2^64 is compared with half of 2^k
    const std::uint64_t top = std::uint64_t(1) << 63;
    s.rest = k > 64 ? (n == 0 ? Zero : BelowHalf) : n > top ? AboveHalf : n == top ? Half : n != 0 ? BelowHalf : Zero;
    return s;
  }
  const std::uint64_t r = n & ((std::uint64_t(1) << k) - 1), half = std::uint64_t(1) << (k - 1);
  s.q = n >> k;
  s.rest = r > half ? AboveHalf : r == half ? Half : r != 0 ? BelowHalf : Zero;
  return s;
}

// The second rung: m * 10^p below 2^127, 0 <= p <= 19 and -128 < e <= 0, as
// for an 8-byte real at up to 14 decimals or significant digits. In 128-bit
// integers.
inline Scaled scale128(std::uint64_t m, int e, int p) {
  const u128 n = u128(m) * pow10_u64[std::size_t(p)];
  const int k = -e;
  Scaled s;
  if (k == 0) {
    s.q = n;
    return s;
  }
  const u128 r = n & ((u128(1) << k) - 1), half = u128(1) << (k - 1);
  s.q = n >> k;
  s.rest = r > half ? AboveHalf : r == half ? Half : r != 0 ? BelowHalf : Zero;
  return s;
}

// Any m * 2^e * 10^p whose result fits 128 bits: the first rung that holds,
// or a big integer.
inline Scaled scale(std::uint64_t m, int e, int p) {
  if (m == 0) return Scaled{};
  if (p >= 0 && p <= 19 && e > -128) {
    const int bits = bit_length(m) + pow10_bits[p] + (e > 0 ? e : 0);
    if (bits <= 64) return scale64(m, e, p);
    if (bits <= 127 && e <= 0) return scale128(m, e, p);
  }
  return scale_wide(m, e, p);
}

inline bool round_up(const Scaled& s, Ties ties) {
  return s.rest == AboveHalf || (s.rest == Half && (ties == Ties::AwayFromZero || (s.q & 1) != 0));
}

// |value| * 10^d rounded to an integer: the digits of the value at d
// decimals. The result must fit 128 bits (see decimals_text for any value).
// Rung: 64 or 128 where the caller knows that scale64 or scale128 holds, 0
// to let scale choose.
template <int Rung = 0>
inline u128 at_decimals(const Binary& x, int d, Ties ties) {
  const Scaled s = Rung == 64 ? scale64(x.m, x.e, d) : Rung == 128 ? scale128(x.m, x.e, d) : scale(x.m, x.e, d);
  return s.q + (round_up(s, ties) ? 1 : 0);
}

// The same for a 4-byte real (m < 2^24) whose value times 10^p lies between
// 2^23 and 2^34, pow10_normal_first <= p <= pow10_normal_last (8 or 9
// significant digits of any finite, non-zero 4-byte real), with one
// multiplication: m, shifted so that the product's integer part comes out as
// its upper 64 bits, times the 63-bit 10^p. The product falls short of the
// exact value by m * r units of its lower half, less than the shifted m (below
// 2^36), and nothing where 10^p is exact; so unless the part cut off lies that
// close below one half, the rounding is that of the exact value. In that
// narrow band an exact product is a tie or below one half; any other is
// settled on the exact value, out of line.
std::uint64_t at_decimals_near_half(const Binary& x, int p, Ties ties);  // the band, out of line
[[gnu::always_inline]] inline std::uint64_t at_decimals_of_float(const Binary& x, int p, Ties ties) {
  const Pow10Normal& ten = pow10_normal[std::size_t(p - pow10_normal_first)];
  const std::uint64_t m = x.m << (x.e + ten.t + 64);
  const u128 n = u128(m) * ten.c;
  const std::uint64_t q = std::uint64_t(n >> 64), rest = std::uint64_t(n), half = std::uint64_t(1) << 63;
  if (rest > half) return q + 1;
  if (rest + m <= half) [[likely]] return q;
  if (unsigned(p) <= unsigned(pow10_normal_exact_last))  // the product is exact: a tie, or below one half
    return rest < half ? q : q + ((ties == Ties::AwayFromZero || (q & 1) != 0) ? 1 : 0);
  return at_decimals_near_half(x, p, ties);
}

// The value rounded to n (1 .. 19) significant digits: exactly n digits, and
// the decimal exponent E of the first (value = q * 10^(E + 1 - n)). On entry
// E is any guess of the decimal exponent of |value| (each step away from it
// costs one more rounding); on return it is the exponent of the rounded value,
// one above that of |value| when the rounding carries into the next decade.
// m > 0, and the value below 2^128 (every 4-byte real).
template <int Rung = 0>
inline std::uint64_t at_significant(const Binary& x, int n, Ties ties, int& E) {
  const std::uint64_t low = pow10_u64[std::size_t(n - 1)], high = pow10_u64[std::size_t(n)];
  for (;;) {
    const u128 q = at_decimals<Rung>(x, n - 1 - E, ties);
    if (q < low) {
      --E;  // the guess was too high
    } else if (q > high) {
      ++E;  // too low
    } else if (q == high) {
      ++E;  // 9.99..95 rounded up to the next power of ten
      return low;
    } else if (q == low) {
      // Either |value| lies in this decade and rounds to its first power of
      // ten, or it lies just below it, one decade down, and its n digits
      // there need not carry (9.9999999|7 at 8 digits carries, at 9 not).
      const u128 below = at_decimals<Rung>(x, n - E, ties);
      if (below >= high) return low;
      --E;
      return std::uint64_t(below);
    } else {
      return std::uint64_t(q);
    }
  }
}

// A first guess of the decimal exponent of m * 2^e (m > 0), off by at most one.
inline int decimal_exponent_guess(const Binary& x) {
  const int l2 = x.e + bit_length(x.m) - 1;  // 2^l2 <= value < 2^(l2+1)
  return l2 >= 0 ? (l2 * 1233) >> 12 : -((-l2 * 1233 + 4095) >> 12);
}

// The digits of |value| * 10^d rounded, for any d >= 0 and any finite value:
// the characters text[0 .. n) followed by `zeros` zeros (n = 0 and zeros = 0
// for a value that rounds to 0).
struct DigitText {
  char text[200];
  int n = 0;
  int zeros = 0;
};
void decimals_text(const Binary& x, int d, Ties ties, DigitText& out);

}  // namespace records::digits

// Numbers written plainly, the common case of every data file: an optional sign,
// digits, and for a real an optional point with more digits. Anything else is
// left to the general free-form reader, which gives the same values for these
// texts.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "records/pow10.h"

namespace records {

// The nearest 4-byte real to mant / 10^frac, negated when neg, by exact
// division: where the exact decimal converts in one rounding (or two that
// cannot differ from one); false where it might not, and the caller converts
// the text instead. The slow and sure way, which plain_real below takes only
// where its product could mislead it.
inline bool plain_real_divided(std::uint64_t mant, int frac, bool neg, float& out) {
  static constexpr float p10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  if (mant == 0) {
    out = neg ? -0.0f : 0.0f;
    return true;
  }
  if (mant < (1u << 24) && frac <= 10) {
    float v = float(mant) / p10f[frac];
    out = neg ? -v : v;
    return true;
  }
  if (mant < (std::uint64_t(1) << 53) && frac <= 22) {
    double dv = double(mant) / pow10_f64[frac];
    std::uint64_t bits;
    std::memcpy(&bits, &dv, sizeof bits);
    int ex = int((bits >> 52) & 0x7ff) - 1023;
    // Inside the normal range of 4-byte reals, and either not on one of their
    // midpoints or there because the decimal is that midpoint exactly (the
    // quotient is exact when 5^frac divides the digits), so that the second
    // rounding settles the tie as one rounding would.
    static constexpr std::uint64_t p5[] = {1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull,
                                           78125ull, 390625ull, 1953125ull, 9765625ull,
                                           48828125ull, 244140625ull, 1220703125ull,
                                           6103515625ull, 30517578125ull, 152587890625ull,
                                           762939453125ull, 3814697265625ull, 19073486328125ull,
                                           95367431640625ull, 476837158203125ull,
                                           2384185791015625ull};
    const bool midpoint = (bits & 0x1fffffffu) == 0x10000000u;
    if (ex >= -126 && ex <= 127 && (!midpoint || mant % p5[frac] == 0)) {
      float v = float(dv);
      out = neg ? -v : v;
      return true;
    }
  }
  return false;
}

// 10^-k for k = 0 .. 22, each the nearest 8-byte real.
inline constexpr double pow10_neg_f64[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                           1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                           1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The last 29 bits of an 8-byte real on a midpoint between two 4-byte reals,
// and the band about them where a product is left to the division.
inline constexpr std::uint64_t below_float_bits = 0x1fffffffu, float_midpoint_bits = 0x10000000u,
                               product_band = 8;

// Whether q, within 2 units of its last place of a quotient, rounds to the
// quotient's nearest 4-byte real (see plain_real).
inline bool product_settles(double q) {
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  return ((bits & below_float_bits) - float_midpoint_bits + product_band) > 2 * product_band;
}

// The nearest 4-byte real to mant / 10^frac, negated when neg, the same value
// as plain_real_divided gives (and false where it gives false), without a
// division in nearly every case.
//
// For mant < 2^53 and frac <= 22, q = mant * r, with r the nearest 8-byte
// real to 10^-frac, lies within 2 units of q's last place of the exact
// quotient x: r = 10^-frac (1 + e1) and q = mant r (1 + e2), |e1|, |e2| <=
// 2^-53, so |q - x| <= ulp(q) / 2 + x 2^-53 < 1.5 ulp(q) + a trifle. The
// nearest 4-byte reals to x and to q can differ only where a midpoint
// between two 4-byte reals lies between them; such a midpoint is an 8-byte
// real whose last 29 bits are 1 followed by 28 zeros, and none can lie within
// 2 units of q unless q's last 29 bits are within 2 of that pattern (the
// midpoints are never powers of two, so no step across an exponent brings one
// nearer). Outside a band of 8 about that pattern, float(q) is therefore the
// nearest 4-byte real to x; inside it (about 1 quotient in 30 million, and
// every decimal that is itself a midpoint), the division settles it.
// The quotients lie between 10^-22 and 2^53, inside the normal range of
// 4-byte reals, so no step raises more than the inexact flag, as the division
// does.
inline bool plain_real(std::uint64_t mant, int frac, bool neg, float& out) {
  if (mant < (std::uint64_t(1) << 53) && unsigned(frac) <= 22u) {
    const double q = double(mant) * pow10_neg_f64[frac];
    if (product_settles(q)) {
      const float v = float(q);
      out = neg ? -v : v;
      return true;
    }
  }
  return plain_real_divided(mant, frac, neg, out);
}

// The nearest 8-byte real to mant / 10^frac, where one rounding gives it.
inline bool plain_real(std::uint64_t mant, int frac, bool neg, double& out) {
  if (mant >= (std::uint64_t(1) << 53) || frac > 22) return false;
  double v = mant == 0 ? 0.0 : double(mant) / pow10_f64[frac];
  out = neg ? -v : v;
  return true;
}


struct PlainNumber {
  std::uint64_t mant = 0;  // all digits, point removed
  int frac = 0;            // digits after the point
  bool neg = false;
};

namespace plain_detail {

// Reads a run of digits at p into mant; false when the run, with the digits
// before it, passes 18. ndig counts the digits read.
inline bool digit_run(const char*& p, const char* end, std::uint64_t& mant, int& ndig) {
  const char* b = p;
  std::uint64_t m = mant;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
    m = m * 10 + std::uint64_t(*p - '0');
    ++p;
  }
  ndig += int(p - b);
  mant = m;
  return ndig <= 18;
}

}  // namespace plain_detail

// The one scanner of plainly written numbers: an optional sign, digits, and
// (when point_allowed) an optional point with more digits, at least one digit
// and at most 18 in all. Scans at p (which is not at the end); returns the
// position after the number, or nullptr when the text there is no such
// number. What follows the number is not looked at.
inline const char* scan_plain_number(const char* p, const char* end, bool point_allowed, PlainNumber& n) {
  n.neg = false;
  if (*p == '-' || *p == '+') n.neg = *p++ == '-';
  n.mant = 0;
  int ndig = 0;
  if (!plain_detail::digit_run(p, end, n.mant, ndig)) return nullptr;
  n.frac = 0;
  if (point_allowed && p < end && *p == '.') {
    ++p;
    const int before = ndig;
    if (!plain_detail::digit_run(p, end, n.mant, ndig)) return nullptr;
    n.frac = ndig - before;
  }
  return ndig == 0 ? nullptr : p;
}

// The one way over a run of blanks: passes over spaces eight at a time and
// returns the first position from p that is not a space, or, with fewer than
// eight characters left, the first of those (the caller goes on one by one).
inline const char* skip_spaces8(const char* p, const char* end) {
  // The eight characters are taken as one integer: the first character is its
  // lowest byte on a little-endian machine and its highest on a big-endian one.
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
                "eight characters read as one word need a byte order");
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t diff = word ^ 0x2020202020202020ull;
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return p + (__builtin_ctzll(diff) >> 3);
      else
        return p + (__builtin_clzll(diff) >> 3);
    }
    p += 8;
  }
  return p;
}

// A two-character integer field of a flag grid: blanks are not counted, an
// optional sign stands before the digits, and a field of blanks only is 0.
// False for any other character, and for a sign without a digit.
inline bool i2_field(char a, char b, std::int32_t& value) {
  int sign = 1, v = 0;
  bool signed_ = false, digits = false;
  for (char c : {a, b}) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !signed_ && !digits) {
      signed_ = true;
      if (c == '-') sign = -1;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (signed_ && !digits) return false;
  value = sign * v;
  return true;
}

}  // namespace records

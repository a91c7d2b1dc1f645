// The wide and rare cases of the digit layer: 128-bit and big-integer scaling.
#include "records/digits.h"

#include <array>

namespace records::digits {
namespace {

constexpr auto pow10_128 = [] {
  std::array<u128, 39> t{};
  u128 r = 1;
  for (auto& x : t) {
    x = r;
    r *= 10;
  }
  return t;
}();

int bit_length128(u128 v) {
  const auto hi = std::uint64_t(v >> 64);
  return hi ? 64 + bit_length(hi) : bit_length(std::uint64_t(v));
}

Rest classify(u128 r, u128 half) {
  return r == 0 ? Zero : r < half ? BelowHalf : r == half ? Half : AboveHalf;
}

// An unsigned big integer of 640 bits: enough for a 4-byte real's m * 10^d
// at any decimals that can round (d < 149), and for m * 5^149.
struct Big {
  static constexpr int n = 20;
  std::uint32_t w[n] = {};  // little-endian 32-bit limbs

  explicit Big(std::uint64_t v) {
    w[0] = std::uint32_t(v);
    w[1] = std::uint32_t(v >> 32);
  }
  void mul(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& x : w) {
      const std::uint64_t t = std::uint64_t(x) * f + carry;
      x = std::uint32_t(t);
      carry = t >> 32;
    }
  }
  void mul_pow(std::uint32_t base, int times) {
    // As many factors at a time as a limb holds (10^9, 5^13).
    std::uint32_t chunk = 1;
    int per = 0;
    while (std::uint64_t(chunk) * base <= 0xffffffffu) {
      chunk *= base;
      ++per;
    }
    for (; times >= per; times -= per) mul(chunk);
    std::uint32_t rest = 1;
    for (; times > 0; --times) rest *= base;
    if (rest != 1) mul(rest);
  }
  void shl(int s) {
    const int limbs = s / 32, bits = s % 32;
    for (int i = n - 1; i >= 0; --i) {
      std::uint64_t v = 0;
      const int src = i - limbs;
      if (src >= 0) {
        v = std::uint64_t(w[src]) << bits;
        if (bits && src - 1 >= 0) v |= std::uint64_t(w[src - 1]) >> (32 - bits);
      }
      w[i] = std::uint32_t(v);
    }
  }
  bool bit(int k) const { return k >= 0 && k < 32 * n && ((w[k / 32] >> (k % 32)) & 1u); }
  bool any_below(int k) const {  // any bit set below position k
    for (int i = 0; i < n && 32 * i < k; ++i) {
      const std::uint32_t mask = (k - 32 * i >= 32) ? 0xffffffffu : ((1u << (k - 32 * i)) - 1u);
      if (w[i] & mask) return true;
    }
    return false;
  }
  // Shifts right by k bits and says what was cut off.
  Rest shr(int k) {
    const bool half_bit = bit(k - 1), lower = any_below(k - 1);
    const Rest rest = !half_bit ? (lower ? BelowHalf : Zero) : (lower ? AboveHalf : Half);
    const int limbs = k / 32, bits = k % 32;
    for (int i = 0; i < n; ++i) {
      const int src = i + limbs;
      std::uint64_t v = src < n ? w[src] : 0;
      if (bits) {
        v >>= bits;
        if (src + 1 < n) v |= std::uint64_t(w[src + 1]) << (32 - bits);
      }
      w[i] = std::uint32_t(v);
    }
    return rest;
  }
  void add_one() {
    for (auto& x : w)
      if (++x != 0) break;
  }
  u128 low128() const {
    return u128(w[0]) | (u128(w[1]) << 32) | (u128(w[2]) << 64) | (u128(w[3]) << 96);
  }
  bool zero() const {
    for (auto x : w)
      if (x) return false;
    return true;
  }
  std::uint32_t divmod(std::uint32_t dv) {  // divides in place, returns the remainder
    std::uint64_t r = 0;
    for (int i = n - 1; i >= 0; --i) {
      const std::uint64_t cur = (r << 32) | w[i];
      w[i] = std::uint32_t(cur / dv);
      r = cur % dv;
    }
    return std::uint32_t(r);
  }
};

// The decimal digits of b (which it uses up), without leading zeros.
void to_text(Big& b, DigitText& out) {
  char rev[200];
  int k = 0;
  while (!b.zero()) {
    std::uint32_t chunk = b.divmod(1000000000u);
    for (int i = 0; i < 9; ++i, chunk /= 10) rev[k++] = char('0' + chunk % 10);
  }
  while (k > 0 && rev[k - 1] == '0') --k;
  out.n = k;
  for (int i = 0; i < k; ++i) out.text[i] = rev[k - 1 - i];
}

}  // namespace

Scaled scale_wide(std::uint64_t m, int e, int p) {
  Scaled s;
  if (p < 0) {
    // Scaled down: m * 2^e / 10^-p, for m * 2^e below 2^128 (every 4-byte real).
    const int k = -p;
    if (e >= 0) {
      if (bit_length(m) + e > 128) {
        s.rest = BelowHalf;  // not met by the callers; an answer that stays in range
        return s;
      }
      if (k > 38) {  // m * 2^e < 2^128 < half of 10^39: rounds to 0
        s.rest = BelowHalf;
        return s;
      }
      const u128 n = u128(m) << e, d = pow10_128[std::size_t(k)];
      s.q = n / d;
      const u128 r = n % d;
      const u128 twice = r * 2;  // r < d <= 10^38 < 2^127
      s.rest = r == 0 ? Zero : twice < d ? BelowHalf : twice == d ? Half : AboveHalf;
      return s;
    }
    // A value with a fractional part: m / (2^-e * 10^k).
    if (k > 38 || -e + bit_length128(pow10_128[std::size_t(k)]) > 127) {
      s.rest = BelowHalf;  // the divisor is at least 2^127 > 2m: rounds to 0
      return s;
    }
    const u128 d = pow10_128[std::size_t(k)] << -e;
    s.q = u128(m) / d;
    const u128 r = u128(m) % d;
    const u128 twice = r * 2;  // r < d < 2^127
    s.rest = r == 0 ? Zero : twice < d ? BelowHalf : twice == d ? Half : AboveHalf;
    return s;
  }
  if (p <= 38 && bit_length(m) + bit_length128(pow10_128[std::size_t(p)]) + (e > 0 ? e : 0) <= 127) {
    const u128 n = u128(m) * pow10_128[std::size_t(p)];  // < 2^127
    if (e >= 0) {
      s.q = n << e;
      return s;
    }
    const int k = -e;
    if (k >= 128) {  // n < 2^127 <= half of 2^k
      s.rest = BelowHalf;
      return s;
    }
    s.q = n >> k;
    s.rest = classify(n & ((u128(1) << k) - 1), u128(1) << (k - 1));
    return s;
  }
  // Tiny values scaled up by many powers of ten.
  Big n(m);
  n.mul_pow(10, p);
  if (e >= 0) {
    n.shl(e);
    s.q = n.low128();
    return s;
  }
  s.rest = n.shr(-e);
  s.q = n.low128();
  return s;
}

std::uint64_t at_decimals_near_half(const Binary& x, int p, Ties ties) {
  return std::uint64_t(at_decimals(x, p, ties));
}

void decimals_text(const Binary& x, int d, Ties ties, DigitText& out) {
  out.n = 0;
  out.zeros = 0;
  if (x.m == 0) return;
  Big n(x.m);
  if (x.e >= 0) {  // an integer: its digits, then d zeros
    n.shl(x.e);
    out.zeros = d;
  } else if (d >= -x.e) {  // exact at -e decimals: m * 5^-e, then zeros
    n.mul_pow(5, -x.e);
    out.zeros = d + x.e;
  } else {
    n.mul_pow(10, d);
    Scaled s;
    s.rest = n.shr(-x.e);
    s.q = n.low128() & 1;
    if (round_up(s, ties)) n.add_one();
  }
  to_text(n, out);
  if (out.n == 0) out.zeros = 0;
}

}  // namespace records::digits

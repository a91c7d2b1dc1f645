// Exact editing of 4-byte reals. A finite float is m * 2^e with an integer m of at
// most 24 bits; every rounding below is done on that exact value with integer
// arithmetic, once, so no value is rounded twice and no floating-point flag is
// raised by writing.
#include "records/edit.h"

#include <bit>
#include <cstring>

namespace records {
namespace {

using u128 = unsigned __int128;

struct Decomposed {
  bool negative;
  bool nan;
  bool inf;
  std::uint32_t m;  // 0 for a zero
  int e;            // value = m * 2^e
};

Decomposed decompose(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Decomposed d{};
  d.negative = (bits >> 31) != 0;
  std::uint32_t ex = (bits >> 23) & 0xff;
  std::uint32_t frac = bits & 0x7fffff;
  if (ex == 0xff) {
    d.nan = frac != 0;
    d.inf = frac == 0;
    return d;
  }
  if (ex == 0) {
    d.m = frac;
    d.e = -149;
  } else {
    d.m = frac | 0x800000u;
    d.e = int(ex) - 150;
  }
  return d;
}

// A small unsigned big integer, enough for m * 2^e * 10^p with p up to about 60.
struct Big {
  static constexpr int n = 8;
  std::uint32_t w[n] = {};  // little-endian 32-bit limbs

  explicit Big(std::uint64_t v) {
    w[0] = std::uint32_t(v);
    w[1] = std::uint32_t(v >> 32);
  }
  void mul(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& x : w) {
      std::uint64_t t = std::uint64_t(x) * f + carry;
      x = std::uint32_t(t);
      carry = t >> 32;
    }
  }
  void shl(int s) {
    int limbs = s / 32, bits = s % 32;
    for (int i = n - 1; i >= 0; --i) {
      std::uint64_t v = 0;
      int src = i - limbs;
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
      std::uint32_t mask = (k - 32 * i >= 32) ? 0xffffffffu : ((1u << (k - 32 * i)) - 1u);
      if (w[i] & mask) return true;
    }
    return false;
  }
  // bits from position k upward, as a 128-bit value (the caller knows it fits)
  u128 from(int k) const {
    u128 r = 0;
    for (int b = 127; b >= 0; --b) r = (r << 1) | (bit(k + b) ? 1 : 0);
    return r;
  }
};

// How the part cut off by truncation compares with one half of the last place.
enum Rest { Zero, BelowHalf, Half, AboveHalf };

struct Scaled {
  u128 q;     // the value times 10^p, truncated toward zero
  Rest rest;  // what truncation dropped
  bool overflow;
};

u128 pow10_128(int p) {
  u128 r = 1;
  for (int i = 0; i < p; ++i) r *= 10;
  return r;
}

// |value| * 10^p for value = m * 2^e, truncated, with the dropped part classified.
Scaled scale(std::uint32_t m, int e, int p) {
  Scaled s{0, Zero, false};
  if (m == 0) return s;
  if (p < 0) {
    // Only large values are scaled down: then e >= 0 and m * 2^e < 2^128.
    if (e < 0 || -p > 38) {  // not met by the callers; keep an exact answer anyway
      s.q = 0;
      s.rest = BelowHalf;
      return s;
    }
    u128 n = u128(m) << e;
    u128 d = pow10_128(-p);
    s.q = n / d;
    u128 r = n % d;
    u128 twice = r * 2;  // r < d <= 10^38 < 2^127
    s.rest = r == 0 ? Zero : twice < d ? BelowHalf : twice == d ? Half : AboveHalf;
    return s;
  }
  if (p <= 19 && (e >= 0 ? e <= 39 : true)) {
    u128 n = u128(m) * pow10_128(p);  // < 2^24 * 10^19 < 2^88
    if (e >= 0) {
      s.q = n << e;  // < 2^127
      return s;
    }
    int k = -e;
    if (k >= 100) {  // n < 2^88 <= half of 2^k
      s.q = 0;
      s.rest = BelowHalf;
      return s;
    }
    s.q = n >> k;
    u128 r = n & ((u128(1) << k) - 1);
    u128 half = u128(1) << (k - 1);
    s.rest = r == 0 ? Zero : r < half ? BelowHalf : r == half ? Half : AboveHalf;
    return s;
  }
  // Slow path: tiny values scaled up by many powers of ten.
  Big n(m);
  for (int i = 0; i < p; ++i) n.mul(10);
  if (e >= 0) {
    n.shl(e);
    s.q = n.from(0);
    return s;
  }
  int k = -e;
  s.q = n.from(k);
  bool half_bit = n.bit(k - 1);
  bool lower = n.any_below(k - 1);
  s.rest = !half_bit ? (lower ? BelowHalf : Zero) : (lower ? AboveHalf : Half);
  return s;
}

bool round_up(const Scaled& s, Ties ties) {
  switch (s.rest) {
    case Zero:
    case BelowHalf:
      return false;
    case AboveHalf:
      return true;
    case Half:
      return ties == Ties::AwayFromZero || (s.q & 1) != 0;
  }
  return false;
}

u128 rounded(std::uint32_t m, int e, int p, Ties ties) {
  Scaled s = scale(m, e, p);
  return s.q + (round_up(s, ties) ? 1 : 0);
}

int bit_length(std::uint32_t m) { return 32 - std::countl_zero(m); }

// Decimal digits of q (q > 0 or "0").
std::string digits(u128 q) {
  char buf[48];
  int n = 0;
  do {
    buf[n++] = char('0' + int(q % 10));
    q /= 10;
  } while (q != 0);
  std::string s(n, '0');
  for (int i = 0; i < n; ++i) s[i] = buf[n - 1 - i];
  return s;
}

void pad_left(std::string& out, std::string_view text, int w) {
  if (int(text.size()) < w) out.append(std::size_t(w) - text.size(), ' ');
  out.append(text);
}

void stars(std::string& out, int w) { out.append(std::size_t(w), '*'); }

// NaN and infinite values in a field of width w.
void edit_nonfinite(std::string& out, const Decomposed& d, int w, const Convention& conv) {
  if (d.nan) {
    if (w < 3) return stars(out, w);
    return pad_left(out, "NaN", w);
  }
  if (conv.inf == InfStyle::Signed) {
    if (w < 3) return stars(out, w);
    if (w == 3) return d.negative ? stars(out, w) : pad_left(out, "Inf", w);
    const char* word = d.negative ? (w > 8 ? "-Infinity" : "-Inf") : (w > 8 ? "+Infinity" : "+Inf");
    return pad_left(out, word, w);
  }
  if (d.negative) {
    if (w > 8) return pad_left(out, "-Infinity", w);
    if (w >= 4) return pad_left(out, "-Inf", w);
    return stars(out, w);
  }
  if (w > 7) return pad_left(out, "Infinity", w);
  if (w >= 3) return pad_left(out, "Inf", w);
  stars(out, w);
}

// The value rounded to n significant digits: digits q (exactly n of them) and the
// decimal exponent E of the first digit, value = 0.q * 10^(E+1). m > 0.
void significant(std::uint32_t m, int e, int n, Ties ties, u128& q, int& E) {
  int l2 = e + bit_length(m) - 1;  // 2^l2 <= value < 2^(l2+1)
  // floor(l2 * log10(2)), exact for the exponents of 4-byte reals
  E = (l2 >= 0) ? (l2 * 78913) >> 18 : -(((-l2) * 78913 + (1 << 18) - 1) >> 18);
  const u128 lo = pow10_128(n - 1), hi = pow10_128(n);
  for (int guard = 0; guard < 4; ++guard) {
    Scaled t = scale(m, e, n - 1 - E);
    if (t.q >= hi) {
      ++E;
      continue;
    }
    if (t.q < lo) {
      --E;
      continue;
    }
    break;
  }
  q = rounded(m, e, n - 1 - E, ties);
  if (q >= hi) {  // 9.99...5 rounded up to the next power of ten
    q /= 10;
    ++E;
  }
}

// d.dddddddd E+xx with `sig` significant digits.
std::string exponent_form(bool negative, u128 q, int E) {
  std::string dg = digits(q);
  std::string s;
  if (negative) s += '-';
  s += dg[0];
  s += '.';
  s.append(dg, 1);
  s += 'E';
  s += E < 0 ? '-' : '+';
  int a = E < 0 ? -E : E;
  s += char('0' + a / 10);
  s += char('0' + a % 10);
  return s;
}

}  // namespace

void edit_i(std::string& out, std::int32_t v, int w) {
  char buf[16];
  int n = 0;
  std::uint32_t a = v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v);
  do {
    buf[n++] = char('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (v < 0) buf[n++] = '-';
  if (n > w) return stars(out, w);
  out.append(std::size_t(w - n), ' ');
  while (n > 0) out += buf[--n];
}

void list_int(std::string& out, std::int32_t v) { edit_i(out, v, 11); }

void edit_f(std::string& out, float v, int w, int d, const Convention& conv) {
  Decomposed x = decompose(v);
  if (x.nan || x.inf) return edit_nonfinite(out, x, w, conv);
  // A value of 2^60 or more needs more than 18 integer digits: no field here holds it.
  if (x.m != 0 && x.e + bit_length(x.m) > 60) return stars(out, w);
  u128 q = rounded(x.m, x.e, d, conv.ties);
  u128 scale10 = pow10_128(d);
  u128 ip = q / scale10, fp = q % scale10;
  std::string frac = d > 0 ? digits(fp) : std::string();
  if (int(frac.size()) < d) frac.insert(0, std::size_t(d) - frac.size(), '0');
  std::string ints = ip == 0 ? std::string() : digits(ip);
  int len = int(x.negative) + int(ints.size()) + 1 + d;
  bool lead_zero = ints.empty() && len + 1 <= w;
  if (lead_zero) ++len;
  if (len > w) return stars(out, w);
  out.append(std::size_t(w - len), ' ');
  if (x.negative) out += '-';
  if (lead_zero) out += '0';
  out += ints;
  out += '.';
  out += frac;
}

void list_real(std::string& out, float v, const Convention& conv) {
  const int width = conv.list_real_width;      // 16 or 15
  const int sig = conv.list_sig_digits;        // 9 or 8
  const int fixed_width = width - 4;           // 12 or 11
  Decomposed x = decompose(v);
  if (x.nan || x.inf) return edit_nonfinite(out, x, width, conv);
  std::string s;
  if (x.m == 0) {
    if (x.negative) s += '-';
    s += "0.";
    s.append(std::size_t(sig - 1), '0');
    pad_left(out, s, fixed_width);
    out.append(4, ' ');
    return;
  }
  u128 q;
  int E;
  significant(x.m, x.e, sig, conv.ties, q, E);
  // Fixed-point form for 0.1 <= |v| < 10^9 (current), 0.1 <= |v| <= 10^8 (earlier).
  bool fixed = E >= -1 && (E <= sig - 1 || (conv.list_sig_digits == 8 && E == 8 && q == pow10_128(7)));
  if (fixed) {
    std::string dg = digits(q);
    if (x.negative) s += '-';
    if (E < 0) {
      s += "0.";
      s += dg;
    } else if (E + 1 >= sig) {
      s += dg;
      s.append(std::size_t(E + 1 - sig), '0');
      s += '.';
    } else {
      s.append(dg, 0, std::size_t(E + 1));
      s += '.';
      s.append(dg, std::size_t(E + 1));
    }
    pad_left(out, s, fixed_width);
    out.append(4, ' ');
    return;
  }
  // Exponent form always carries 9 significant digits.
  if (sig != 9) significant(x.m, x.e, 9, conv.ties, q, E);
  pad_left(out, exponent_form(x.negative, q, E), width);
}

}  // namespace records

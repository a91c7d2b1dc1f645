// Exact editing of 4-byte reals. A finite float is m * 2^e with an integer m of at
// most 24 bits; every rounding below is done on that exact value with integer
// arithmetic, once, so no value is rounded twice and no floating-point flag is
// raised by writing.
#include "records/edit.h"
#include "records/pow10.h"

#include <array>
#include <bit>
#include <cstring>

namespace records {

char* list_real_formed(char* p, float v, const Convention& conv);

namespace {

using u128 = unsigned __int128;

// Characters written in place at a cursor, with the few operations the editors
// use on a std::string; the caller guarantees the room. Over blanks already in
// place, blanks are not written again.
template <bool OverBlanks>
struct Sink {
  char* p;
  void append(std::size_t n, char c) {
    if (!OverBlanks || c != ' ') std::memset(p, c, n);
    p += n;
  }
  void append(const char* s, std::size_t n) {
    std::memcpy(p, s, n);
    p += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void operator+=(char c) { *p++ = c; }
};
using CharSink = Sink<false>;
using BlankSink = Sink<true>;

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

constexpr auto pow10_table = [] {
  std::array<u128, 39> t{};
  u128 r = 1;
  for (auto& x : t) {
    x = r;
    r *= 10;
  }
  return t;
}();

u128 pow10_128(int p) { return pow10_table[std::size_t(p)]; }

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
  if (p <= 12 && e < 0 && e > -64) {
    // m * 10^p < 2^24 * 10^12 < 2^64: all in 64-bit integers.
    std::uint64_t n = std::uint64_t(m) * pow10_u64[p];
    int k = -e;
    s.q = n >> k;
    std::uint64_t r = n & ((std::uint64_t(1) << k) - 1);
    std::uint64_t half = std::uint64_t(1) << (k - 1);
    s.rest = r == 0 ? Zero : r < half ? BelowHalf : r == half ? Half : AboveHalf;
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

template <class Out>
void pad_left(Out& out, std::string_view text, int w) {
  if (int(text.size()) < w) out.append(std::size_t(w) - text.size(), ' ');
  out.append(text);
}

template <class Out>
void stars(Out& out, int w) {
  out.append(std::size_t(w), '*');
}

// NaN and infinite values in a field of width w.
template <class Out>
void edit_nonfinite(Out& out, const Decomposed& d, int w, const Convention& conv) {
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

// Bit patterns of the smallest 4-byte real not below 10^k, k = -45 .. 38: a
// positive real v has decimal exponent E (10^E <= v < 10^(E+1)) exactly when its
// bit pattern lies between entries E and E+1.
constexpr std::uint32_t decade_floor_bits[84] = {
0x00000001u, 0x00000008u, 0x00000048u, 0x000002cau, 0x00001be1u, 0x000116c3u,
0x000ae398u, 0x006ce3efu, 0x02081cebu, 0x03aa2425u, 0x0554ad2eu, 0x0704ec3du,
0x08a6274cu, 0x0a4fb11fu, 0x0c01ceb4u, 0x0da24260u, 0x0f4ad2f8u, 0x10fd87b6u,
0x129e74d2u, 0x14461207u, 0x15f79688u, 0x179abe15u, 0x19416d9bu, 0x1af1c901u,
0x1c971da1u, 0x1e3ce509u, 0x1fec1e4bu, 0x219392efu, 0x233877abu, 0x24e69595u,
0x26901d7du, 0x283424ddu, 0x29e12e14u, 0x2b8cbccdu, 0x2d2fec00u, 0x2edbe6ffu,
0x30897060u, 0x322bcc78u, 0x33d6bf95u, 0x358637beu, 0x3727c5adu, 0x38d1b718u,
0x3a83126fu, 0x3c23d70bu, 0x3dcccccdu, 0x3f800000u, 0x41200000u, 0x42c80000u,
0x447a0000u, 0x461c4000u, 0x47c35000u, 0x49742400u, 0x4b189680u, 0x4cbebc20u,
0x4e6e6b28u, 0x501502f9u, 0x51ba43b8u, 0x5368d4a6u, 0x551184e8u, 0x56b5e621u,
0x58635faau, 0x5a0e1bcau, 0x5bb1a2bdu, 0x5d5e0b6cu, 0x5f0ac724u, 0x60ad78ecu,
0x6258d727u, 0x64078679u, 0x65a96817u, 0x6753c21cu, 0x69045952u, 0x6aa56fa6u,
0x6c4ecb90u, 0x6e013f3au, 0x6fa18f08u, 0x7149f2cau, 0x72fc6f7du, 0x749dc5aeu,
0x7645371au, 0x77f684e0u, 0x799a130cu, 0x7b4097cfu, 0x7cf0bdc3u, 0x7e96769au};

// l2: the binary exponent of the value (2^l2 <= v < 2^(l2+1)).
int decimal_exponent(std::uint32_t abs_bits, int l2) {
  // floor(l2 * log10 2) is the decade of 2^l2; the value's decade is that or the next.
  int E = (l2 >= 0) ? (l2 * 1233) >> 12 : -((-l2 * 1233 + 4095) >> 12);
  if (E + 46 <= 83 && abs_bits >= decade_floor_bits[E + 46]) ++E;
  return E;
}

// The value rounded to n significant digits: digits q (exactly n of them) and the
// decimal exponent E of the first digit, value = 0.q * 10^(E+1). m > 0.
void significant(std::uint32_t m, int e, int n, Ties ties, u128& q, int& E) {
  // The bit pattern of the positive real m * 2^e, for the decade table.
  int bl = bit_length(m);
  std::uint32_t abs_bits;
  if (e + bl - 1 < -126) {
    abs_bits = m;  // subnormal: the pattern is the significand itself
  } else {
    abs_bits = (std::uint32_t(e + bl - 1 + 127) << 23) | ((m << (24 - bl)) & 0x7fffffu);
  }
  E = decimal_exponent(abs_bits, e + bl - 1);
  Scaled t = scale(m, e, n - 1 - E);
  q = t.q + (round_up(t, ties) ? 1 : 0);
  if (q >= pow10_u64[n]) {  // 9.99...5 rounded up to the next power of ten
    q /= 10;
    ++E;
  }
}

// Two decimal digits of every number below 100.
constexpr auto digit_pairs = [] {
  std::array<char, 200> t{};
  for (int k = 0; k < 100; ++k) {
    t[std::size_t(2 * k)] = char('0' + k / 10);
    t[std::size_t(2 * k + 1)] = char('0' + k % 10);
  }
  return t;
}();

// Writes exactly n digits of q (leading zeros included) ending at end;
// returns where they start.
char* digits_back(char* end, std::uint64_t q, int n) {
  while (n >= 2) {
    end -= 2;
    std::memcpy(end, &digit_pairs[std::size_t(2 * (q % 100))], 2);
    q /= 100;
    n -= 2;
  }
  if (n) *--end = char('0' + q % 10);
  return end;
}

// d.dddddddd E+xx (9 significant digits in q), right-justified in w characters.
template <class Out>
void exponent_form(Out& out, bool negative, std::uint64_t q, int E, int w) {
  char buf[24];
  char* end = buf + sizeof buf;
  const int a = E < 0 ? -E : E;
  char* p = end - 2;
  std::memcpy(p, &digit_pairs[std::size_t(2 * a)], 2);
  *--p = E < 0 ? '-' : '+';
  *--p = 'E';
  p = digits_back(p, q % 100000000u, 8);
  *--p = '.';
  *--p = char('0' + q / 100000000u);
  if (negative) *--p = '-';
  pad_left(out, std::string_view(p, std::size_t(end - p)), w);
}

}  // namespace

namespace {

// Writes the digits of v, and its sign, ending at end; returns where they start.
char* int_back(char* end, std::int32_t v) {
  std::uint32_t a = v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v);
  while (a >= 100) {
    end -= 2;
    std::memcpy(end, &digit_pairs[std::size_t(2 * (a % 100))], 2);
    a /= 100;
  }
  if (a >= 10) {
    end -= 2;
    std::memcpy(end, &digit_pairs[std::size_t(2 * a)], 2);
  } else {
    *--end = char('0' + a);
  }
  if (v < 0) *--end = '-';
  return end;
}

template <class Out>
void edit_i_to(Out& out, std::int32_t v, int w) {
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = int_back(end, v);
  const int n = int(end - p);
  if (n > w) return stars(out, w);
  out.append(std::size_t(w - n), ' ');
  out.append(p, std::size_t(n));
}


namespace {

// A short run of characters built on the stack.
struct Chars {
  char c[64];
  int n = 0;
  void put(char ch) { c[n++] = ch; }
  void put(const char* s, int k) {
    std::memcpy(c + n, s, std::size_t(k));
    n += k;
  }
  void zeros(int k) {
    std::memset(c + n, '0', std::size_t(k));
    n += k;
  }
  std::string_view view() const { return {c, std::size_t(n)}; }
};


}  // namespace

template <class Out>
void edit_f_to(Out& out, float v, int w, int d, const Convention& conv) {
  Decomposed x = decompose(v);
  if (x.nan || x.inf) return edit_nonfinite(out, x, w, conv);
  // A value of 2^60 or more needs more than 18 integer digits: no field here holds it.
  if (x.m != 0 && x.e + bit_length(x.m) > 60) return stars(out, w);
  if (d > 18 || w > 40) return stars(out, w);
  std::uint64_t q = 0;
  if (x.m != 0) {
    u128 r = rounded(x.m, x.e, d, conv.ties);
    if (r >= u128(pow10_u64[19])) return stars(out, w);  // wider than any field written
    q = std::uint64_t(r);
  }
  // The field is built from its right end: decimals, point, integer digits, sign.
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int k = 0; k < d; ++k) {
    *--p = char('0' + q % 10);
    q /= 10;
  }
  *--p = '.';
  bool no_integer_digits = q == 0;
  while (q != 0) {
    *--p = char('0' + q % 10);
    q /= 10;
  }
  int len = int(end - p) + int(x.negative);
  if (no_integer_digits && len < w) {  // a single 0 before the point where there is room
    *--p = '0';
    ++len;
  }
  if (len > w) return stars(out, w);
  if (x.negative) *--p = '-';
  out.append(std::size_t(w - len), ' ');
  out.append(p, std::size_t(end - p));
}

// The digits of a list-style real, found the short way where no carry into a
// new decade can change the form: Fixed gives `sig` digits for the fixed-point
// form, Exponent 9 digits for the exponent form, both with the decimal exponent
// E of the first digit; General leaves the value to the general way.
enum class ListForm { Fixed, Exponent, General };

ListForm list_digits(const Decomposed& x, int sig, Ties ties, std::uint64_t& q, int& E) {
  if (x.nan || x.inf || x.m == 0) return ListForm::General;
  const int bl = bit_length(x.m);
  const int l2 = x.e + bl - 1;  // 2^l2 <= v < 2^(l2+1)
  if (l2 < -126) return ListForm::General;  // subnormal
  const std::uint32_t abs_bits = (std::uint32_t(l2 + 127) << 23) | ((x.m << (24 - bl)) & 0x7fffffu);
  E = decimal_exponent(abs_bits, l2);
  if (E >= -1 && E <= sig - 1) {
    // Fixed-point form: m * 10^p < 2^24 * 10^9 < 2^54, and v < 10^9 < 2^30.
    const std::uint64_t n = std::uint64_t(x.m) * pow10_u64[sig - 1 - E];
    std::uint64_t r = 0, half = 0;
    if (x.e >= 0) {
      q = n << x.e;
    } else {
      const int k = -x.e;  // at most 27
      q = n >> k;
      r = n & ((std::uint64_t(1) << k) - 1);
      half = std::uint64_t(1) << (k - 1);
    }
    if (r > half || (r == half && r != 0 && (ties == Ties::AwayFromZero || (q & 1)))) ++q;
    return q < pow10_u64[sig] ? ListForm::Fixed : ListForm::General;
  }
  // Exponent form, unless rounding to `sig` digits carries into the fixed
  // range or onto 10^8 (which the earlier editions write fixed).
  if (E == -2 || E == sig) {
    Scaled t = scale(x.m, x.e, sig - 1 - E);
    const u128 qs = t.q + (round_up(t, ties) ? 1 : 0);
    if (qs >= pow10_u64[sig] || (E == sig && qs == pow10_u64[sig - 1])) return ListForm::General;
  }
  Scaled t = scale(x.m, x.e, 8 - E);
  const u128 q9 = t.q + (round_up(t, ties) ? 1 : 0);
  if (q9 >= pow10_u64[9]) return ListForm::General;
  q = std::uint64_t(q9);
  return ListForm::Exponent;
}

template <class Out>
void list_real_to(Out& out, float v, const Convention& conv) {
  const int width = conv.list_real_width;      // 16 or 15
  const int sig = conv.list_sig_digits;        // 9 or 8
  const int fixed_width = width - 4;           // 12 or 11
  Decomposed x = decompose(v);
  if (x.nan || x.inf) return edit_nonfinite(out, x, width, conv);
  Chars s;
  if (x.m == 0) {
    if (x.negative) s.put('-');
    s.put("0.", 2);
    s.zeros(sig - 1);
    pad_left(out, s.view(), fixed_width);
    out.append(4, ' ');
    return;
  }
  std::uint64_t q;
  int E;
  const ListForm form = list_digits(x, sig, conv.ties, q, E);
  if (form == ListForm::Exponent) return exponent_form(out, x.negative, q, E, width);
  bool fixed = form == ListForm::Fixed;
  if (!fixed) {
    u128 q128;
    significant(x.m, x.e, sig, conv.ties, q128, E);
    q = std::uint64_t(q128);
    // Fixed-point form for 0.1 <= |v| < 10^9 (current), 0.1 <= |v| <= 10^8 (earlier).
    fixed = E >= -1 && (E <= sig - 1 || (sig == 8 && E == 8 && q == 10000000u));
  }
  if (fixed) {
    // The field: blanks, sign, integer digits (a 0 below one), point, decimals,
    // then the four blanks after it.
    char all[24];
    int ni, decimals;
    if (E == sig) {  // 10^8 in the earlier editions' form: "100000000."
      digits_back(all + sig + 1, q * 10, sig + 1);
      ni = sig + 1;
      decimals = 0;
    } else {
      digits_back(all + sig, q, sig);
      ni = E < 0 ? 0 : E + 1;
      decimals = sig - ni;
    }
    char buf[40];
    char* p = buf;
    if (x.negative) *p++ = '-';
    if (E < 0) *p++ = '0';
    std::memcpy(p, all, std::size_t(ni));
    p += ni;
    *p++ = '.';
    std::memcpy(p, all + ni, std::size_t(decimals));
    p += decimals;
    const std::size_t len = std::size_t(p - buf);
    out.append(std::size_t(fixed_width) - len, ' ');
    out.append(buf, len);
    out.append(4, ' ');
    return;
  }
  // Exponent form always carries 9 significant digits.
  if (sig != 9) {
    u128 q128;
    significant(x.m, x.e, 9, conv.ties, q128, E);
    q = std::uint64_t(q128);
  }
  exponent_form(out, x.negative, q, E, width);
}

}  // namespace

// Each field is built in place on the stack and appended once.
void edit_i(std::string& out, std::int32_t v, int w) {
  if (w > 64) return edit_i_to(out, v, w);
  char buf[64];
  CharSink k{buf};
  edit_i_to(k, v, w);
  out.append(buf, std::size_t(k.p - buf));
}

void list_int(std::string& out, std::int32_t v) { edit_i(out, v, 11); }

void edit_f(std::string& out, float v, int w, int d, const Convention& conv) {
  if (w > 64) return edit_f_to(out, v, w, d, conv);
  char buf[64];
  CharSink k{buf};
  edit_f_to(k, v, w, d, conv);
  out.append(buf, std::size_t(k.p - buf));
}

void list_real(std::string& out, float v, const Convention& conv) {
  char buf[32];
  CharSink k{buf};
  list_real_to(k, v, conv);
  out.append(buf, std::size_t(k.p - buf));
}

char* edit_i(char* p, std::int32_t v, int w) {
  CharSink k{p};
  edit_i_to(k, v, w);
  return k.p;
}

char* list_int(char* p, std::int32_t v) { return edit_i(p, v, 11); }

char* edit_f(char* p, float v, int w, int d, const Convention& conv) {
  CharSink k{p};
  edit_f_to(k, v, w, d, conv);
  return k.p;
}

char* list_real(char* p, float v, const Convention& conv) {
  CharSink k{p};
  list_real_to(k, v, conv);
  return k.p;
}


// The fields of a list-style line are written over blanks already in place:
// only the characters that are not blank are written, from the field's right
// end backwards.
namespace {

// q split at `dec` decimals: q / 10^dec and q % 10^dec, dividing by constants.
void split_decimals(std::uint64_t q, int dec, std::uint64_t& ip, std::uint64_t& fp) {
  switch (dec) {
#define SPLIT(D, P) \
  case D:           \
    ip = q / P;     \
    fp = q % P;     \
    return;
    SPLIT(0, 1ull)
    SPLIT(1, 10ull)
    SPLIT(2, 100ull)
    SPLIT(3, 1000ull)
    SPLIT(4, 10000ull)
    SPLIT(5, 100000ull)
    SPLIT(6, 1000000ull)
    SPLIT(7, 10000000ull)
    SPLIT(8, 100000000ull)
    SPLIT(9, 1000000000ull)
#undef SPLIT
  }
  ip = 0;
  fp = q;
}

}  // namespace

char* edit_f_other_on_blanks(char* p, float v, int w, int d, const Convention& conv) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if (bits == 0 && d <= 9 && d + 2 <= w) {
    std::memcpy(p + w - d - 2, "0.000000000", std::size_t(d) + 2);
    return p + w;
  }
  // The common field: a value below 2^30 with at most 9 decimals, rounded in
  // 64-bit integers (m * 10^d < 2^24 * 10^9 < 2^54) and written from the
  // field's right end.
  const Decomposed x = decompose(v);
  if (!x.nan && !x.inf && d <= 9 && w <= 40 && (x.m == 0 || x.e + bit_length(x.m) <= 30)) {
    std::uint64_t q = 0;
    if (x.m != 0) {
      const std::uint64_t n = std::uint64_t(x.m) * pow10_u64[d];
      if (x.e >= 0) {
        q = n << x.e;
      } else if (x.e > -60) {
        const int k = -x.e;
        q = n >> k;
        const std::uint64_t r = n & ((std::uint64_t(1) << k) - 1);
        const std::uint64_t half = std::uint64_t(1) << (k - 1);
        if (r > half || (r == half && (conv.ties == Ties::AwayFromZero || (q & 1)))) ++q;
      }  // else below 2^-36: rounds to 0 at any 9 decimals
    }
    std::uint64_t ip, fp;
    split_decimals(q, d, ip, fp);
    int int_digits = 0;
    while (int_digits < 10 && ip >= pow10_u64[int_digits]) ++int_digits;  // ip < 2^30 * 10^0
    int len = int(x.negative) + int_digits + 1 + d;
    const bool lone_zero = ip == 0 && len < w;
    len += int(lone_zero);
    if (len <= w) {
      char* e = digits_back(p + w, fp, d);
      *--e = '.';
      if (ip != 0) e = digits_back(e, ip, int_digits);
      if (lone_zero) *--e = '0';
      if (x.negative) *--e = '-';
      return p + w;
    }
  }
  BlankSink k{p};
  edit_f_to(k, v, w, d, conv);
  return k.p;
}

char* list_int_on_blanks(char* p, std::int32_t v) {
  int_back(p + 11, v);  // at most 11 characters: always room
  return p + 11;
}

namespace {

// The last fields written for a few values: listings repeat many values (a
// group's mean well and spread on every tract of the group, a share twice on
// a line), and a field met again is copied instead of formed again.
struct RecentFields {
  struct Entry {
    std::uint32_t bits = 0;
    int width = 0;  // 0: empty
    char text[16];
  };
  Entry e[256];
};
thread_local RecentFields recent_fields;

}  // namespace

char* list_real_on_blanks(char* p, float v, const Convention& conv) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  RecentFields::Entry& slot = recent_fields.e[(bits * 0x9E3779B1u) >> 24];
  if (slot.width == conv.list_real_width && slot.bits == bits) {
    std::memcpy(p, slot.text, 16);  // 15 or 16 characters and, for 15, the blank after
    return p + conv.list_real_width;
  }
  char* const end = list_real_formed(p, v, conv);
  slot.bits = bits;
  slot.width = conv.list_real_width;
  std::memcpy(slot.text, p, 16);
  return end;
}

char* list_real_formed(char* p, float v, const Convention& conv) {
  const Decomposed x = decompose(v);
  std::uint64_t q;
  int E;
  const ListForm form = list_digits(x, conv.list_sig_digits, conv.ties, q, E);
  char* const end = p + conv.list_real_width;
  if (form == ListForm::Fixed) {
    // Sign, integer digits (a 0 below one), point, decimals, right-justified in
    // the fixed width; the four blanks after it are there already.
    const int sig = conv.list_sig_digits;
    const int dec = E < 0 ? sig : sig - (E + 1);
    std::uint64_t ip, fp;
    split_decimals(q, dec, ip, fp);
    char* e = digits_back(end - 4, fp, dec);
    *--e = '.';
    e = E < 0 ? e - 1 : digits_back(e, ip, E + 1);
    if (E < 0) *e = '0';
    if (x.negative) *--e = '-';
    return end;
  }
  if (form == ListForm::Exponent) {
    // d.dddddddd E+xx, right-justified.
    const int a = E < 0 ? -E : E;
    std::memcpy(end - 2, &digit_pairs[std::size_t(2 * a)], 2);
    end[-3] = E < 0 ? '-' : '+';
    end[-4] = 'E';
    char* e = digits_back(end - 4, q % 100000000u, 8);
    *--e = '.';
    *--e = char('0' + q / 100000000u);
    if (x.negative) *--e = '-';
    return end;
  }
  BlankSink k{p};
  list_real_to(k, v, conv);
  return k.p;
}

}  // namespace records

// Exact editing of 4-byte reals and of integers, in three layers:
//   digits  (records/digits.h): the decimal digits of the value at d decimals
//           or n significant digits, rounded once on its exact binary value;
//   layouts: the fixed layout (sign, integer digits, point, decimals), the
//           exponent layout (d.dddddddd E+xx) and the words of NaN and the
//           infinities, each written backwards from the field's right end or,
//           for the list-style real, built as one word of 16 characters;
//   fields: an F, I or list-style field picks its digits and its layout and
//           writes them over the blanks of its place in the line.
#include "records/edit.h"

#include <array>
#include <bit>
#include <cstring>

#include "records/digits.h"
#include "records/pow10.h"

namespace records {
namespace {

using digits::Binary;
using digits::DigitText;

// ---------------------------------------------------------------- digits out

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

// ---------------------------------------------------------------- fields as words
// A field of up to 16 characters is built in one 128-bit word, the first
// character in the lowest byte, and stored at once.
static_assert(std::endian::native == std::endian::little, "a field's first character is its word's lowest byte");
using Word = digits::u128;

constexpr Word blank_bytes(int n) {  // n blanks, from the lowest byte up
  Word w = 0;
  for (int i = 0; i < n; ++i) w |= Word(' ') << (8 * i);
  return w;
}
constexpr Word all_blanks = blank_bytes(16);

constexpr Word low_bytes(int n) { return n >= 16 ? ~Word(0) : (Word(1) << (8 * n)) - 1; }

// The 8 decimal digits of n < 10^8 (leading zeros included) as characters, the
// first in the lowest byte: split into halves of four digits, each half into
// pairs, each pair into digits, every part in its own lane of the word (x *
// 10486 >> 20 is x / 100 for x < 10^4, x * 103 >> 10 is x / 10 for x < 100).
inline std::uint64_t eight_digits(std::uint32_t n) {
  std::uint64_t v = (n / 10000) | (std::uint64_t(n % 10000) << 32);
  const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007f0000007fu;
  v = ((v - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000fu;
  v = ((v - tens * 10) << 8) | tens;
  return v + 0x3030303030303030u;
}

int digit_count(std::uint64_t q) {  // 0 for q = 0
  const int t = (digits::bit_length(q) * 1233) >> 12;  // the count or one less
  return t + int(q >= pow10_u64[std::size_t(t)]);
}

// The digits of a value at d decimals, split at the point, as the fixed
// layout takes them: from a 64-bit integer q at d <= 19 decimals ...
struct SmallDigits {
  std::uint64_t ip = 0, fp = 0;  // q / 10^d and q % 10^d
  int ni = -1;                   // digits of ip where the caller knows them
  SmallDigits(std::uint64_t q, int d, int int_digits = -1) : ni(int_digits) {
    switch (d) {  // the common decimals divide by constants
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
    ip = q / pow10_u64[std::size_t(d)];
    fp = q % pow10_u64[std::size_t(d)];
  }
  int int_count(int) const { return ni >= 0 ? ni : digit_count(ip); }
  char* frac_back(char* end, int d) const { return digits_back(end, fp, d); }
  char* int_back(char* end, int, int n) const { return digits_back(end, ip, n); }
};

// ... or from a digit text of any length (digits followed by zeros).
struct TextDigits {
  const DigitText& t;
  int total() const { return t.n + t.zeros; }
  char at(int from_right) const {  // the digit at this place from the right, 0 the units
    if (from_right < t.zeros) return '0';
    const int j = t.n - 1 - (from_right - t.zeros);
    return j >= 0 ? t.text[j] : '0';
  }
  int int_count(int d) const { return total() > d ? total() - d : 0; }
  char* frac_back(char* end, int d) const {
    for (int i = 0; i < d; ++i) *--end = at(i);
    return end;
  }
  char* int_back(char* end, int d, int n) const {
    for (int i = 0; i < n; ++i) *--end = at(d + i);
    return end;
  }
};

// ---------------------------------------------------------------- layouts

// The fixed layout: [-][integer digits].[d decimals], right-justified in w
// characters ending at end; when the integer part is zero a single 0 stands
// before the point if the field has room for it. Returns false, writing
// nothing, when the value needs more than w characters.
template <class Digits>
[[gnu::always_inline]] inline bool fixed_back(char* end, int w, bool negative, const Digits& q, int d) {
  const int ni = q.int_count(d);
  int len = int(negative) + ni + 1 + d;
  const bool lone_zero = ni == 0 && len < w;
  len += int(lone_zero);
  if (len > w) return false;
  char* e = q.frac_back(end, d);
  *--e = '.';
  if (ni) e = q.int_back(e, d, ni);
  if (lone_zero) *--e = '0';
  if (negative) *--e = '-';
  return true;
}

void stars(char* p, int w) { std::memset(p, '*', std::size_t(w)); }

// NaN and the infinities in a field of width w: the word, or nullptr when
// the field is too narrow for it.
const char* nonfinite_word(const Binary& x, int w, const Convention& conv) {
  if (x.nan) return w >= 3 ? "NaN" : nullptr;
  if (conv.inf == InfStyle::Signed) {
    if (w < 3 || (w == 3 && x.negative)) return nullptr;
    if (w == 3) return "Inf";
    return x.negative ? (w > 8 ? "-Infinity" : "-Inf") : (w > 8 ? "+Infinity" : "+Inf");
  }
  if (x.negative) return w > 8 ? "-Infinity" : w >= 4 ? "-Inf" : nullptr;
  return w > 7 ? "Infinity" : w >= 3 ? "Inf" : nullptr;
}

void nonfinite_on_blanks(char* p, const Binary& x, int w, const Convention& conv) {
  const char* word = nonfinite_word(x, w, conv);
  if (!word) return stars(p, w);
  const std::size_t n = std::strlen(word);
  std::memcpy(p + w - n, word, n);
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

// The decimal exponent of a finite, non-zero 4-byte real, exactly: the first
// guess and one look in the table above.
int decimal_exponent(float v, const Binary& x) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7fffffffu;
  int E = digits::decimal_exponent_guess(x);
  if (E + 46 <= 83 && bits >= decade_floor_bits[E + 46]) ++E;
  return E;
}

// For each binade of the normal 4-byte reals (biased exponent 1 .. 254, the
// magnitude's bit pattern shifted down by 23): the decimal exponent of its
// least value, and the pattern from which on it is one more (none: all ones);
// a binade spans less than a decade, so at most one such pattern.
struct BinadeDecade {
  std::int32_t E;
  std::uint32_t next_from;
};
constexpr auto binade_decades = [] {
  std::array<BinadeDecade, 256> t{};
  for (std::uint32_t b = 1; b < 255; ++b) {
    const std::uint32_t least = b << 23, past = (b + 1) << 23;
    int k = 0;
    while (k + 1 < 84 && decade_floor_bits[k + 1] <= least) ++k;
    t[b].E = k - 45;
    t[b].next_from = k + 1 < 84 && decade_floor_bits[k + 1] < past ? decade_floor_bits[k + 1] : 0xffffffffu;
  }
  return t;
}();

// ---------------------------------------------------------------- fields

// The fixed layout of up to 8 digits q at d <= 7 decimals, built as one word
// that ends at its byte 15: the digits laid in bytes 8 .. 15, those before the
// decimals moved one byte down to make room for the point. For each d, which
// bytes those are and where the point stands.
struct DecimalsForm {
  Word ahead, after, point;
};
constexpr auto decimals_forms = [] {
  std::array<DecimalsForm, 8> t{};
  for (int d = 0; d < 8; ++d) {
    t[std::size_t(d)].after = ~low_bytes(16 - d);
    t[std::size_t(d)].ahead = low_bytes(16 - d) & ~low_bytes(8);
    t[std::size_t(d)].point = Word('.') << (8 * (15 - d));
  }
  return t;
}();
// For each first byte of the number: blanks below it, and the sign just before it.
struct LeadForm {
  Word blanks, keep, minus;  // minus: turns the blank before the number into '-'
};
constexpr auto lead_forms = [] {
  std::array<LeadForm, 17> t{};
  for (int start = 0; start <= 16; ++start) {
    t[std::size_t(start)].blanks = all_blanks & low_bytes(start);
    t[std::size_t(start)].keep = ~low_bytes(start);
    t[std::size_t(start)].minus = start > 0 ? Word(' ' ^ '-') << (8 * (start - 1)) : 0;
  }
  return t;
}();

// Fw.d (4 <= w <= 16) of the digits q < 10^8 at d <= 7 decimals, stored over
// the field's w characters from the word (the blanks before the number
// included) in two stores that overlap; false, writing nothing, when the
// value needs more than w characters.
bool fixed_word_on_blanks(char* p, std::uint64_t q, int w, int d, bool negative) {
  const int ni = digit_count(q) > d ? digit_count(q) - d : 0;  // digits before the point
  const int len = int(negative) + ni + 1 + d;
  const bool lone_zero = ni == 0 && len < w;
  if (len + int(lone_zero) > w) return false;
  const DecimalsForm& f = decimals_forms[std::size_t(d)];
  const Word digits = Word(eight_digits(std::uint32_t(q))) << 64;
  Word n = ((digits & f.ahead) >> 8) | (digits & f.after) | f.point;
  const LeadForm& lead = lead_forms[std::size_t(15 - d - ni - int(lone_zero))];
  n = (n & lead.keep) | lead.blanks;
  if (negative) n ^= lead.minus;
  const int skip = 16 - w;  // the word's bytes before the field
  if (w >= 8) {
    const std::uint64_t head = std::uint64_t(n >> (8 * skip)), tail = std::uint64_t(n >> 64);
    std::memcpy(p, &head, 8);
    std::memcpy(p + w - 8, &tail, 8);
  } else {
    const std::uint32_t head = std::uint32_t(n >> (8 * skip)), tail = std::uint32_t(n >> 96);
    std::memcpy(p, &head, 4);
    std::memcpy(p + w - 4, &tail, 4);
  }
  return true;
}

// The same for 4 <= w <= 8 and d <= 6 in a 64-bit word that ends at its byte 7
// (a number that fits has at most 7 digits, so the first of the 8 laid drops
// out when the digits before the decimals move down).
bool fixed_short_on_blanks(char* p, std::uint64_t q, int w, int d, bool negative) {
  const int ni = digit_count(q) > d ? digit_count(q) - d : 0;  // digits before the point
  const int len = int(negative) + ni + 1 + d;
  const bool lone_zero = ni == 0 && len < w;
  if (len + int(lone_zero) > w) return false;
  const std::uint64_t digits = eight_digits(std::uint32_t(q));
  const std::uint64_t after = d == 0 ? 0 : ~std::uint64_t(0) << (8 * (8 - d));  // the decimals' bytes
  std::uint64_t n = ((digits & ~after) >> 8) | (digits & after) | (std::uint64_t('.') << (8 * (7 - d)));
  const int start = 7 - d - ni - int(lone_zero);  // the number's first byte, its sign before it
  const std::uint64_t below = (std::uint64_t(1) << (8 * start)) - 1;
  n = (n & ~below) | (0x2020202020202020u & below);
  if (negative) n ^= std::uint64_t(' ' ^ '-') << (8 * (start - 1));
  if (w == 8) {
    std::memcpy(p, &n, 8);
  } else {
    const std::uint32_t head = std::uint32_t(n >> (8 * (8 - w))), tail = std::uint32_t(n >> 32);
    std::memcpy(p, &head, 4);
    std::memcpy(p + w - 4, &tail, 4);
  }
  return true;
}

// Fw.d of the digits q at d decimals, any w (out of line, so that the common
// fields above keep a small frame).
[[gnu::noinline]] char* edit_f_digits(char* p, std::uint64_t q, int w, int d, bool negative) {
  if (!fixed_back(p + w, w, negative, SmallDigits(q, d), d)) stars(p, w);
  return p + w;
}

// Fw.d of a value the 64-bit digits do not cover (2^30 or more, or more than
// 9 decimals), and of NaN and the infinities.
[[gnu::noinline]] char* edit_f_general(char* p, const Binary& x, int w, int d, const Convention& conv) {
  if (x.nan || x.inf) {
    nonfinite_on_blanks(p, x, w, conv);
    return p + w;
  }
  bool fits;
  if (d <= 19 && (x.m == 0 || x.e + digits::bit_length(x.m) <= 40)) {  // < 2^40 * 10^19 < 2^104
    const digits::u128 q = digits::at_decimals(x, d, conv.ties);
    if (q >> 64 == 0) {
      fits = fixed_back(p + w, w, x.negative, SmallDigits(std::uint64_t(q), d), d);
      if (!fits) stars(p, w);
      return p + w;
    }
  }
  // An integer part of more digits than the field has room for: asterisks,
  // without working out the digits (2^l2 <= |v|, and 2^l2 has at least
  // l2 * 1233 / 4096 + 1 digits).
  const int l2 = x.e + digits::bit_length(x.m) - 1;
  if (l2 >= 0 && int(x.negative) + ((l2 * 1233) >> 12) + 2 + d > w) {
    stars(p, w);
    return p + w;
  }
  DigitText t;
  digits::decimals_text(x, d, conv.ties, t);
  fits = fixed_back(p + w, w, x.negative, TextDigits{t}, d);
  if (!fits) stars(p, w);
  return p + w;
}

// The list-style real field's forms as words: 16 characters, that is the
// field (16 characters, or 15 and the blank after it).
//
// The fixed-point form of sig (9 or 8) digits, `before` of them (0 .. sig)
// before the point: the digits after the point stand in bytes 3 + before ..
// 3 + sig, those before it one byte further down, from byte 2; the point between
// them; before the digits a sign or a blank and, with no digit before the
// point, a 0; blanks elsewhere. So the number ends 4 characters before the
// field's end, at the end of its first 12 (or 11) characters. For each count
// of digits before the point, which bytes take the digits laid from byte 2,
// which those laid from byte 3, and the rest of the field.
struct FixedForm {
  Word ahead, after, frame[2];  // frame[1]: negative
};
constexpr auto fixed_forms = [] {
  std::array<std::array<FixedForm, 10>, 2> t{};  // [sig - 8][before]
  for (int sig = 8; sig <= 9; ++sig) {
    for (int before = 0; before <= sig; ++before) {
      FixedForm& f = t[std::size_t(sig - 8)][std::size_t(before)];
      f.ahead = low_bytes(2 + before) & ~low_bytes(2);
      f.after = low_bytes(3 + sig) & ~low_bytes(3 + before);
      for (int negative = 0; negative <= 1; ++negative) {
        Word w = all_blanks & ~(f.ahead | f.after) & ~(Word(0xff) << (8 * (2 + before)));
        w |= Word('.') << (8 * (2 + before));
        const int sign_at = before == 0 ? 0 : 1;
        if (before == 0) w = (w & ~(Word(0xff) << 8)) | (Word('0') << 8);
        if (negative) w = (w & ~(Word(0xff) << (8 * sign_at))) | (Word('-') << (8 * sign_at));
        f.frame[negative] = w;
      }
    }
  }
  return t;
}();

[[gnu::always_inline]] inline Word list_fixed_word(std::uint32_t q, int before, int sig, bool negative) {
  // The digits as laid from byte 3, in the word's two halves, and as laid from byte 2.
  std::uint64_t lo, hi;
  if (sig == 9) {
    const std::uint64_t w = eight_digits(q % 100000000u);
    lo = (std::uint64_t('0' + q / 100000000u) << 24) | (w << 32);
    hi = w >> 32;
  } else {
    const std::uint64_t w = eight_digits(q);
    lo = w << 24;
    hi = w >> 40;
  }
  const std::uint64_t ahead_lo = (lo >> 8) | (hi << 56), ahead_hi = hi >> 8;
  const FixedForm& f = fixed_forms[std::size_t(sig - 8)][std::size_t(before)];
  const Word frame = f.frame[negative];
  const std::uint64_t out_lo = (ahead_lo & std::uint64_t(f.ahead)) | (lo & std::uint64_t(f.after)) | std::uint64_t(frame);
  const std::uint64_t out_hi =
      (ahead_hi & std::uint64_t(f.ahead >> 64)) | (hi & std::uint64_t(f.after >> 64)) | std::uint64_t(frame >> 64);
  return (Word(out_hi) << 64) | out_lo;
}

// The exponent form, [-]d.dddddddd E+xx from 9 digits q and the exponent E of
// the first, right-justified in the field's width (16 or 15).
Word list_exponent_word(std::uint32_t q, int E, int width, bool negative) {
  const int a = E < 0 ? -E : E;
  std::uint16_t pair;
  std::memcpy(&pair, &digit_pairs[std::size_t(2 * a)], 2);
  const Word w = ' ' | (Word(negative ? '-' : ' ') << 8) | (Word('0' + q / 100000000u) << 16) |
                 (Word('.') << 24) | (Word(eight_digits(q % 100000000u)) << 32) |
                 (Word('E') << 96) | (Word(E < 0 ? '-' : '+') << 104) | (Word(pair) << 112);
  return width == 16 ? w : (w >> 8) | (Word(' ') << 120);
}

// The rare list-style reals, written the long way into a field of blanks:
// NaN, the infinities, zero, and 10^8 in the earlier editions' fixed form.
Word list_rare_word(const Binary& x, const Convention& conv) {
  char f[16];
  std::memset(f, ' ', sizeof f);
  const int width = conv.list_real_width, sig = conv.list_sig_digits;
  if (x.nan || x.inf) {
    nonfinite_on_blanks(f, x, width, conv);
  } else if (x.m == 0) {  // 0 with sig - 1 decimals
    fixed_back(f + width - 4, width - 4, x.negative, SmallDigits(0, 0), sig - 1);
  } else {  // "100000000."
    fixed_back(f + width - 4, width - 4, x.negative, SmallDigits(pow10_u64[8], 0), 0);
  }
  Word w;
  std::memcpy(&w, f, sizeof w);
  return w;
}

// The list-style real field of a value, as a word.
[[gnu::always_inline]] inline Word list_real_word(float v, const Convention& conv) {
  const int sig = conv.list_sig_digits;  // 9 or 8: digits of the fixed-point form
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  if (magnitude - 1 >= 0x7f7fffffu) [[unlikely]]  // zero, the infinities and NaN
    return list_rare_word(digits::decompose(v), conv);
  const std::uint32_t biased = magnitude >> 23;
  Binary x;
  x.m = (magnitude & 0x7fffffu) | (biased != 0 ? 0x800000u : 0u);
  x.e = int(biased != 0 ? biased : 1) - 150;
  x.negative = bits != magnitude;
  const BinadeDecade& binade = binade_decades[biased];
  const int exact_E = biased != 0 ? binade.E + int(magnitude >= binade.next_from) : decimal_exponent(v, x);
  int E = exact_E;  // rounding can only carry it into the next decade
  std::uint64_t q = digits::at_decimals_of_float(x, sig - 1 - E, conv.ties);
  if (q == pow10_u64[std::size_t(sig)]) {
    q = pow10_u64[std::size_t(sig - 1)];
    ++E;
  }
  // Fixed-point form for 0.1 <= |v| < 10^9 (current), 0.1 <= |v| <= 10^8 (earlier).
  if (E >= -1 && E <= sig - 1) return list_fixed_word(std::uint32_t(q), E + 1, sig, x.negative);
  if (sig == 8 && E == 8 && q == pow10_u64[7]) return list_rare_word(x, conv);
  // The exponent form always carries 9 significant digits, rounded afresh
  // from the value's own exponent: a carry of the 8-digit rounding above
  // (9.9999999|7E-07 to 1.0000000E-06) says nothing of the 9 digits.
  if (sig != 9) {
    E = exact_E;
    q = digits::at_decimals_of_float(x, 8 - E, conv.ties);
    if (q == pow10_u64[9]) {
      q = pow10_u64[8];
      ++E;
    }
  }
  return list_exponent_word(std::uint32_t(q), E, conv.list_real_width, x.negative);
}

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

// The last fields written for a few values. Listings repeat many values (a
// group's mean well and spread on every tract of the group, a share twice on
// a line), and a field met again is copied instead of formed again: 256
// entries indexed by a hash of the bit pattern, each the value, the field
// width it was written for and its 16 characters. Measured on the full-size
// allocator run, about a tenth of its time.
struct RecentFields {
  struct Entry {
    std::uint32_t bits;
    int width;  // 0: empty
    char text[16];
  };
  Entry e[256];

  Entry& slot(std::uint32_t bits) { return e[(bits * 0x9E3779B1u) >> 24]; }
};
thread_local constinit RecentFields recent_fields{};  // all empty

}  // namespace

char* edit_i_on_blanks(char* p, std::int32_t v, int w) {
  char buf[16];
  char* const end = buf + sizeof buf;
  const char* s = int_back(end, v);
  const int n = int(end - s);
  if (n > w) {
    stars(p, w);
  } else {
    std::memcpy(p + w - n, s, std::size_t(n));
  }
  return p + w;
}

char* list_int_on_blanks(char* p, std::int32_t v) {
  int_back(p + 11, v);  // at most 11 characters: always room
  return p + 11;
}

char* edit_f_other_on_blanks(char* p, float v, int w, int d, const Convention& conv) {
  const Binary x = digits::decompose(v);
  // The common field: a value below 2^30 with at most 9 decimals, rounded in
  // 64-bit integers (m * 10^d < 2^24 * 10^9 < 2^54).
  if (!x.nan && !x.inf && unsigned(d) <= 9 && x.e + digits::bit_length(x.m) <= 30) {
    const std::uint64_t q = std::uint64_t(digits::at_decimals<64>(x, d, conv.ties));
    // The fields of the programs.
    if (q < pow10_u64[8] && d <= 6 && w >= 4 && w <= 8) {
      if (!fixed_short_on_blanks(p, q, w, d, x.negative)) stars(p, w);
      return p + w;
    }
    if (q < pow10_u64[8] && d <= 7 && w >= 4 && w <= 16) {
      if (!fixed_word_on_blanks(p, q, w, d, x.negative)) stars(p, w);
      return p + w;
    }
    return edit_f_digits(p, q, w, d, x.negative);
  }
  return edit_f_general(p, x, w, d, conv);
}

namespace {
// A field not among the recent ones: formed, written, and kept in its slot.
[[gnu::noinline]] char* list_real_new_field(char* p, float v, const Convention& conv, RecentFields::Entry& slot) {
  const Word w = list_real_word(v, conv);
  std::memcpy(p, &w, sizeof w);
  std::memcpy(&slot.bits, &v, sizeof v);
  slot.width = conv.list_real_width;
  std::memcpy(slot.text, &w, sizeof w);
  return p + conv.list_real_width;
}
}  // namespace

char* list_real_on_blanks(char* p, float v, const Convention& conv) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  RecentFields::Entry& slot = recent_fields.slot(bits);
  if (slot.width == conv.list_real_width && slot.bits == bits) {
    std::memcpy(p, slot.text, 16);  // 15 or 16 characters and, for 15, the blank after
    return p + conv.list_real_width;
  }
  return list_real_new_field(p, v, conv, slot);
}

// The std::string forms: the field's blanks, then the same writing.
namespace {
char* blank_field(std::string& out, int w) {
  const std::size_t start = out.size();
  out.resize(start + std::size_t(w), ' ');
  return out.data() + start;
}
}  // namespace

void edit_i(std::string& out, std::int32_t v, int w) { edit_i_on_blanks(blank_field(out, w), v, w); }

void list_int(std::string& out, std::int32_t v) { list_int_on_blanks(blank_field(out, 11), v); }

void edit_f(std::string& out, float v, int w, int d, const Convention& conv) {
  edit_f_on_blanks(blank_field(out, w), v, w, d, conv);
}

void list_real(std::string& out, float v, const Convention& conv) {
  const Word w = list_real_word(v, conv);
  char f[sizeof w];
  std::memcpy(f, &w, sizeof w);
  out.append(f, std::size_t(conv.list_real_width));
}

}  // namespace records

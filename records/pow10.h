// Powers of ten, exact, for the integer and floating-point work of reading and
// writing numbers.
#pragma once
#include <array>
#include <cstdint>

namespace records {

// 10^k for k = 0 .. 19, the powers an unsigned 64-bit integer holds.
inline constexpr auto pow10_u64 = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t r = 1;
  for (auto& x : t) {
    x = r;
    r *= 10;
  }
  return t;
}();

// 10^k for k = 0 .. 22, the powers an 8-byte real holds exactly.
inline constexpr double pow10_f64[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^p for p = -31 .. 53 as a 63-bit c and a power of two: 10^p = (c + r) * 2^t
// with 2^62 <= c < 2^63 and 0 <= r < 1 (r = 0 for p = 0 .. 27, where 5^p fits
// 63 bits). Enough to scale every finite, non-zero 4-byte real to 8 or
// 9 significant digits with one multiplication.
struct Pow10Normal {
  std::uint64_t c;
  int t;
};
inline constexpr int pow10_normal_first = -31, pow10_normal_last = 53, pow10_normal_exact_last = 27;

inline constexpr auto pow10_normal = [] {
  using u128 = unsigned __int128;
  std::array<Pow10Normal, pow10_normal_last - pow10_normal_first + 1> table{};
  for (int p = pow10_normal_first; p <= pow10_normal_last; ++p) {
    // 10^p = 5^p * 2^p; 5^53 < 2^124.
    u128 five = 1;
    for (int k = 0; k < (p < 0 ? -p : p); ++k) five *= 5;
    int bits = 0;
    while (bits < 128 && (five >> bits) != 0) ++bits;
    Pow10Normal& entry = table[std::size_t(p - pow10_normal_first)];
    if (p >= 0) {  // the top 63 bits of 5^p
      entry.c = std::uint64_t(bits <= 63 ? five << (63 - bits) : five >> (bits - 63));
      entry.t = p + bits - 63;
    } else {  // 2^(62 + bits) / 5^-p, by long division, bit by bit
      u128 rest = 0;
      std::uint64_t q = 0;
      for (int k = 62 + bits; k >= 0; --k) {
        rest = 2 * rest + (k == 62 + bits ? 1 : 0);
        q <<= 1;
        if (rest >= five) {
          rest -= five;
          q |= 1;
        }
      }
      entry.c = q;
      entry.t = p - 62 - bits;
    }
  }
  return table;
}();
static_assert(pow10_normal[std::size_t(-pow10_normal_first)].c == std::uint64_t(1) << 62);
static_assert(pow10_normal[std::size_t(-1 - pow10_normal_first)].c == 0x6666666666666666u);  // 2^65 / 5
static_assert(pow10_normal[std::size_t(-1 - pow10_normal_first)].t == -66);

}  // namespace records

// Digits and point places of plainly written reals whose quotient mant / 10^frac
// lies nearest a midpoint between two 4-byte reals: where a conversion that
// rounds twice, or from an approximate product, goes wrong if it goes wrong
// anywhere.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

namespace plaincases {

// The mantissas from m - reach to m + reach, m the one nearest mid * 10^frac,
// mid the midpoint above the positive 4-byte real f; each that lies in
// [1, 2^53) goes to each(mant).
template <class Each>
void around_midpoint(float f, int frac, int reach, Each&& each) {
  const double mid = (double(f) + double(std::nextafter(f, INFINITY))) / 2;  // exact: 25 bits
  const long double scaled = (long double)mid * std::pow(10.0L, frac);
  if (!(scaled < 0x1p53L) || scaled < 1) return;
  const std::int64_t m = std::llroundl(scaled);
  for (std::int64_t k = m - reach; k <= m + reach; ++k)
    if (k >= 1 && k < (std::int64_t(1) << 53)) each(std::uint64_t(k));
}

// The positive 4-byte reals from `from` up to `to` (bit patterns, to not
// included), every `stride`-th.
template <class Each>
void every_float(std::uint32_t from, std::uint32_t to, std::uint32_t stride, Each&& each) {
  for (std::uint64_t b = from; b < to; b += stride) each(std::bit_cast<float>(std::uint32_t(b)));
}

}  // namespace plaincases

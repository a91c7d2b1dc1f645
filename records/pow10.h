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

}  // namespace records

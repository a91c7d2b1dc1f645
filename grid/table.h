// A fixed-size table addressed from 1 to N, as the per-group and per-list
// tables of the allocators and the surface-water builder are.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace grid {

// An index outside 1 .. N is a fault of the program, never of the data (the
// passes test group numbers before they use them): it throws.
template <class T, int N>
class Table {
 public:
  static constexpr int size = N;
  static constexpr bool holds(int k) { return k >= 1 && k <= N; }
  T& operator()(int k) { return v_[at(k)]; }
  const T& operator()(int k) const { return v_[at(k)]; }
  void clear() { v_.fill(T()); }

 private:
  static std::size_t at(int k) {
    if (!holds(k)) throw std::out_of_range("table index " + std::to_string(k) + " outside 1 to " + std::to_string(N));
    return std::size_t(k - 1);
  }
  std::array<T, N> v_{};
};

}  // namespace grid

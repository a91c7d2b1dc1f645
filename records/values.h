// Items of a write statement: an integer, a real or a text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

struct Val {
  enum Kind { Int, Real, Text } kind;
  std::int32_t i = 0;
  float f = 0.0f;
  std::string_view s;

  Val(int v) : kind(Int), i(v) {}
  Val(float v) : kind(Real), f(v) {}
  Val(const char* v) : kind(Text), s(v) {}
  Val(std::string_view v) : kind(Text), s(v) {}
  Val(const std::string& v) : kind(Text), s(v) {}
  Val(double) = delete;  // every real of the suite is 4-byte: say float
};

}  // namespace records

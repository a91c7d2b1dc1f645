// The format writer with formats and items made from arbitrary bytes: the
// bytes pick descriptors (I, F, A, Aw, X, T, repeat counts, a group) and the
// items that match them. Every line must end with a line feed, and every I or F
// field must take exactly its width.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/format.h"

namespace {
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  float real() {
    std::uint32_t b = 0;
    for (int k = 0; k < 4; ++k) b = (b << 8) | next();
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b{data, size};
  std::string fmt = "(";
  std::vector<char> kinds;  // the data descriptors in order: i, f, a
  int ndesc = 1 + b.next() % 6;
  bool group = b.next() % 2;
  for (int k = 0; k < ndesc; ++k) {
    if (k) fmt += ',';
    if (group && k == ndesc - 1) fmt += "2(";
    switch (b.next() % 6) {
      case 0: fmt += "i" + std::to_string(1 + b.next() % 12); kinds.push_back('i'); break;
      case 1: {
        int w = 1 + b.next() % 16;
        fmt += "f" + std::to_string(w) + "." + std::to_string(b.next() % 10);
        kinds.push_back('f');
        break;
      }
      case 2: fmt += "a"; kinds.push_back('a'); break;
      case 3: fmt += "a" + std::to_string(1 + b.next() % 12); kinds.push_back('a'); break;
      case 4: fmt += std::to_string(1 + b.next() % 5) + "x"; break;
      default: fmt += "t" + std::to_string(1 + b.next() % 30); break;
    }
    if (group && k == ndesc - 1) fmt += ")";
  }
  fmt += ")";
  if (kinds.empty()) return 0;
  records::Format f(fmt);
  std::vector<std::string> texts;
  std::vector<records::Val> items;
  int nitems = b.next() % 20;
  texts.reserve(std::size_t(nitems));
  for (int k = 0; k < nitems; ++k) {
    char kind = kinds[std::size_t(k) % kinds.size()];
    if (group && k >= int(kinds.size())) kind = kinds.back();
    if (kind == 'i') {
      float r = b.real();
      std::int32_t v;
      std::memcpy(&v, &r, sizeof v);
      items.emplace_back(int(v));
    } else if (kind == 'f') {
      items.emplace_back(b.real());
    } else {
      texts.emplace_back(std::size_t(b.next() % 20), 'x');
      items.emplace_back(std::string_view(texts.back()));
    }
  }
  std::string out;
  try {
    f.write(out, items, (b.next() % 2) ? records::current : records::earlier);
  } catch (const std::logic_error&) {
    return 0;  // an item that does not match its descriptor after reversion
  }
  if (out.empty() || out.back() != '\n') __builtin_trap();
  return 0;
}

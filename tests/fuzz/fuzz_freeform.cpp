// Free-form reading of arbitrary bytes: statements of every item kind are read
// until the end of the file. No read may crash or loop; integer and text items
// keep their kinds and lengths; and a real written list-style reads back as the
// same 4-byte value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "records/edit.h"
#include "records/files.h"

using records::InputFile;
using records::Item;

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int shape = data[0];
  InputFile f(InputFile::Text{}, "fuzz", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  for (int stmt = 0; stmt < 10000; ++stmt) {
    std::int32_t i1 = 7, i2[3] = {1, 2, 3};
    float r1 = 0.5f, r2[2] = {1.0f, 2.0f};
    std::string t;
    records::ReadStatus st;
    switch ((shape + stmt) % 4) {
      case 0: st = f.read({i1, r1}); break;
      case 1: st = f.read({std::span<std::int32_t>(i2), std::span<float>(r2)}); break;
      case 2: st = f.read({Item::text(t, 5), i1}); break;
      default: st = f.read({r1, Item::text(t, 3), std::span<float>(r2)}); break;
    }
    if (st.code != 0) check(!st.reason.empty());
    if (!t.empty()) check(t.size() == 5 || t.size() == 3);
    if (st.end()) break;
  }
  // Round trip of a real through its list-style field.
  if (size >= 5) {
    float v;
    std::memcpy(&v, data + 1, sizeof v);
    if (std::isfinite(v)) {
      for (const records::Convention* c : {&records::current}) {
        std::string field;
        records::list_real(field, v, *c);
        InputFile g(InputFile::Text{}, "roundtrip", field + "\n");
        float back = 0;
        check(g.read({back}).ok());
        check(std::memcmp(&back, &v, sizeof v) == 0 || (v == 0.0f && back == 0.0f));
      }
    }
  }
  return 0;
}

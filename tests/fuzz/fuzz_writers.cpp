// The number writers on values made from arbitrary bytes, against the fields
// worked out from the C library's exact conversion: each 4-byte group is a bit
// pattern, written as a real under every F field of the programs and as a
// list-style real in both conventions, and as an integer under every I field
// and as a list-style integer. Any difference stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number_reference.h"
#include "records/edit.h"

namespace {

void differ(const char* what, std::uint32_t bits, const char* got, int n, const char* want) {
  std::fprintf(stderr, "%s of pattern 0x%08x: got \"%.*s\", want \"%s\"\n", what, unsigned(bits), n, got, want);
  std::abort();
}

void check(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  const struct {
    const records::Convention& conv;
    const numref::Style& style;
  } conventions[] = {{records::current, numref::current_style}, {records::earlier, numref::earlier_style}};
  const struct {
    int w, d;
  } f_fields[] = {{6, 1}, {7, 1}, {9, 2}, {10, 2}, {12, 0}};
  char want[48], got[64];
  for (const auto& c : conventions) {
    for (const auto& fd : f_fields) {
      const std::string w = numref::f_field(v, fd.w, fd.d, c.style);
      std::memset(got, ' ', sizeof got);
      records::edit_f_on_blanks(got, v, fd.w, fd.d, c.conv);
      if (std::memcmp(got, w.data(), w.size()) != 0) differ("F field", bits, got, fd.w, w.c_str());
    }
    const std::string w = numref::list_real_field(v, c.style);
    std::memset(got, ' ', sizeof got);
    records::list_real_on_blanks(got, v, c.conv);
    if (std::memcmp(got, w.data(), w.size()) != 0) differ("list-style real", bits, got, int(w.size()), w.c_str());
  }
  const auto i = std::int32_t(bits);
  for (const int w : {5, 6, 8}) {
    numref::i_field(i, w, want);
    std::memset(got, ' ', sizeof got);
    records::edit_i_on_blanks(got, i, w);
    if (std::memcmp(got, want, std::size_t(w)) != 0) differ("I field", bits, got, w, want);
  }
  numref::list_int_field(i, want);
  std::memset(got, ' ', sizeof got);
  records::list_int_on_blanks(got, i);
  if (std::memcmp(got, want, 11) != 0) differ("list-style integer", bits, got, 11, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t k = 0; k + 4 <= size; k += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data + k, sizeof bits);
    check(bits);
  }
  return 0;
}

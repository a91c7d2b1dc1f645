// The readers of what runyears finds in a tree, on arbitrary bytes: a year's
// record (the first byte 0), or a check file and a console (otherwise). A
// record that is read is written back the same way it reads: written and
// read again, it gives the same text. Nothing may crash or hang.
#include <cstdint>
#include <string>

#include "record.h"
#include "totals.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == 0) {
    const std::optional<runyears::YearRecord> r = runyears::parse_record(text);
    if (!r) return 0;
    const std::string written = runyears::record_text(*r);
    const std::optional<runyears::YearRecord> again = runyears::parse_record(written);
    check(again.has_value());
    check(runyears::record_text(*again) == written);
    return 0;
  }
  const runyears::Kind kind = data[0] & 1 ? runyears::Kind::allocator : runyears::Kind::surfacewater;
  const runyears::Totals t = runyears::read_totals(kind, text);
  check(!t.pumping.empty() && !t.recharge.empty() && !t.acres.empty());
  check(runyears::count_warnings(text) >= 0);
  return 0;
}

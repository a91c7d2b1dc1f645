// The readers of what runyears reads from outside, on arbitrary bytes: a
// year's record (first byte 0), a period file (1), a check file and a console
// (2 and 3). A record that is read is written back the way it reads: written
// and read again, it gives the same text. A period is refused with a message
// or gives years from 1000 to 9999 with factors above zero. Nothing may crash
// or hang.
#include <cstdint>
#include <string>

#include "runs/record.h"
#include "runs/totals.h"
#include "tools/runyears/period.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const std::optional<runyears::YearRecord> r = runyears::parse_record(text);
      if (!r) return 0;
      const std::string written = runyears::record_text(*r);
      const std::optional<runyears::YearRecord> again = runyears::parse_record(written);
      check(again.has_value());
      check(runyears::record_text(*again) == written);
      return 0;
    }
    case 1: {
      std::vector<runyears::PeriodYear> years;
      try {
        years = runyears::years_from_text(text, "period.txt", "0.7187758");
      } catch (const runyears::PeriodError& e) {
        check(std::string(e.what()).rfind("period.txt", 0) == 0);
        return 0;
      }
      check(!years.empty());
      for (const runyears::PeriodYear& y : years) {
        check(y.year.size() == 4 && y.year >= "1000" && y.year <= "9999");
        check(runyears::valid_factor(y.factor));
      }
      return 0;
    }
    default: {
      const runyears::Kind kind = data[0] % 4 == 2 ? runyears::Kind::allocator : runyears::Kind::surfacewater;
      const runyears::Totals t = runyears::read_totals(kind, text);
      check(!t.pumping.empty() && !t.recharge.empty() && !t.acres.empty());
      check(runyears::count_warnings(text) >= 0);
      return 0;
    }
  }
}

// The reader of a year's stored budget, on arbitrary bytes: the bytes are
// taken as a store's body and sealed with their checksum, so that the reader
// itself is reached. A store that is read is written back the way it reads:
// written and read again, it gives the same text. Nothing may crash or hang.
#include <zlib.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "budget/budget_store.h"

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = "arraytool stored budget 1\n" + std::string(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
  char end[32];
  std::snprintf(end, sizeof end, "end %08" PRIx32 "\n", std::uint32_t(crc));
  text += end;
  std::string why;
  const std::optional<arraytool::StoredBudget> s = arraytool::parse_stored_budget(text, why);
  if (!s) {
    check(!why.empty());
    return 0;
  }
  const std::string written = arraytool::stored_budget_text(*s);
  const std::optional<arraytool::StoredBudget> again = arraytool::parse_stored_budget(written, why);
  check(again.has_value());
  check(arraytool::stored_budget_text(*again) == written);
  return 0;
}

// Fixed-format reads of arbitrary bytes: "(326i2)" records until the end of the
// file, and "(G32.0)" of a text. A bad field stops the run with its reason;
// nothing else may happen, and a field's value always fits two characters.
#include <cstdint>
#include <string>

#include "records/files.h"
#include "records/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  records::InputFile f(records::InputFile::Text{}, "fuzz", text);
  try {
    for (int k = 0; k < 1000; ++k) {
      std::int32_t row[326];
      f.read_i2(row);
      for (auto v : row)
        if (v < -9 || v > 99) __builtin_trap();
    }
  } catch (const records::RunStop&) {
  }
  try {
    records::read_g32(text.substr(0, 40), "fuzz");
  } catch (const records::RunStop&) {
  }
  return 0;
}

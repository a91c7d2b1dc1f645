// Numeric records of arbitrary bytes read by the record reader and read one by
// one by the free-form rules: the same values (bit for bit), the same lines,
// the same stop, with plain lines read the scalar way and the wide way (where
// the processor has it). The first byte chooses the kinds of the items.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/bulk.h"
#include "records/stop.h"

using records::InputFile;
using records::Item;
using records::RecordReader;
using records::Slot;

static void check(bool ok) {
  if (!ok) __builtin_trap();
}

namespace {

struct Outcome {
  std::vector<std::uint32_t> values;  // the values of every record, then its line
  std::string stop;
};

Outcome one_by_one(const std::string& text, const std::vector<Item::Kind>& kinds) {
  Outcome o;
  InputFile f(InputFile::Text{}, "fuzz", text);
  Slot v[4] = {{0}, {0}, {0}, {0}};
  std::vector<Item> items;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    items.push_back(kinds[k] == Item::Int ? Item(v[k].i) : Item(v[k].r));
  try {
    while (f.next_record(std::span<const Item>(items))) {
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &v[k], 4);
        o.values.push_back(bits);
      }
      o.values.push_back(std::uint32_t(f.line()));
    }
  } catch (const records::RunStop& s) {
    o.stop = s.what();
  }
  return o;
}

Outcome by_reader(const std::string& text, const std::vector<Item::Kind>& kinds) {
  Outcome o;
  InputFile f(InputFile::Text{}, "fuzz", text);
  const std::vector<Slot> initial(kinds.size(), Slot{0});
  try {
    RecordReader reader(f, kinds, initial);
    RecordReader::Records run;
    while (reader.next(run)) {
      for (int n = 0; n < run.count; ++n) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
          std::uint32_t bits;
          std::memcpy(&bits, &run.values[std::size_t(n) * kinds.size() + k], 4);
          o.values.push_back(bits);
        }
        o.values.push_back(std::uint32_t(run.first_line + n));
      }
    }
  } catch (const records::RunStop& s) {
    o.stop = s.what();
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::vector<Item::Kind> kinds;
  const int n = 1 + (data[0] & 3);
  for (int k = 0; k < n; ++k) kinds.push_back((data[0] >> (2 + k)) & 1 ? Item::Real : Item::Int);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome a = one_by_one(text, kinds);
  for (const bool wide : {false, true}) {
    records::set_wide_lines(wide);
    const Outcome b = by_reader(text, kinds);
    check(a.stop == b.stop);
    check(a.values == b.values);
  }
  return 0;
}

// Numeric records of arbitrary bytes read by the record reader and read one by
// one by the free-form rules: the same values (bit for bit), the same lines,
// the same stop, with plain lines read the scalar way and the wide way (where
// the processor has it); and streamed from a file in pieces, small and large,
// then read on from where the stream stopped taking them. The first byte
// chooses the kinds of the items.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

void add_record(Outcome& o, const Slot* v, std::size_t width, std::uint32_t line) {
  for (std::size_t k = 0; k < width; ++k) {
    std::uint32_t bits;
    std::memcpy(&bits, &v[k], 4);
    o.values.push_back(bits);
  }
  o.values.push_back(line);
}

// The records of f read one by one by the free-form rules.
Outcome one_by_one(InputFile& f, const std::vector<Item::Kind>& kinds) {
  Outcome o;
  Slot v[4] = {{0}, {0}, {0}, {0}};
  std::vector<Item> items;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    items.push_back(kinds[k] == Item::Int ? Item(v[k].i) : Item(v[k].r));
  try {
    while (f.next_record(std::span<const Item>(items))) add_record(o, v, kinds.size(), std::uint32_t(f.line()));
  } catch (const records::RunStop& s) {
    o.stop = s.what();
  }
  return o;
}

void read_on(Outcome& o, InputFile& f, const std::vector<Item::Kind>& kinds, const std::vector<Slot>& before) {
  RecordReader reader(f, kinds, before);
  RecordReader::Records run;
  while (reader.next(run))
    for (int n = 0; n < run.count; ++n)
      add_record(o, &run.values[std::size_t(n) * kinds.size()], kinds.size(), std::uint32_t(run.first_line + n));
}

Outcome by_reader(const std::string& text, const std::vector<Item::Kind>& kinds) {
  Outcome o;
  InputFile f(InputFile::Text{}, "fuzz", text);
  try {
    read_on(o, f, kinds, std::vector<Slot>(kinds.size(), Slot{0}));
  } catch (const records::RunStop& s) {
    o.stop = s.what();
  }
  return o;
}

// Every line up to the first that is not a plain record holds one record, so
// the streamed records are on lines 1, 2, ...
Outcome streamed(const std::string& path, const std::vector<Item::Kind>& kinds, std::size_t piece) {
  Outcome o;
  std::uint32_t line = 0;
  try {
    records::PlainStream s = records::stream_plain_records(
        path, kinds, std::vector<Slot>(kinds.size(), Slot{0}),
        [&](const Slot* v, int count) {
          for (int n = 0; n < count; ++n) add_record(o, v + std::size_t(n) * kinds.size(), kinds.size(), ++line);
          return count;
        },
        piece);
    check(s.read);
    if (s.rest) read_on(o, *s.rest, kinds, s.last);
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
  InputFile held(InputFile::Text{}, "fuzz", text);
  const Outcome a = one_by_one(held, kinds);
  for (const records::LineWay way : {records::LineWay::scalar, records::LineWay::sse2, records::LineWay::avx512,
                                     records::LineWay::avx512_grouped}) {
    records::set_line_way(way);
    const Outcome b = by_reader(text, kinds);
    check(a.stop == b.stop);
    check(a.values == b.values);
  }
  struct Scratch {
    std::string path = "/tmp/fuzz_bulk." + std::to_string(::getpid());
    ~Scratch() { ::unlink(path.c_str()); }
  };
  static const Scratch scratch;
  const std::string& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    check(bool(out.flush()));
  }
  InputFile on_disk(path, records::current);
  const Outcome from_file = one_by_one(on_disk, kinds);
  for (const std::size_t piece : {std::size_t(1) + size % 97, std::size_t(1) << 20}) {
    // the scalar way for the small pieces, one of the others for the large
    records::set_line_way(piece <= 1024 ? records::LineWay::scalar
                                        : records::LineWay(1 + (data[0] >> 6) % 3));
    const Outcome c = streamed(path, kinds, piece);
    check(from_file.stop == c.stop);
    check(from_file.values == c.values);
  }
  return 0;
}

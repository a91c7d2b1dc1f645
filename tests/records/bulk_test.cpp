// Reading a long file of numeric records on two threads must give exactly what
// reading the records one after the other gives: the same values, the same
// line numbers, the same stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/bulk.h"
#include "records/stop.h"
#include "test_files.h"

namespace {

using records::Item;
using records::RecordReader;
using records::Slot;

// Every way of reading lines (those the processor does not have read as the
// best it has), with its name for the messages.
using records::LineWay;
constexpr LineWay ways[] = {LineWay::scalar, LineWay::sse2, LineWay::avx512, LineWay::avx512_grouped};
const char* name_of(LineWay w) {
  return w == LineWay::scalar ? "" : w == LineWay::sse2 ? " (sse2)" : w == LineWay::avx512 ? " (avx512)" : " (avx512, grouped)";
}

// One way of reading lines switched on for one test.
struct WideLines {
  explicit WideLines(LineWay w) { records::set_line_way(w); }
  ~WideLines() { records::set_best_line_way(); }
};

constexpr Item::Kind kinds[] = {Item::Int, Item::Int, Item::Int, Item::Int, Item::Real, Item::Real};

// One record as read: its six values as bit patterns and its line.
struct Seen {
  std::uint32_t bits[6];
  int line;
  bool operator==(const Seen&) const = default;
};

struct Outcome {
  std::vector<Seen> records;
  std::string stop;  // the stop message, if the reading stopped
};

Outcome one_by_one(const std::string& path) {
  Outcome o;
  records::InputFile f(path, records::current);
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  float x = 0.0f, y = 0.0f;
  try {
    while (f.next_record({a, b, c, d, x, y})) {
      Seen s{};
      std::memcpy(&s.bits[0], &a, 4);
      std::memcpy(&s.bits[1], &b, 4);
      std::memcpy(&s.bits[2], &c, 4);
      std::memcpy(&s.bits[3], &d, 4);
      std::memcpy(&s.bits[4], &x, 4);
      std::memcpy(&s.bits[5], &y, 4);
      s.line = f.line();
      o.records.push_back(s);
    }
  } catch (const records::RunStop& e) {
    o.stop = e.what();
  }
  return o;
}

// The records a reader made by `make` gives, with their lines, after those of
// o; and the stop, if the reading stopped.
template <class Make>
void read_on(Outcome& o, Make&& make) {
  try {
    const std::unique_ptr<RecordReader> reader = make();
    RecordReader::Records run;
    while (reader->next(run)) {
      for (int n = 0; n < run.count; ++n) {
        Seen s{};
        std::memcpy(s.bits, run.values + 6 * n, sizeof s.bits);
        s.line = run.first_line + n;
        o.records.push_back(s);
      }
    }
  } catch (const records::RunStop& e) {
    o.stop = e.what();
  }
}

// How the records of whole plain pieces are taken as they are read, if at all.
enum class Taking { none, all, refusing };

// The records taken by the pieces carry no line: they are given the line
// that follows the record before them, which is theirs when they are what
// reading one by one gives.
Outcome on_two_threads(const std::string& path, Taking taking = Taking::none) {
  Outcome o;
  records::InputFile f(path, records::current);
  const Slot initial[6] = {{0}, {0}, {0}, {0}, {0}, {0}};
  int taken_pieces = 0;
  RecordReader::Take take;
  if (taking != Taking::none)
    take = [&](const Slot* v, int count) {
      // the refusing taker turns down every third piece after the second,
      // having looked at a few of its records
      if (taking == Taking::refusing && ++taken_pieces > 2 && taken_pieces % 3 == 0) return false;
      for (int n = 0; n < count; ++n) {
        Seen s{};
        std::memcpy(s.bits, v + 6 * n, sizeof s.bits);
        s.line = o.records.empty() ? 1 : o.records.back().line + 1;
        o.records.push_back(s);
      }
      return true;
    };
  read_on(o, [&] { return std::make_unique<RecordReader>(f, kinds, initial, true, take); });
  return o;
}

// The file read straight from disk a piece of `piece` bytes at a time, its
// plain records taken as they come (the taker turning down the record
// `refuse_at`, counted from 1, when given), then the rest read by the
// free-form rules on two threads from the line where the taking ended.
Outcome streamed(const std::string& path, std::size_t piece, std::size_t refuse_at = 0) {
  Outcome o;
  const Slot initial[6] = {{0}, {0}, {0}, {0}, {0}, {0}};
  std::size_t offered = 0;
  records::PlainStream s = records::stream_plain_records(
      path, kinds, initial,
      [&](const Slot* v, int count) {
        for (int n = 0; n < count; ++n, v += 6) {
          if (++offered == refuse_at) return n;
          Seen seen{};
          std::memcpy(seen.bits, v, sizeof seen.bits);
          seen.line = o.records.empty() ? 1 : o.records.back().line + 1;
          o.records.push_back(seen);
        }
        return count;
      },
      piece);
  EXPECT_TRUE(s.read);
  if (!s.rest) return o;
  if (!o.records.empty()) {
    std::uint32_t last[6];
    std::memcpy(last, s.last.data(), sizeof last);
    EXPECT_EQ(std::memcmp(last, o.records.back().bits, sizeof last), 0) << "the last record taken";
  }
  read_on(o, [&] { return std::make_unique<RecordReader>(*s.rest, kinds, s.last); });
  return o;
}

// Several pieces' worth of plain records with, here and there, the records
// that are not plain: over two lines, with null items, with more fields than
// items, after a blank line, with an exponent or tabs, a carriage return, and
// decimals on a midpoint of 4-byte reals (also where the product by 10^-5
// falls on the wrong side of it), the largest integer, digits past 2^53, and
// digits too many for the wide way to take at once.
std::string mixed_file(std::size_t records, const std::string& tail) {
  std::uint64_t state = 99;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  const char* odd[] = {"7 8 9\n10 123.25 456.5\n", "1,,3 4 5.0 6.0\n", "1 2 3 4 5 6 7 8\n",
                       "\n2 3 4 5 6 7\n",          "1 2 3 4 1.5e3 -2\n", "1\t2\t3\t4\t5.5\t6.5\n",
                       "5 6 7 8 9.25 10.5\r\n",    "3 3 3 3 14713758.50 14713759.5\n",
                       "4 4 4 4 , 9\n",            "9 9 9 9 1 2 / 3\n",  "-1 +2 3 4 -0.0 +7.\n",
                       "2000000001 1000000002 2147483647 1000000004 123456789.25 0000000000000006.5\n",
                       "6 6 6 6 711595.53125 711717.65625\n", "2147483647 1 1 1 1.5 2.5\n",
                       "7 7 7 7 9007199254740993 1.5\n"};
  std::string s;
  for (std::size_t k = 0; k < records; ++k) {
    if (next() % 300 == 0) {
      s += odd[next() % (sizeof odd / sizeof odd[0])];
      continue;
    }
    s += "  " + std::to_string(1 + next() % 20) + "   " + std::to_string(1 + next() % 45) + "  " +
         std::to_string(1 + next() % 36) + "  " + std::to_string(1 + next() % 16) + "    " +
         std::to_string(266023 + next() % 1700000) + "." + std::to_string(10 + next() % 90) + "  " +
         std::to_string(14092806 + next() % 870000) + "." + std::to_string(10 + next() % 90) + "\n";
  }
  return s + tail;
}

std::string lines_of(const std::string& line, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s += line;
  return s;
}

TEST(RecordReader, GivesWhatReadingOneByOneGives) {
  const struct {
    const char* name;
    std::size_t records;
    std::string tail;
  } cases[] = {
      {"plain_and_odd", 60000, ""},
      {"last_line_without_feed", 30000, "1 2 3 4 5 6"},
      {"blank_lines_at_the_end", 30000, "\n\n   \n"},
      {"bad_record_late", 60000, "1 2 x 4 5 6\n7 7 7 7 7 7\n"},
      // (lines after it: the wide way takes a line with 72 characters from its start)
      {"integer_overflow_late", 60000, "2147483648 1 1 1 1.5 2.5\n" + lines_of("7 7 7 7 7 7\n", 8)},
      // a character just past the digits (':' is '0' + 10) in a real's digits
      {"character_after_the_digits_late", 60000, "1 2 3 4 5.5 6:5\n" + lines_of("7 7 7 7 7 7\n", 8)},
      {"cut_short_at_the_end", 30000, "1 2 3\n"},
      {"small", 3, ""},
      {"empty", 0, ""},
  };
  // The scalar way of reading lines, and the wide way where the processor has
  // it; the whole plain pieces given by next(), taken as they are read, or
  // taken until the taker turns one down.
  for (const LineWay way : ways) {
    WideLines use(way);
    for (const auto& c : cases) {
      const std::string path = write_file(std::string("bulk_") + c.name, mixed_file(c.records, c.tail));
      const Outcome want = one_by_one(path);
      for (const Taking taking : {Taking::none, Taking::all, Taking::refusing}) {
        const std::string what = std::string(c.name) + name_of(way) + ", taking " +
                                 std::to_string(int(taking));
        const Outcome got = on_two_threads(path, taking);
        EXPECT_EQ(got.stop, want.stop) << what;
        ASSERT_EQ(got.records.size(), want.records.size()) << what;
        for (std::size_t k = 0; k < want.records.size(); ++k)
          ASSERT_EQ(got.records[k], want.records[k]) << what << ", record " << k << ", line " << want.records[k].line;
      }
      // Streamed in pieces of a few lines (each piece ending inside a line), a
      // page and a megabyte; taken to the end or turned down on a record.
      for (const std::size_t piece : {std::size_t(61), std::size_t(4096), std::size_t(1) << 20}) {
        for (const std::size_t refuse_at : {std::size_t(0), std::size_t(1), std::size_t(2500)}) {
          const std::string what = std::string(c.name) + name_of(way) + ", streamed in pieces of " +
                                   std::to_string(piece) + ", refusing record " + std::to_string(refuse_at);
          const Outcome got = streamed(path, piece, refuse_at);
          EXPECT_EQ(got.stop, want.stop) << what;
          ASSERT_EQ(got.records.size(), want.records.size()) << what;
          for (std::size_t k = 0; k < want.records.size(); ++k)
            ASSERT_EQ(got.records[k], want.records[k]) << what << ", record " << k << ", line " << want.records[k].line;
        }
      }
    }
  }
}

// Every plain piece is taken, in file order, and next() gives nothing more;
// a taker that turns down the first piece gets no other.
TEST(RecordReader, TakesWholePlainPiecesInOrder) {
  std::string text;
  for (int k = 1; k <= 40000; ++k) text += std::to_string(k) + " 2 3 4 5.5 6.5\n";
  const std::string path = write_file("bulk_taken", text);
  for (const bool refuse : {false, true}) {
    records::InputFile f(path, records::current);
    const Slot initial[6] = {{0}, {0}, {0}, {0}, {0}, {0}};
    std::vector<std::int32_t> taken;
    int calls = 0;
    RecordReader reader(f, kinds, initial, true, [&](const Slot* v, int count) {
      ++calls;
      if (refuse) return false;
      for (int n = 0; n < count; ++n) taken.push_back(v[6 * n].i);
      return true;
    });
    RecordReader::Records run;
    int given = 0, first_line = 0;
    while (reader.next(run)) {
      if (given == 0) first_line = run.first_line;
      given += run.count;
    }
    if (refuse) {
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(given, 40000);
      EXPECT_EQ(first_line, 1);
    } else {
      EXPECT_GT(calls, 1);
      EXPECT_EQ(given, 0);
      ASSERT_EQ(taken.size(), 40000u);
      for (int k = 0; k < 40000; ++k) ASSERT_EQ(taken[std::size_t(k)], k + 1);
    }
  }
}

std::vector<std::int32_t> with_last(std::vector<std::int32_t> v, std::initializer_list<std::int32_t> more) {
  v.insert(v.end(), more);
  return v;
}

// A line longer than a piece is read whole, and many short lines in a piece
// all; a file that cannot be opened is left to be opened as usual, which
// tells why.
TEST(PlainStream, LongLinesAndMissingFiles) {
  std::string short_lines;
  std::vector<std::int32_t> short_firsts;
  for (int k = 0; k < 3000; ++k) {
    short_lines += std::to_string(k % 10) + " 2 3 4 5 6\n";
    short_firsts.push_back(k % 10);
  }
  const struct {
    const char* name;
    std::string content;
    std::size_t piece;
    std::vector<std::int32_t> firsts;  // the first item of every record
  } cases[] = {
      {"bulk_long_lines", "1 2 3 4 5.5 6.5" + std::string(300, ' ') + "\n7 8 9 10 11.25 6\n", 16, {1, 7}},
      // lines of 3 MB, over hundreds of pieces and a few: the first, and one
      // after short lines, its record not at its start
      {"bulk_very_long_first_line", "1 2 3 4 5.5 6.5" + std::string(3 << 20, ' ') + "\n7 8 9 10 11.25 6\n", 4096,
       {1, 7}},
      {"bulk_very_long_line", short_lines + std::string(3 << 20, ' ') + "8 2 3 4 5 6\n7 8 9 10 11.25 6\n",
       std::size_t(1) << 20, with_last(short_firsts, {8, 7})},
      {"bulk_short_lines", short_lines, 4096, short_firsts},  // far shorter than the room taken to begin with
  };
  const Slot initial[6] = {{0}, {0}, {0}, {0}, {0}, {0}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> firsts;
    const records::PlainStream s = records::stream_plain_records(
        write_file(c.name, c.content), kinds, initial,
        [&](const Slot* v, int count) {
          for (int n = 0; n < count; ++n) firsts.push_back(v[6 * n].i);
          return count;
        },
        c.piece);
    EXPECT_TRUE(s.read) << c.name;
    EXPECT_FALSE(s.rest) << c.name;
    EXPECT_EQ(firsts, c.firsts) << c.name;
    EXPECT_EQ(s.last[5].r, 6.0f) << c.name;
  }
  const records::PlainStream none = records::stream_plain_records(
      write_file("bulk_gone", "") + "_missing", kinds, initial, [](const Slot*, int count) { return count; });
  EXPECT_FALSE(none.read);
}

TEST(RecordReader, BadRecordStopsWithItsLine) {
  const std::string path = write_file("bulk_bad", mixed_file(40000, "1 2 3 4 5 x\n"));
  const Outcome want = one_by_one(path);
  ASSERT_FALSE(want.stop.empty());
  for (const LineWay way : ways) {
    WideLines use(way);
    const Outcome got = on_two_threads(path);
    EXPECT_EQ(got.stop, want.stop);
    EXPECT_NE(got.stop.find("Bad real number in item 6 of list input"), std::string::npos) << got.stop;
  }
}

TEST(RecordReader, LeavesTheFileAfterTheLastRecord) {
  const std::string path = write_file("bulk_after", "1 2 3 4 5 6\n7 8 9 10 11 12\n");
  records::InputFile f(path, records::current);
  const Slot initial[6] = {{0}, {0}, {0}, {0}, {0}, {0}};
  {
    RecordReader reader(f, kinds, initial);
    RecordReader::Records run;
    int n = 0;
    while (reader.next(run)) n += run.count;
    EXPECT_EQ(n, 2);
  }
  std::int32_t a = 0;
  EXPECT_TRUE(f.read({a}).end());
}

}  // namespace

namespace {

// Records kept by a first pass are gone through again only when every one was
// written plainly; then they are the records a second reading gives.
TEST(KeptRecords, CompleteOnlyWhenEveryRecordIsPlain) {
  std::string many;
  for (int k = 0; k < 30000; ++k) many += std::to_string(k % 20 + 1) + " 2 3 4 " + std::to_string(k) + ".5 7\n";
  const struct {
    const char* name;
    std::string content;
    bool complete;
  } cases[] = {
      {"kept_plain", "1 2 3 4 5.5 6.5\n7 8 9 10 11.25 12\n", true},
      {"kept_many_pieces", many, true},
      {"kept_null", "1 2 3 4 5.5 6.5\n7,,9 10 11.25 12\n", false},
      {"kept_two_lines", "1 2 3\n4 5.5 6.5\n", false},
  };
  for (const auto& c : cases) {
    const std::string path = write_file(std::string("bulk_") + c.name, c.content);
    records::InputFile f(path, records::current);
    std::int32_t a = 0, b = 0, cc = 0, d = 0;
    float x = 0.0f, y = 0.0f;
    records::KeptRecords kept;
    std::vector<std::vector<float>> first, second;
    records::RecordReader::read_each(f, {a, b, cc, d, x, y},
                                     [&] { first.push_back({float(a), float(b), float(cc), float(d), x, y}); }, &kept);
    EXPECT_EQ(kept.complete(), c.complete) << c.name;
    if (!kept.complete()) continue;
    a = b = cc = d = 0;
    x = y = 0.0f;
    kept.replay({a, b, cc, d, x, y}, [&] { second.push_back({float(a), float(b), float(cc), float(d), x, y}); });
    EXPECT_EQ(second, first) << c.name;
  }
}

}  // namespace

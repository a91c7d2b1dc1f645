// Reading a long file of numeric records, such as the tract coordinate table,
// on two threads. The file is cut into pieces at line starts; a helper thread
// and the reading thread read the pieces that hold only plainly written
// records, one to a line, while the reading thread hands the records out in
// file order. Anything else (a record over several lines, null values, a
// record that cannot be read) is read at its place by the free-form rules, so
// the values, the line numbers and the stops are those of reading the records
// one after the other.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "records/background.h"
#include "records/files.h"

namespace records {

// One value of a record: a 4-byte integer or a 4-byte real.
union Slot {
  std::int32_t i;
  float r;
};

class KeptRecords;

namespace bulk_detail {
// Room for the plain records of a piece, grown as they come, never filled
// beforehand, and, where asked for, for where each record starts.
struct PlainRoom {
  std::unique_ptr<Slot[]> values;
  std::unique_ptr<std::uint64_t[]> starts;  // with room for starts only
  std::size_t records = 0;                  // room for this many
  // Room for n records of `width` values, keeping the first `kept`.
  void at_least(std::size_t n, std::size_t width, std::size_t kept, bool with_starts);
  void release();
};
}  // namespace bulk_detail

// The ways plain lines are read, each giving the same records: a character
// at a time; a line's characters classed sixteen at a time (every x86-64
// processor), or 64 at a time (processors with 64-byte vector compares), its
// items then read item by item; and 64 at a time with all of a line's digits
// turned into numbers at once (processors that also move bytes across a
// vector; item by item where the digits are too many). The best way the
// processor has is taken; the switch takes another, so that the tests and
// the fuzz target run and compare them all (a way the processor does not
// have: the best). Not for use while a reader is at work.
enum class LineWay { scalar, sse2, avx512, avx512_grouped };
bool line_way_available(LineWay w);
void set_line_way(LineWay w);
void set_best_line_way();

class RecordReader {
 public:
  static constexpr int max_items = 16;

  // Reads the records of f from its position to its end; each record has items
  // of the given kinds (Item::Int or Item::Real). A null item keeps the value it
  // had in the record before; `initial` gives the values before the first.
  // Without `helper`, this thread reads every piece (for a file read while
  // another helper keeps the second processor busy).
  //
  // With `take`, the records of pieces read whole as plain records are handed
  // to it in file order, a piece at a time, on whichever thread read the piece
  // and while the other goes on reading: take(values, count) gets `count`
  // records of `width` values each, and next() gives none of them. It is
  // called under a lock, never on both threads at once. The first piece that
  // is not wholly plain, or for which take returns false (having kept what it
  // liked of it), ends the taking: that piece and all after it come from
  // next() as without `take`, so that their line numbers and stops are known.
  using Take = std::function<bool(const Slot* values, int count)>;
  RecordReader(InputFile& f, std::span<const Item::Kind> kinds, std::span<const Slot> initial,
               bool use_helper = true, Take take = {});
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Consecutive records, each `width` values, the first on line `first_line`
  // and each next one on the line after (a record read by the free-form rules
  // comes alone, with the line on which it started).
  struct Records {
    const Slot* values = nullptr;
    int count = 0;
    int first_line = 0;
  };
  // The next records in file order; false at the end of the file. A record that
  // cannot be read, or that the end of the file cuts short, stops the run as
  // InputFile::next_record does.
  bool next(Records& out);
  int width() const { return width_; }

  // Reads every record of f from its position to its end into the variables
  // the items name (4-byte integers and reals only), as InputFile::next_record
  // would one after the other, and calls each() after every record, with
  // f.line() giving the record's line. This thread reads every piece: such
  // files are read while the coordinate table keeps the helper busy.
  //
  // When `keep` is given, the records are kept there as well, so that a second
  // pass can go through them again without reading the file.
  template <class Each>
  static void read_each(InputFile& f, std::initializer_list<Item> items, Each&& each,
                        class KeptRecords* keep = nullptr);

 private:
  RecordReader(InputFile& f, std::initializer_list<Item> items, bool use_helper);
  friend class KeptRecords;
  static void store_into(const Slot* values, std::initializer_list<Item> items);

  struct alignas(64) Piece {
    std::size_t begin = 0, end = 0;  // begin and end at line starts
    std::atomic<int> state{0};       // 0 waiting, 1 being read, 2 read
    bulk_detail::PlainRoom values;
    std::size_t stop = 0;  // where the plain records ended
    int count = 0;
    Slot last[max_items];  // the last record of a piece handed to take
  };

  void helper();
  void read_piece(Piece& p);
  void claim_or_wait(int i);
  // Hands the pieces read since to take_, in order; returns how many pieces
  // from the first have been taken.
  int take_in_order();
  // Plain records from `from` up to `until` (a record that starts before
  // `until` is read whole): returns where they ended.
  std::size_t read_plain(std::size_t from, std::size_t until, bulk_detail::PlainRoom& values,
                         int& count) const;

  InputFile& f_;
  Item::Kind kinds_[max_items];
  int width_ = 0;
  Slot current_[max_items];  // the last record handed out
  std::size_t pos_ = 0;      // where the next record starts
  int line_ = 1;             // line number at pos_
  std::unique_ptr<Piece[]> pieces_;
  int npieces_ = 0;
  int next_piece_ = 0;
  bulk_detail::PlainRoom local_;  // plain records read here after a record read by the rules
  // Buffers of pieces handed out, kept for the pieces still to be read: fewer
  // fresh pages to be brought in.
  std::mutex spare_mutex_;
  std::vector<bulk_detail::PlainRoom> spare_;
  std::atomic<bool> cancel_{false};
  Take take_;
  std::mutex take_mutex_;  // guards what follows and every call of take_
  int taken_ = 0;          // pieces [0, taken_) went to take_
  bool taking_ = false;    // take_ may have more
  Background helper_;  // last: it goes first, before what it reads
};

// A long file of plain records read straight from the file in pieces of
// `piece` bytes, on this thread and a helper, each into memory of the thread
// used again for its next piece, so that the file is never held whole. The
// file is read through once, at once, as InputFile reads it, and what another
// process does to it afterwards does not reach the run. The records go to
// take in file order (under a lock, never on both threads at once) while
// every line holds one record written plainly (as RecordReader reads them)
// that take accepts:
// take(values, count) gets `count` records of `kinds.size()` values each and
// returns how many of them, from the first, it took.
// At the first other line the rest of the file, from that line's start, is
// read whole into `rest`, its cursor on that line, with `last` the record
// before it (what a null item there keeps): a RecordReader goes on with it by
// the free-form rules, so that values, lines and stops are those of reading
// the records one after the other.
struct PlainStream {
  bool read = false;                  // false: the file could not be opened or read
  std::unique_ptr<InputFile> rest;    // null when every record was taken
  std::vector<Slot> last;             // the last record taken (the initial values when none)
};
PlainStream stream_plain_records(const std::string& path, std::span<const Item::Kind> kinds,
                                 std::span<const Slot> initial, const std::function<int(const Slot*, int)>& take,
                                 std::size_t piece = std::size_t(1) << 20);

// The records of one reading, kept for a second pass over the same file. When
// every record was written plainly, one to a line, going through the kept
// records gives exactly what reading the file again would: no value depends
// on the record before it.
class KeptRecords {
 public:
  bool complete() const { return complete_; }
  // The kept records: `size()` of them, each the values of the reading's items.
  std::size_t size() const { return width_ ? values_.size() / width_ : 0; }
  // The values of each record: the number of the reading's items.
  std::size_t width() const { return width_; }
  const Slot* record(std::size_t k) const { return values_.data() + k * width_; }
  // Stores each kept record into the variables the items name (the same items
  // as the reading) and calls each() after every one.
  template <class Each>
  void replay(std::initializer_list<Item> items, Each&& each) const {
    for (std::size_t k = 0; k < size(); ++k) {
      RecordReader::store_into(record(k), items);
      each();
    }
  }

 private:
  friend class RecordReader;
  std::vector<Slot> values_;
  std::size_t width_ = 0;
  bool complete_ = false;
};

template <class Each>
void RecordReader::read_each(InputFile& f, std::initializer_list<Item> items, Each&& each, KeptRecords* keep) {
  RecordReader reader(f, items, false);
  if (keep) {
    keep->values_.clear();
    keep->width_ = items.size();
    keep->complete_ = true;
    // Room for a record of every 32 characters (more as it is needed): room
    // taken and never used still brings in the large pages it ends on.
    keep->values_.reserve((f.content().size() - f.cursor().pos) / 32 * items.size());
  }
  Records run;
  while (reader.next(run)) {
    if (keep) {
      if (run.values == reader.current_) keep->complete_ = false;  // read by the general rules
      keep->values_.insert(keep->values_.end(), run.values,
                           run.values + std::size_t(run.count) * std::size_t(reader.width_));
    }
    for (int n = 0; n < run.count; ++n) {
      store_into(run.values + std::size_t(n) * std::size_t(reader.width_), items);
      InputFile::Cursor c = f.cursor();
      c.stmt_line = run.first_line + n;
      f.hand_back(c);
      each();
    }
  }
}

}  // namespace records

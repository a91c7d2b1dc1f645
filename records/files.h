// Files of text records: input files read by free-form and fixed-format
// statements, output files and the console written by list-style and formatted
// statements (records/output.h), output files filled behind the run
// (records/filled.h). A file name that ends in blanks is used without them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/convention.h"
#include "records/filled.h"
#include "records/format.h"
#include "records/output.h"
#include "records/values.h"

namespace records {

// Fresh zeroed memory in whole large pages (2 MB), aligned to one and advised
// to be given as such: a few page faults for the whole block instead of one
// for every 4 KB. `size` is rounded up to whole large pages; the block goes
// back with munmap(p, size). Throws std::bad_alloc.
constexpr std::size_t large_page = std::size_t(1) << 21;
char* large_pages(std::size_t& size);

// One item of a free-form read: a 4-byte integer, a 4-byte real, an 8-byte real,
// a text of fixed length (blank-padded on the right), or an array of numbers
// whose elements count as items one after the other.
struct Item {
  enum Kind { Int, Real, Double, Text } kind;
  void* target;
  int count = 1;    // elements of an array
  int length = 0;   // length of a text item

  Item(std::int32_t& v) : kind(Int), target(&v) {}
  Item(float& v) : kind(Real), target(&v) {}
  Item(std::span<std::int32_t> v) : kind(Int), target(v.data()), count(int(v.size())) {}
  Item(std::span<float> v) : kind(Real), target(v.data()), count(int(v.size())) {}
  Item(double& v) : kind(Double), target(&v) {}
  Item(std::span<double> v) : kind(Double), target(v.data()), count(int(v.size())) {}
  // A text item of `length` characters; the string is resized to that length.
  static Item text(std::string& s, int length) {
    Item it(s);
    it.length = length;
    return it;
  }

 private:
  explicit Item(std::string& s) : kind(Text), target(&s) {}
};

// Status of a free-form read: 0 all items read, -1 end of file, positive when an
// item could not be read (reason then holds the reason text with the item's
// position, for example "Bad integer for item 3 in list input").
struct ReadStatus {
  int code = 0;
  std::string reason;
  int line = 0;  // line of the file on which the statement failed or ended
  bool cut_short = false;  // the end of the file came after the first item, before the last
  bool ok() const { return code == 0; }
  bool end() const { return code < 0; }
  bool bad() const { return code > 0; }
};

class InputFile {
 public:
  // Open for input: the file must exist and be readable, else the run stops.
  // The whole file is read into memory at once: what another process does to
  // the file later (truncating it, writing it anew) does not reach this run.
  InputFile(std::string_view name, const Convention& conv);
  // An input file whose content is already in memory (read by its owner, or made
  // by a test).
  struct Text {};
  InputFile(Text, std::string name, std::string content)
      : name_(std::move(name)), owned_(std::move(content)), open_(true) {
    d_ = owned_.data();
    n_ = owned_.size();
  }
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The whole content of the file.
  std::string_view content() const { return {d_, n_}; }

  const std::string& name() const { return name_; }
  // Line number (from 1) on which the last statement started.
  int line() const { return stmt_line_; }

  // Free-form read with status.
  ReadStatus read(std::initializer_list<Item> items);
  // Free-form read without status: end of file or an unreadable item stops the run.
  void read_or_stop(std::initializer_list<Item> items);
  // The next record of a pass that runs to the end of the file: false at the end.
  // A record that cannot be read, or that the end of the file cuts short, stops
  // the run with its reason, the file and the line; its values are never used.
  bool next_record(std::initializer_list<Item> items);
  bool next_record(std::span<const Item> items);
  // Skips one record; at the end of the file the run stops with "End of file".
  void skip_record();
  // Fixed-format read "(326i2)" (or any count of two-character integer fields)
  // of one record; end of file or a bad field stops the run.
  void read_i2(std::span<std::int32_t> values);

  // Where reading stands: the next character, its line, and the line on
  // which the last statement started. A reader of the content takes it,
  // reads on from there and hands it back.
  struct Cursor {
    std::size_t pos = 0;
    int line = 1;
    int stmt_line = 0;
  };
  Cursor cursor() const { return {pos_, line_, stmt_line_}; }
  void hand_back(const Cursor& c) {
    pos_ = c.pos;
    line_ = c.line;
    stmt_line_ = c.stmt_line;
  }

  // The next read starts again at the first line.
  void rewind();
  void close();

 private:
  std::string name_;
  std::string owned_;           // content given
  struct Pages {                // or read from the file into memory of its own
    Pages() : size(0) {}
    Pages(std::size_t n, bool from_heap) : size(n), heap(from_heap) {}
    std::size_t size;
    bool heap = true;  // from the heap, else pages mapped for it alone
    void operator()(char* p) const;
  };
  std::unique_ptr<char, Pages> read_;
  const char* d_ = nullptr;     // the content, from one or the other
  std::size_t n_ = 0;
  std::size_t pos_ = 0;
  int line_ = 1;        // line number at pos_
  int stmt_line_ = 0;
  bool open_ = false;
  [[noreturn]] void stop_here(const std::string& reason) const;
  void read_whole(int fd, std::size_t size_hint);
  void release();
};

// Fixed-format read of a text with "(G32.0)": blanks ignored, an optional sign,
// digits with an optional point, an optional exponent; an all-blank text is 0.0.
// Any other character stops the run ("Bad value during floating point read");
// `what` names the text in the stop message.
float read_g32(std::string_view text, const std::string& what);

// Removes trailing blanks.
std::string_view trim_right(std::string_view s);
// Cuts or blank-pads a text to exactly n characters.
std::string fixed_text(std::string_view s, std::size_t n);

}  // namespace records

// Output files and the console, written by list-style and formatted statements.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/convention.h"
#include "records/folders.h"
#include "records/format.h"
#include "records/values.h"

namespace records {

// An output file (or the console). Opening truncates the file, so it holds only
// what this run writes. Output is buffered and written out when the buffer
// grows large and at close(), which the run calls for every file in the order
// in which it finishes them; a failed write or close stops the run with the
// file's name and the system's words.
//
// When a run stops, its open files go away without close(): each then writes
// out what it holds, so that what the run wrote stays in the file, and a
// failure in doing so is reported after the stop's message. A file that goes
// away unclosed while no stop is under way is a fault of the program: it is
// reported on standard error and fails the run (what it holds is still
// written out).
class OutputFile {
 public:
  OutputFile(std::string_view name, const Convention& conv);
  // The file `name` of the output folder of `where` (in memory, when the
  // folders hold their output folder there).
  OutputFile(const Folders& where, std::string_view name, const Convention& conv);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Standard output, as a list-style and formatted sink.
  static OutputFile& console(const Convention& conv);
  // Writes out what the console holds and closes standard output; a failure
  // stops the run (with the name "standard output").
  static void close_console();

  const std::string& name() const { return name_; }
  const Convention& convention() const { return conv_; }

  void list(std::initializer_list<Val> items);
  void list(std::span<const Val> items);
  void formatted(const Format& fmt, std::initializer_list<Val> items);
  void formatted(const Format& fmt, std::span<const Val> items);
  void formatted(const Format& fmt, std::span<const float> items);

  // From here on the lines are only noted here (list-style lines as their
  // values); a helper thread forms their characters and writes them, in
  // order, while the run goes on. close() forms what is still waiting
  // together with the helper and waits until every line is written; a failed
  // write stops the run at the next flush or at close. The notes go over to
  // the helper `block` bytes at a time. Where no helper thread can be had, the
  // lines go on being written directly.
  static constexpr std::size_t behind_block = std::size_t(1) << 18;
  void write_behind(std::size_t block = behind_block);

  // No more lines come before close(). Where the file is written behind and
  // took the place of one that was there before, the helper starts its
  // write-back once every line is written: the file system would otherwise
  // write a replaced file back at its close, all at once, on the thread that
  // closes it. A failed write still stops the run at close.
  void complete();

  void flush();
  void close();

 private:
  OutputFile(int fd, std::string name, const Convention& conv);
  void take_open(int fd);
  int open_on_disk();
  void maybe_flush();
  void check_behind();
  void write_out_at_end();
  bool is_open() const { return fd_ >= 0 || kept_; }
  int fd_ = -1;
  MemoryFile* kept_ = nullptr;  // the file's bytes, in a folder in memory (no descriptor then)
  bool replaced_ = false;         // a file stood at the name when it was opened
  std::string name_;
  const Convention& conv_;
  std::string buf_;
  struct Behind;
  std::unique_ptr<Behind> behind_;
};

}  // namespace records

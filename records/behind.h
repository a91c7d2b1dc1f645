// Lines written behind: an output file notes its lines, and a helper thread
// forms their characters and writes them, in order, while the run goes on.
#pragma once
#include <fcntl.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/background.h"
#include "records/output.h"
#include "records/posix.h"

namespace records {

// The lines are noted in blocks: a list-style line as 'L', its item count and
// its items (a kind byte, then four bytes of value, or a length and the
// characters of a text); a formatted line, already formed, as 'R', its length
// and its characters. The helper takes the blocks in order, forms the lines
// with the same editing as a direct write and writes them out.

// Notes a list-style line, or a line already formed, at the end of b.
void note_line(std::string& b, std::span<const Val> items);
void note_text(std::string& b, std::string_view text);
// Forms the lines of one block of notes at the end of out.
void form_block(const std::string& block, std::string& out, const Convention& conv);

struct OutputFile::Behind {
  struct Block {
    std::string noted;  // the lines as noted
    std::string text;   // their characters, once formed
    bool formed = false;
  };
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::unique_ptr<Block>> pending;  // in file order, not yet written
  std::size_t taken = 0;                       // the first `taken` are being formed or formed
  std::vector<std::unique_ptr<Block>> spare;
  std::vector<std::string> spare_text;  // room for characters, kept for the next blocks
  bool writing = false;  // a thread is writing out the formed blocks at the head
  bool closing = false;
  bool replaced = false;      // the file took the place of an earlier one
  bool completed = false;     // no more blocks come before the close
  bool written_back = false;  // its write-back has been started
  bool failed = false;
  std::exception_ptr error;
  int fd = -1;
  MemoryFile* kept = nullptr;  // the file's bytes, in a folder in memory, instead of fd
  std::string name;
  const Convention* conv = nullptr;
  static constexpr std::size_t max_blocks_waiting = 16;
  std::size_t block = OutputFile::behind_block;  // noted characters handed over at a time
  Background helper;

  void fail(std::unique_lock<std::mutex>&) {
    if (!failed) error = std::current_exception();
    failed = true;
  }

  // Writes out the formed blocks at the head of the file, in order; one thread
  // at a time does so.
  void write_head(std::unique_lock<std::mutex>& lock) {
    if (writing) return;
    writing = true;
    while (!pending.empty() && pending.front()->formed) {
      std::unique_ptr<Block> b = std::move(pending.front());
      pending.pop_front();
      --taken;
      const bool skip = failed;
      lock.unlock();
      if (!skip) {
        try {
          if (kept)
            kept->append(b->text);
          else
            write_all(fd, name, b->text.data(), b->text.size());
        } catch (...) {
          lock.lock();
          fail(lock);
          lock.unlock();
        }
      }
      b->noted.clear();
      b->text.clear();
      b->formed = false;
      lock.lock();
      spare_text.push_back(std::move(b->text));
      spare.push_back(std::move(b));
    }
    writing = false;
    cv.notify_all();
  }

  // Forms the next block nobody has taken, then writes out what can be
  // written; false when no block was waiting.
  bool form_one(std::unique_lock<std::mutex>& lock) {
    if (taken == pending.size()) return false;
    Block* b = pending[taken++].get();
    const bool skip = failed;
    if (!spare_text.empty()) {
      b->text = std::move(spare_text.back());
      spare_text.pop_back();
    }
    lock.unlock();
    if (!skip) {
      try {
        form_block(b->noted, b->text, *conv);
      } catch (...) {
        lock.lock();
        fail(lock);
        lock.unlock();
      }
    }
    lock.lock();
    b->formed = true;
    write_head(lock);
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      if (form_one(lock)) continue;
      if (start_write_back(lock)) continue;
      if (closing) return;
      cv.wait(lock);
    }
  }

  // Once a replaced file is complete and every block written, starts its
  // write-back here, off the thread that closes it. It is a request only:
  // every write was checked, and the close still is.
  bool start_write_back(std::unique_lock<std::mutex>& lock) {
    if (!replaced || !completed || written_back || failed || writing || !pending.empty()) return false;
    written_back = true;
    lock.unlock();
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    lock.lock();
    return true;
  }

  // No more blocks come: the helper may start the file's write-back.
  void complete() {
    std::lock_guard<std::mutex> lock(m);
    completed = true;
    cv.notify_all();
  }

  // Hands a block of noted lines over. While too many wait to be written,
  // this thread forms the next ones itself, and waits only when every one is
  // formed (the writing is behind): the blocks waiting stay few (their memory
  // is brought in once and used again), however slow the file is.
  void hand_over(std::string& noted) {
    std::unique_lock<std::mutex> lock(m);
    while (pending.size() >= max_blocks_waiting && !failed)
      if (!form_one(lock)) cv.wait(lock);
    std::unique_ptr<Block> b;
    if (!spare.empty()) {
      b = std::move(spare.back());
      spare.pop_back();
    } else {
      b = std::make_unique<Block>();
    }
    std::swap(b->noted, noted);
    pending.push_back(std::move(b));
    if (noted.capacity() < block) noted.reserve(block + (1 << 16));
    cv.notify_all();
  }

  // Forms the blocks still waiting together with the helper, waits until all
  // are written, and lets the helper go.
  void finish() {
    {
      std::unique_lock<std::mutex> lock(m);
      closing = true;
      cv.notify_all();
      while (form_one(lock)) {
      }
      cv.wait(lock, [&] { return pending.empty() && !writing; });
    }
    helper.join();
  }
};

}  // namespace records

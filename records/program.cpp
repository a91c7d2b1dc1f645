// Running one program: its body, the stop message or the floating-point note,
// and standard output written out and closed.
#include "records/program.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "records/files.h"
#include "records/stop.h"

namespace records {

namespace {
bool prepared = false;
void* volatile heap_head = nullptr;  // the heap's start before its first large page, held
}  // namespace

bool memory_prepared() { return prepared; }

void prepare_memory() {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr std::size_t reserve = std::size_t(128) << 20;
  constexpr std::size_t large_page = std::size_t(2) << 20;
  // Setting these also ends the allocator's own adjusting of them.
  if (::mallopt(M_MMAP_THRESHOLD, 64 << 20) != 1) return;
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_TOP_PAD, int(reserve));
  // Helper threads take their blocks from the same heap: what one thread
  // frees (an input read whole, a block of lines written) is in place for
  // the next block of any thread, instead of an arena of fresh pages each.
  ::mallopt(M_ARENA_MAX, 1);
  // A block larger than what the heap holds makes it grow by the reserve
  // at once; the heap is then advised as a whole (where the system keeps it
  // with the program's break, as it does without a checking allocator).
  constexpr std::size_t first_size = std::size_t(1) << 20;
  void* first = std::malloc(first_size);
  if (!first) return;
  // Growing the heap wrote the header of what follows the first block, just
  // past its end, before any advice: the page it lies in is already brought
  // in, and so would the rest of its 2 MB, a small page at a time. The large
  // pages begin past it.
  const auto past_first = reinterpret_cast<std::uintptr_t>(first) + first_size + 2 * sizeof(std::size_t);
  const auto from = (past_first + large_page - 1) & ~(large_page - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(large_page - 1);
  std::free(first);
#ifdef MADV_HUGEPAGE
  if (to > from && to - from <= 2 * reserve) {
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    // The heap's start up to its first large page would be brought in a
    // small page at a time: it is held by a block that is never used, so
    // that the blocks of the run lie in large pages.
    const std::size_t head = from - reinterpret_cast<std::uintptr_t>(first);
    if (head > 64) heap_head = std::malloc(head - 32);
  }
#endif
  prepared = true;
}

int run_program(const char* program, const Convention& conv, int (*body)(int, char**), int argc,
                char** argv) {
  prepare_memory();
  hold_standard_streams();
  clear_floating_point_flags();
  watch_interrupts();
  int status = 0;
  bool stopped = false;
  int signal = 0;
  std::string message;
  std::string hint;
  try {
    status = body(argc, argv);
  } catch (const Interrupted& i) {
    stopped = true;
    signal = i.signal;
    message = i.what();
  } catch (const RunStop& s) {
    stopped = true;
    message = s.what();
    hint = s.hint;
  } catch (const std::exception& e) {
    // A stop of the data, or not (memory exhausted, for example): a clear
    // message and a failing status rather than an abort.
    stopped = true;
    message = e.what();
  }
  // Read the flags before anything else runs.
  const std::string note = (!stopped && status == 0 && conv.fp_note) ? floating_point_note() : std::string();
  std::string console_failure;
  try {
    OutputFile::close_console();
  } catch (const std::exception& e) {
    console_failure = e.what();
  }
  if (stopped) std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  if (!hint.empty()) std::fprintf(stderr, "%s: %s\n", program, hint.c_str());
  std::string late = take_late_failures();
  for (std::size_t at = 0; at < late.size();) {
    const std::size_t nl = late.find('\n', at);
    std::fprintf(stderr, "%s: %s\n", program, late.substr(at, nl - at).c_str());
    at = nl + 1;
  }
  if (!console_failure.empty()) std::fprintf(stderr, "%s: %s\n", program, console_failure.c_str());
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);
  if (signal != 0) return 128 + signal;
  if (stopped || !console_failure.empty() || fault_reported()) return 2;
  return status;
}

}  // namespace records

// Runs every number writer of the programs over every 4-byte bit pattern (and
// every 4-byte integer), and rgen's 8-byte writer over its boundary values and
// random values, against the fields worked out from the C library's exact
// decimal conversion (tests/support/number_reference.h). Prints the patterns
// checked, the differences found and the wall time; exit status 1 when any
// field differs.
//
//   number_writers_check [--threads N] [--reals FROM TO] [--ints FROM TO]
//                        [--rgen-random COUNT] [--rgen-from N] [--rgen-digits COUNT]
//                        [--only reals|ints|rgen]
//                        [--c-library]
// The 17 digits of each 4-byte real come from the C++ library's to_chars,
// several times faster than snprintf (the tests hold the two to each other on
// the boundary values); --c-library takes snprintf instead.
// FROM and TO are bit patterns (hex or decimal), TO exclusive, up to 0x100000000.
// The random values are numbered 0 to COUNT and drawn in blocks of 2^20, each
// from its own seed, so --rgen-from N (a multiple of 2^20) resumes a stopped
// run with the very values it had still to check. --rgen-digits COUNT
// (default 2^24) values are drawn where rgen takes its digits in integer
// arithmetic (binary exponents from 2^-17 to 2^30, around 1E-5 to 1E9): half
// with random bits, half with few (an integer below 2^34 times 2^-j, j up to
// 40, whose decimal digits end early, so exact ties at the ninth digit occur).
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "number_reference.h"
#include "writers.h"
#include "output.h"
#include "records/edit.h"

namespace {

using numref::conventions;
using numref::f_fields;
using numref::i_widths;
using numref::Pair;

std::mutex report_lock;
std::atomic<std::uint64_t> differences{0};

void report(const char* what, std::uint64_t pattern, const char* got, int n, const char* want) {
  if (differences.fetch_add(1) >= 20) return;
  std::lock_guard<std::mutex> g(report_lock);
  std::fprintf(stderr, "difference: %s of pattern 0x%" PRIx64 ": got \"%.*s\", want \"%s\"\n", what, pattern, n,
               got, want);
}

// One 4-byte pattern through every real writer.
std::uint64_t check_real(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  const bool finite = std::isfinite(v);
  const numref::Decimal* x = nullptr;
  alignas(numref::Decimal) unsigned char room[sizeof(numref::Decimal)];
  if (finite) x = new (room) numref::Decimal(v);
  std::uint64_t fields = 0;
  char want[48], got[64];
  for (const Pair& p : conventions) {
    for (const auto& fd : f_fields) {
      numref::f_field(v, x, fd.w, fd.d, p.style, want);
      std::memset(got, ' ', 16);
      records::edit_f_on_blanks(got, v, fd.w, fd.d, p.conv);
      if (std::memcmp(got, want, std::size_t(fd.w)) != 0) {
        char what[48];
        std::snprintf(what, sizeof what, "%s F%d.%d", p.name, fd.w, fd.d);
        report(what, bits, got, fd.w, want);
      }
      ++fields;
    }
    numref::list_real_field(v, x, p.style, want);
    std::memset(got, ' ', 17);
    records::list_real_on_blanks(got, v, p.conv);
    const int w = p.conv.list_real_width;
    if (std::memcmp(got, want, std::size_t(w)) != 0 || got[w] != ' ')
      report(p.name == conventions[0].name ? "current list-style real" : "earlier list-style real", bits, got,
             w + 1, want);
    ++fields;
  }
  return fields;
}

std::uint64_t check_int(std::uint32_t bits) {
  const auto v = std::int32_t(bits);
  char want[48], got[32];
  std::uint64_t fields = 0;
  for (const int w : i_widths) {
    numref::i_field(v, w, want);
    std::memset(got, ' ', 16);
    records::edit_i_on_blanks(got, v, w);
    if (std::memcmp(got, want, std::size_t(w)) != 0) report(w == 5 ? "I5" : w == 6 ? "I6" : "I8", bits, got, w, want);
    ++fields;
  }
  numref::list_int_field(v, want);
  std::memset(got, ' ', 16);
  records::list_int_on_blanks(got, v);
  if (std::memcmp(got, want, 11) != 0) report("list-style integer", bits, got, 11, want);
  return fields + 1;
}

bool check_rgen(double v) {
  char want[48], got[48];
  const int n = numref::rgen_value_text(v, want);
  const std::size_t m = rgen::valuetext(v, got);
  if (m != std::size_t(n) || std::memcmp(got, want, m) != 0) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    report("rgen value", bits, got, int(m), want);
    return false;
  }
  return true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Patterns from .. to, split into blocks that the threads take in turn. Every
// half minute a line tells up to where every pattern has been checked, so that
// a run stopped early still says what it covered.
template <class Check>
std::uint64_t sweep(const char* what, std::uint64_t from, std::uint64_t to, int threads, Check check) {
  constexpr std::uint64_t block = std::uint64_t(1) << 20;
  const std::uint64_t blocks = (to - from + block - 1) / block;
  std::vector<std::atomic<bool>> finished(blocks);
  std::atomic<std::uint64_t> next{0}, fields{0};
  std::atomic<int> running{threads};
  const auto t0 = std::chrono::steady_clock::now();
  auto work = [&] {
    std::uint64_t mine = 0;
    for (;;) {
      const std::uint64_t k = next.fetch_add(1);
      if (k >= blocks) break;
      const std::uint64_t b = from + k * block, e = std::min(to, b + block);
      for (std::uint64_t p = b; p < e; ++p) mine += check(std::uint32_t(p));
      finished[k] = true;
    }
    fields += mine;
    --running;
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  std::uint64_t mark = 0;  // blocks below it all finished
  while (running > 0) {
    for (int i = 0; i < 300 && running > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (mark < blocks && finished[mark]) ++mark;
    const std::uint64_t upto = std::min(to, from + mark * block);
    const double s = seconds_since(t0);
    std::fprintf(stderr, "%s: every pattern from 0x%" PRIx64 " below 0x%" PRIx64 " checked, %" PRIu64
                 " differences, %.0f s, %.3f M patterns/s\n",
                 what, from, upto, differences.load(), s, double(upto - from) / s / 1e6);
  }
  for (auto& t : pool) t.join();
  const double s = seconds_since(t0);
  std::printf("%s: patterns 0x%" PRIx64 " to 0x%" PRIx64 " (%" PRIu64 " patterns, %" PRIu64
              " fields), %.1f s wall, %.2f M patterns/s\n",
              what, from, to, to - from, fields.load(), s, double(to - from) / s / 1e6);
  std::fflush(stdout);
  return to - from;
}

std::uint64_t number(const char* s) { return std::strtoull(s, nullptr, 0); }

}  // namespace

int main(int argc, char** argv) {
  int threads = 2;
  std::uint64_t real_from = 0, real_to = std::uint64_t(1) << 32, int_from = 0, int_to = std::uint64_t(1) << 32;
  std::uint64_t random_count = 1000000000, random_from = 0, digits_count = std::uint64_t(1) << 24;
  std::string only;
  numref::Conversion conversion = numref::Conversion::CxxLibrary;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--reals" && i + 2 < argc) {
      real_from = number(argv[++i]);
      real_to = number(argv[++i]);
    } else if (a == "--ints" && i + 2 < argc) {
      int_from = number(argv[++i]);
      int_to = number(argv[++i]);
    } else if (a == "--rgen-random" && i + 1 < argc) {
      random_count = number(argv[++i]);
    } else if (a == "--rgen-from" && i + 1 < argc) {
      random_from = number(argv[++i]);
    } else if (a == "--rgen-digits" && i + 1 < argc) {
      digits_count = number(argv[++i]);
    } else if (a == "--c-library") {
      conversion = numref::Conversion::CLibrary;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: number_writers_check [--threads N] [--reals FROM TO] [--ints FROM TO]\n"
                   "                            [--rgen-random COUNT] [--rgen-from N] [--rgen-digits COUNT]\n"
                   "                            [--only reals|ints|rgen] [--c-library]\n");
      return 2;
    }
  }
  if (random_from % (std::uint64_t(1) << 20) != 0 || random_from > random_count || random_count > 0xffffffffu ||
      digits_count > 0xffffffffu) {
    std::fprintf(stderr, "number_writers_check: --rgen-from must be a multiple of 2^20 (1048576) "
                         "not above the count, and the counts below 2^32\n");
    return 2;
  }
  if (threads < 1) threads = 1;
  numref::use_conversion(conversion);
  const auto t0 = std::chrono::steady_clock::now();
  if (only.empty() || only == "rgen") {
    const std::vector<double> values = numref::boundary_doubles();
    sweep("rgen boundary values", 0, values.size(), threads,
          [&values](std::uint32_t i) { return std::uint64_t(check_rgen(values[i])); });
    // Random bit patterns (finite ones), one stream per block.
    sweep("rgen random values", random_from, random_count, threads, [](std::uint32_t i) {
      thread_local std::mt19937_64 gen;
      if (i % (1u << 20) == 0) gen.seed(i + 20221214u);
      double v;
      do {
        const std::uint64_t bits = gen();
        std::memcpy(&v, &bits, sizeof v);
      } while (!std::isfinite(v));
      check_rgen(v);
      return std::uint64_t(1);
    });
    sweep("rgen values from 1E-5 to 1E9", 0, digits_count, threads, [](std::uint32_t i) {
      thread_local std::mt19937_64 gen;
      if (i % (1u << 20) == 0) gen.seed(i + 20270105u);
      const std::uint64_t r = gen();
      double v;
      if (i % 2 == 0) {
        const std::uint64_t bits = (r & ((std::uint64_t(1) << 52) - 1)) | ((1006 + (r >> 52) % 48) << 52);
        std::memcpy(&v, &bits, sizeof v);
      } else {
        v = std::ldexp(double((r >> 6) & ((std::uint64_t(1) << 34) - 1)), -int(r % 41));
      }
      check_rgen(v);
      return std::uint64_t(1);
    });
  }
  if (only.empty() || only == "ints") sweep("integer fields", int_from, int_to, threads, check_int);
  if (only.empty() || only == "reals") sweep("4-byte real fields", real_from, real_to, threads, check_real);
  std::printf("differences: %" PRIu64 "; %.1f s wall in all\n", differences.load(), seconds_since(t0));
  return differences.load() == 0 ? 0 : 1;
}

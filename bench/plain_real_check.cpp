// The conversion of plainly written reals (records/plain.h) against the exact
// division it stands for, over every mantissa below 2^24 with every count of
// decimals from 0 to 22, every mantissa below 2^32 with two decimals (the
// coordinate table's), and the mantissas nearest every midpoint between two
// 4-byte reals (every `--stride`-th of them) with every count of decimals.
// Prints the cases checked, how many the product left to the division, the
// differences found and the wall time; exit status 1 when any value differs.
//
//   plain_real_check [--threads N] [--stride S] [--only small|hundredths|midpoints]
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plain_cases.h"
#include "records/plain.h"

namespace {

std::atomic<std::uint64_t> cases{0}, divided{0}, differences{0};
std::mutex report_lock;

// One text's value both ways, for both signs; true when they agree.
bool check(std::uint64_t mant, int frac) {
  for (bool neg : {false, true}) {
    float a = 0.0f, b = 0.0f;
    const bool ka = records::plain_real(mant, frac, neg, a);
    const bool kb = records::plain_real_divided(mant, frac, neg, b);
    if (ka != kb || (ka && std::memcmp(&a, &b, sizeof a) != 0)) {
      if (differences.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> g(report_lock);
        std::fprintf(stderr, "difference: mantissa %" PRIu64 ", %d decimals%s: %a against %a\n", mant, frac,
                     neg ? ", negative" : "", double(a), double(b));
      }
      return false;
    }
  }
  return true;
}

// Whether the product alone settles mant / 10^frac.
bool by_product(std::uint64_t mant, int frac) {
  return records::product_settles(double(mant) * records::pow10_neg_f64[frac]);
}

// Runs job(k) for k in [0, n) on the threads, each taking the next k.
template <class Job>
void spread(int threads, int n, Job job) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int k = next++; k < n; k = next++) job(k);
    });
  for (auto& t : pool) t.join();
}

void count(std::uint64_t n, std::uint64_t d) {
  cases += n;
  divided += d;
}

// Blocks of 2^20 mantissas from `base`, block k, with `frac` decimals.
void mantissa_block(std::uint64_t base, int k, int frac) {
  std::uint64_t n = 0, d = 0;
  const std::uint64_t from = base + (std::uint64_t(k) << 20);
  for (std::uint64_t m = from; m < from + (1u << 20); ++m) {
    check(m, frac);
    d += !by_product(m, frac);
    ++n;
  }
  count(n, d);
}

void small(int threads) {
  // 23 counts of decimals times 16 blocks of 2^20
  spread(threads, 23 * 16, [](int k) { mantissa_block(0, k % 16, k / 16); });
}

void hundredths(int threads) {
  spread(threads, 4096 - 16, [](int k) { mantissa_block(std::uint64_t(1) << 24, k, 2); });
}

void midpoints(int threads, std::uint32_t stride) {
  // The positive normal 4-byte reals, cut into 256 runs, for each count of decimals.
  const std::uint32_t lo = 0x00800000u, hi = 0x7f800000u, step = (hi - lo) / 256;
  spread(threads, 23 * 256, [&](int k) {
    const int frac = k / 256;
    const std::uint32_t from = lo + std::uint32_t(k % 256) * step;
    std::uint64_t n = 0, d = 0;
    plaincases::every_float(from, from + step, stride, [&](float f) {
      plaincases::around_midpoint(f, frac, 2, [&](std::uint64_t m) {
        check(m, frac);
        d += !by_product(m, frac);
        ++n;
      });
    });
    count(n, d);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int threads = int(std::thread::hardware_concurrency());
  std::uint32_t stride = 1;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--stride" && i + 1 < argc) {
      stride = std::uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: plain_real_check [--threads N] [--stride S] [--only small|hundredths|midpoints]\n");
      return 2;
    }
  }
  if (threads < 1 || stride < 1) return 2;
  const auto t0 = std::chrono::steady_clock::now();
  auto part = [&](const char* name, auto run) {
    if (!only.empty() && only != name) return;
    const std::uint64_t c0 = cases, d0 = divided;
    run();
    std::printf("%-10s %12" PRIu64 " cases, %" PRIu64 " left to the division\n", name, std::uint64_t(cases - c0),
                std::uint64_t(divided - d0));
  };
  part("small", [&] { small(threads); });
  part("hundredths", [&] { hundredths(threads); });
  part("midpoints", [&] { midpoints(threads, stride); });
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%" PRIu64 " cases (each with both signs), %" PRIu64 " differences, %.1f s\n", std::uint64_t(cases),
              std::uint64_t(differences), secs);
  return differences == 0 ? 0 : 1;
}

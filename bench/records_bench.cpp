// Reading and writing text records against plain baselines on the same bytes.
//   (a) free-form reading of a 500,000-line file "int int int int real real"
//       (the shape of the tract coordinate table) against splitting the same
//       bytes into tokens and converting them with std::from_chars;
//   (b) writing 53,790 values under "(f6.1)" one per line, 13 times over,
//       against std::to_chars with one decimal and fwrite;
//   (c) the plain-record reader over a file laid out as the tree's coordinate
//       table (518,400 lines of fixed columns, coordinates in hundredths of a
//       foot): on one thread from a held file, the wide and the scalar way,
//       and streamed from the file in pieces on two threads into a table;
//   (d) the number writers alone, in memory: the list-style reals of a tract
//       listing (both conventions), whole listing lines and the F fields of
//       the grid files, on values shaped like those of a full-size run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "records/bulk.h"
#include "records/edit.h"
#include "records/files.h"
#include "records/format.h"

namespace {

// The file is made on the first call and kept for later ones, so both reading benchmarks get the
// same bytes.
const std::string& coords_file() {
  static std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / "records_bench_coords.dat";
    std::mt19937 rng(7);
    std::string s;
    for (int k = 0; k < 500000; ++k) {
      s += std::to_string(1 + rng() % 20) + " " + std::to_string(1 + rng() % 45) + " " +
           std::to_string(1 + rng() % 36) + " " + std::to_string(1 + rng() % 16) + " " +
           std::to_string(266023 + rng() % 1700000) + "." + std::to_string(rng() % 100) + " " +
           std::to_string(14092806 + rng() % 870000) + "." + std::to_string(rng() % 10) + "\n";
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p, std::ios::binary) << s;
    return p.string();
  }();
  return path;
}

void BM_FreeFormRead(benchmark::State& state) {
  // Fetched before the timed loop, so making the file is not measured; opening it is, once per
  // iteration.
  const std::string& path = coords_file();
  for (auto _ : state) {
    records::InputFile f(path, records::current);
    std::int32_t a, b, c, d;
    float x, y;
    double sum = 0;
    while (f.read({a, b, c, d, x, y}).ok()) sum += x;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FromCharsBaseline(benchmark::State& state) {
  const std::string& path = coords_file();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* p = data.data();
    const char* e = p + data.size();
    double sum = 0;
    while (p < e) {
      std::int32_t ints[4];
      float reals[2];
      // Blank and line feed separate alike, so a record is simply six tokens: k 0 to 3 are
      // integers, 4 and 5 reals.
      for (int k = 0; k < 6; ++k) {
        while (p < e && (*p == ' ' || *p == '\n')) ++p;
        const char* t = p;
        while (p < e && *p != ' ' && *p != '\n') ++p;
        if (k < 4)
          std::from_chars(t, p, ints[k]);
        else
          std::from_chars(t, p, reals[k - 4]);
      }
      sum += reals[0];
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The coordinate table's layout: township, range, section and tract right
// aligned in 3, 4, 4 and 4 characters, x and y in 13 with two decimals.
const std::string& tree_coords_file() {
  static std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / "records_bench_tree_coords.dat";
    std::mt19937 rng(5);
    std::string s;
    char line[64];
    for (int twp = 1; twp <= 20; ++twp)
      for (int rg = 1; rg <= 45; ++rg)
        for (int sec = 1; sec <= 36; ++sec)
          for (int trc = 1; trc <= 16; ++trc) {
            const double x = 266023.0 + rg * 31680.0 + (rng() % 500000) / 100.0;
            const double y = 14964006.0 - twp * 31680.0 - (rng() % 500000) / 100.0;
            std::snprintf(line, sizeof line, "%3d%4d%4d%4d%13.2f%13.2f\n", twp, rg, sec, trc, x, y);
            s += line;
          }
    std::ofstream(p, std::ios::binary) << s;
    return p.string();
  }();
  return path;
}

// Arg: the way lines are read (records::LineWay: 0 scalar, 1 sse2, 2 avx512,
// 3 avx512 grouped).
void BM_PlainRecordsOneThread(benchmark::State& state) {
  const std::string& path = tree_coords_file();
  const auto way = records::LineWay(state.range(0));
  if (!records::line_way_available(way)) state.SkipWithError("not on this processor");
  records::set_line_way(way);
  for (auto _ : state) {
    records::InputFile f(path, records::current);
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    float x = 0, y = 0;
    double sum = 0;
    records::RecordReader::read_each(f, {a, b, c, d, x, y}, [&] { sum += x + y + a; });
    benchmark::DoNotOptimize(sum);
  }
  records::set_best_line_way();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
}

void BM_PlainStreamIntoTable(benchmark::State& state) {
  using records::Item;
  using records::Slot;
  const std::string& path = tree_coords_file();
  static constexpr Item::Kind kinds[] = {Item::Int, Item::Int, Item::Int, Item::Int, Item::Real, Item::Real};
  static constexpr Slot initial[] = {{0}, {0}, {0}, {0}, {0}, {0}};
  std::vector<float> table(2 * 20 * 45 * 36 * 16);
  for (auto _ : state) {
    records::PlainStream s = records::stream_plain_records(path, kinds, initial, [&](const Slot* v, int count) {
      for (int n = 0; n < count; ++n, v += 6) {
        const std::size_t k = std::size_t((v[3].i - 1) + 16 * ((v[2].i - 1) + 36 * ((v[1].i - 1) + 45 * (v[0].i - 1))));
        table[2 * k] = v[4].r;
        table[2 * k + 1] = v[5].r;
      }
      return count;
    });
    if (!s.read || s.rest) state.SkipWithError("the file was not streamed whole");
    benchmark::DoNotOptimize(table.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
}

std::vector<float> grid_values() {
  std::mt19937 rng(11);
  std::vector<float> v(53790);
  // About a third are zero; the largest possible is 99999 / 37, printed 2702.7, which just fills
  // the six columns of f6.1.
  for (auto& x : v) x = (rng() % 3 == 0) ? 0.0f : float(rng() % 100000) / 37.0f;
  return v;
}

void BM_WriteF61(benchmark::State& state) {
  auto values = grid_values();
  auto path = (std::filesystem::temp_directory_path() / "records_bench_f61.dat").string();
  records::Format fmt("(f6.1)");
  for (auto _ : state) {
    for (int month = 0; month < 13; ++month) {
      records::OutputFile out(path, records::current);
      for (int row = 0; row < 165; ++row)
        out.formatted(fmt, std::span<const float>(values.data() + row * 326, 326));
      out.close();
    }
  }
}

void BM_ToCharsBaseline(benchmark::State& state) {
  auto values = grid_values();
  auto path = (std::filesystem::temp_directory_path() / "records_bench_tochars.dat").string();
  for (auto _ : state) {
    for (int month = 0; month < 13; ++month) {
      std::string buf;
      // Six characters and a line feed per value, so buf does not grow while it is filled.
      buf.reserve(53790 * 7);
      char tmp[32];
      for (float v : values) {
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 1);
        std::size_t n = std::size_t(r.ptr - tmp);
        // 2.5 takes three characters and gets three blanks in front. The test also keeps the
        // unsigned 6 - n from wrapping round.
        if (n < 6) buf.append(6 - n, ' ');
        buf.append(tmp, n);
        buf += '\n';
      }
      // Mode wb empties the file, so each pass replaces the one before.
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(buf.data(), 1, buf.size(), f);
      std::fclose(f);
    }
  }
}

// The reals of a tract listing's lines, in order: per tract its acres, their
// share of the group's (twice on a line), its coordinates, its distance from
// the group's mean well; per group the mean well, its spread and acres, met
// again on every tract of the group; and the acres of the tract's cell.
std::vector<float> listing_values() {
  std::mt19937 rng(13);
  std::vector<float> v;
  auto coordinate = [&](float low, std::uint32_t span, std::uint32_t eighths) {
    return low + float(rng() % span) + float(rng() % eighths) / float(eighths);
  };
  while (v.size() < 200000) {
    const float xpd = coordinate(266023.0f, 1700000, 16), ypd = coordinate(14092806.0f, 870000, 2);
    const float spread = float(rng() % 1000000) / 131071.0f, total = float(rng() % 300000) / 100.0f + 40.0f;
    const int tracts = 1 + int(rng() % 20);
    for (int t = 0; t < tracts; ++t) {
      const float acres = float(rng() % 6400) / 100.0f + 1.0f, share = acres / total;
      v.insert(v.end(), {acres, share, coordinate(266023.0f, 1700000, 8), coordinate(14092806.0f, 870000, 1),
                         share, xpd, ypd, float(rng() % 1000000) / 99991.0f, spread,
                         float(rng() % 64000) / 97.0f, total});
    }
  }
  return v;
}

void list_reals(benchmark::State& state, const records::Convention& conv) {
  const std::vector<float> values = listing_values();
  std::vector<char> line(values.size() * 17 + 16, ' ');
  for (auto _ : state) {
    char* p = line.data();
    for (const float x : values) p = records::list_real_on_blanks(p, x, conv) + 1;
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
// Whole listing lines: the tract's and its group's integers (group, township,
// range, section, tract, row, column, cell, flag, wells, tracts) around the
// reals above, as the tract listing writes them.
void BM_ListLines(benchmark::State& state) {
  const std::vector<float> values = listing_values();
  std::mt19937 rng(17);
  std::vector<std::vector<records::Val>> lines;
  for (std::size_t k = 0; k + 11 <= values.size(); k += 11) {
    const float* r = values.data() + k;
    const int row = 1 + int(rng() % 165), col = 1 + int(rng() % 326);
    lines.push_back({1 + int(rng() % 5000), 1 + int(rng() % 35), 1 + int(rng() % 43), 1 + int(rng() % 36),
                     1 + int(rng() % 16), r[0], r[1], r[2], r[3], row, col, (row - 1) * 326 + col, r[4], 1,
                     1 + int(rng() % 40), r[5], r[6], r[7], r[8], r[9], r[10], 1 + int(rng() % 30)});
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const auto& line : lines) records::list_line(out, line, records::current);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
}

void BM_ListRealsCurrent(benchmark::State& state) { list_reals(state, records::current); }
void BM_ListRealsEarlier(benchmark::State& state) { list_reals(state, records::earlier); }

// The non-zero cells of the monthly arrays (F6.1, F7.1) and the sums of the
// totals lines (F10.2, F12.0).
void f_fields(benchmark::State& state) {
  const int w = int(state.range(0)), d = int(state.range(1));
  std::vector<float> values = grid_values();
  std::erase(values, 0.0f);
  if (w >= 10)
    for (auto& x : values) x *= 731.0f;
  std::vector<char> line(values.size() * std::size_t(w), ' ');
  for (auto _ : state) {
    char* p = line.data();
    for (const float x : values) p = records::edit_f_on_blanks(p, x, w, d, records::current);
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}

BENCHMARK(BM_FreeFormRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecordsOneThread)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStreamIntoTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteF61)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRealsCurrent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRealsEarlier)->Unit(benchmark::kMicrosecond);
BENCHMARK(f_fields)->Name("BM_EditF")->Args({6, 1})->Args({7, 1})->Args({10, 2})->Args({12, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

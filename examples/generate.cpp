// generate_sample: writes a realistic, fully deterministic model data tree.
//
//   generate_sample <outdir> [sample|full] [--years FIRST-LAST]
//
// The tree holds everything the allocators, the surface-water builder and the
// area-return builder read:
//
//   <outdir>/static/02.ibound                  active-cell flags, 165 rows of (326i2)
//   <outdir>/data0/cty.flg                     header, then county numbers, (326i2)
//   <outdir>/data/ks/40coords.dat              survey tract coordinates
//   <outdir>/data/ks/gw/monthlyfactorsbycounty.txt, almenapdivs.txt,
//                       authacres2010.txt, wellflux2010.txt, 2010mi.txt
//   <outdir>/data/ks/sw/flumer.par, authacres2010.txt, flumer2010.txt
//   <outdir>/work                              the working directory, with an empty ks/
//   <outdir>/rgen/rgen.par, ibound.txt, areas/*.acr, returns.txt, out/
//
// With --years the year files (authacres, wellflux, mi, flumer) are written for
// every year of the span instead of 2010 alone: the groups and their authorized
// tracts stay the same from year to year, while each year's pumping, m&i and
// diversion records are drawn from a stream of that year's own (the year 2010
// keeps the records it has without the option).
//
// Every value comes from one fixed-seed generator and is formatted from
// integers, so the bytes written are the same on every machine.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, integers only.

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
  // lo .. hi inclusive
  int64_t between(int64_t lo, int64_t hi) { return lo + below(hi - lo + 1); }
  bool chance(int per_mille) { return below(1000) < per_mille; }
  // [0, 1) with 53 bits
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// ---------------------------------------------------------------------------
// Text built in one buffer per file; numbers formatted from integers.

class Text {
 public:
  std::string s;

  Text& str(std::string_view v) {
    s.append(v);
    return *this;
  }
  Text& ch(char c) {
    s.push_back(c);
    return *this;
  }
  Text& nl() { return ch('\n'); }
  Text& blanks(int n) {
    s.append(static_cast<size_t>(n > 0 ? n : 0), ' ');
    return *this;
  }
  // Integer right-justified in width (no padding when width is 0).
  Text& num(int64_t v, int width = 0) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    blanks(width - n);
    s.append(buf, static_cast<size_t>(n));
    return *this;
  }
  // A value held as an integer count of 10^-decimals units, right-justified.
  Text& fixed(int64_t scaled, int decimals, int width = 0) {
    char buf[48];
    int64_t p = 1;
    for (int i = 0; i < decimals; ++i) p *= 10;
    bool neg = scaled < 0;
    uint64_t mag = neg ? static_cast<uint64_t>(-scaled) : static_cast<uint64_t>(scaled);
    int n;
    if (decimals == 0)
      n = std::snprintf(buf, sizeof buf, "%s%llu", neg ? "-" : "",
                        static_cast<unsigned long long>(mag));
    else
      n = std::snprintf(buf, sizeof buf, "%s%llu.%0*llu", neg ? "-" : "",
                        static_cast<unsigned long long>(mag / static_cast<uint64_t>(p)), decimals,
                        static_cast<unsigned long long>(mag % static_cast<uint64_t>(p)));
    blanks(width - n);
    s.append(buf, static_cast<size_t>(n));
    return *this;
  }
};

struct Stats {
  int files = 0;
  uint64_t bytes = 0;
};
Stats g_stats;

void write_file(const fs::path& path, const Text& t) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "generate_sample: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  if (!t.s.empty() && std::fwrite(t.s.data(), 1, t.s.size(), f) != t.s.size()) {
    std::fprintf(stderr, "generate_sample: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "generate_sample: cannot close %s\n", path.c_str());
    std::exit(1);
  }
  ++g_stats.files;
  g_stats.bytes += t.s.size();
}

// ---------------------------------------------------------------------------
// Model grid.

constexpr int kCols = 326;
constexpr int kRows = 165;
constexpr int64_t kXWest = 266023;     // feet, west edge of column 1
constexpr int64_t kYNorth = 14964006;  // feet, north edge of row 1
constexpr int64_t kCell = 5280;        // feet
constexpr int kYear = 2010;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Cell of a point given in hundredths of a foot; column and row from 1, may lie
// outside 1..326 / 1..165.
std::pair<int, int> cell_of(int64_t x100, int64_t y100) {
  int col = static_cast<int>(floor_div(x100 - kXWest * 100, kCell * 100)) + 1;
  int row = static_cast<int>(floor_div(kYNorth * 100 - y100, kCell * 100)) + 1;
  return {col, row};
}

bool on_grid(int col, int row) { return col >= 1 && col <= kCols && row >= 1 && row <= kRows; }

// Centre of a cell in hundredths of a foot.
int64_t centre_x100(int col) { return kXWest * 100 + (static_cast<int64_t>(col) * kCell - kCell / 2) * 100; }
int64_t centre_y100(int row) { return kYNorth * 100 - (static_cast<int64_t>(row) * kCell - kCell / 2) * 100; }

// Smooth one-dimensional value noise in [0, 1).
struct Noise1 {
  std::vector<double> knots;
  int step;
  Noise1(Rng& rng, int length, int step_) : step(step_) {
    knots.resize(static_cast<size_t>(length / step + 2));
    for (double& k : knots) k = rng.unit();
  }
  double at(int i) const {
    int k = i / step;
    double t = static_cast<double>(i % step) / step;
    t = t * t * (3.0 - 2.0 * t);
    return knots[static_cast<size_t>(k)] * (1.0 - t) + knots[static_cast<size_t>(k + 1)] * t;
  }
};

struct Grid {
  // [row-1][col-1]
  std::vector<int> ibound = std::vector<int>(kRows * kCols, 0);
  std::vector<int> icty = std::vector<int>(kRows * kCols, 0);
  int& ib(int col, int row) { return ibound[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
  int ib(int col, int row) const { return ibound[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
  int& cty(int col, int row) { return icty[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
  bool active(int col, int row) const { return on_grid(col, row) && ib(col, row) != 0; }
};

// An irregular active region: a ragged outline, inactive holes and scattered
// inactive cells, a river and the eastern outline held as -1 cells.
void build_ibound(Rng& rng, Grid& g) {
  Noise1 top(rng, kCols, 23), bottom(rng, kCols, 19), left(rng, kRows, 11), right(rng, kRows, 13),
      river(rng, kCols, 29);
  for (int row = 1; row <= kRows; ++row) {
    int lo = static_cast<int>(-3.0 + 14.0 * left.at(row));
    if (lo < 1) lo = 1;
    int hi = static_cast<int>(294.0 + 34.0 * right.at(row));
    if (hi > kCols) hi = kCols;
    for (int col = lo; col <= hi; ++col) {
      int t = static_cast<int>(10.0 + 16.0 * top.at(col));
      int b = static_cast<int>(146.0 + 22.0 * bottom.at(col));
      if (row < t || row > b) continue;
      // north-eastern notch
      if (col > 236 && row < 30 + (col - 236) / 2) continue;
      g.ib(col, row) = 1;
    }
  }
  // Holes: small round inactive patches (lakes, outcrops).
  for (int h = 0; h < 18; ++h) {
    int cc = static_cast<int>(rng.between(20, 300));
    int cr = static_cast<int>(rng.between(25, 150));
    int r10 = static_cast<int>(rng.between(12, 38));  // radius in tenths of a cell
    if (h < 4) {  // a few in the south-west corner, where the small tree's tracts lie
      cc = static_cast<int>(rng.between(4, 22));
      cr = static_cast<int>(rng.between(116, 150));
    }
    for (int row = cr - 4; row <= cr + 4; ++row)
      for (int col = cc - 4; col <= cc + 4; ++col)
        if (on_grid(col, row) && ((col - cc) * (col - cc) + (row - cr) * (row - cr)) * 100 <= r10 * r10)
          g.ib(col, row) = 0;
  }
  for (int k = 0; k < 90; ++k) {
    int col = static_cast<int>(rng.between(1, kCols));
    int row = static_cast<int>(rng.between(1, kRows));
    g.ib(col, row) = 0;
  }
  // River: one -1 cell per column, stepping down or up one row at a time.
  int prev = -1;
  for (int col = 1; col <= kCols; ++col) {
    int r = static_cast<int>(62.0 + 48.0 * river.at(col));
    if (prev < 0) prev = r;
    for (int rr = prev; rr != r; rr += (r > prev ? 1 : -1))
      if (g.ib(col, rr) != 0) g.ib(col, rr) = -1;
    if (g.ib(col, r) != 0) g.ib(col, r) = -1;
    prev = r;
  }
  // Eastern outline held at fixed head.
  for (int row = 1; row <= kRows; ++row)
    for (int col = kCols; col >= 1; --col)
      if (g.ib(col, row) != 0) {
        g.ib(col, row) = -1;
        break;
      }
}

// 44 counties in 4 bands of 11 blocks with ragged borders; the strips beyond
// the state line have county 0.
void build_counties(Rng& rng, Grid& g) {
  int colb[4][12];
  for (int band = 0; band < 4; ++band) {
    colb[band][0] = 1;
    colb[band][11] = 319;
    for (int k = 1; k < 11; ++k) colb[band][k] = 1 + k * 29 + static_cast<int>(rng.between(-4, 4));
  }
  int rowb[11][5];
  for (int c = 0; c < 11; ++c) {
    rowb[c][0] = 7;
    rowb[c][4] = kRows + 1;
    for (int k = 1; k < 4; ++k) rowb[c][k] = 7 + k * 40 + static_cast<int>(rng.between(-5, 5));
  }
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) {
      if (row < 7 || col >= 319) {
        g.cty(col, row) = 0;
        continue;
      }
      // the band decides the column borders, the block column the row borders
      int band = (row - 7) / 40;
      if (band > 3) band = 3;
      int bc = 0;
      while (bc < 10 && col >= colb[band][bc + 1]) ++bc;
      int br = 0;
      while (br < 3 && row >= rowb[bc][br + 1]) ++br;
      g.cty(col, row) = br * 11 + bc + 1;
    }
}

void write_i2_rows(Text& t, const std::vector<int>& a) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) t.num(a[static_cast<size_t>(row * kCols + col)], 2);
    t.nl();
  }
}

// ---------------------------------------------------------------------------
// Survey: 20 townships (north to south) by 45 ranges (west to east) of 36
// one-mile sections, each of 16 tracts of 40 acres.  The survey's west line
// lies a mile and a half west of the grid and its south line a mile and a half
// south of it, so tracts of range 1 and township 20 may fall off the grid.

constexpr int kTownships = 20;
constexpr int kRanges = 45;
constexpr int64_t kSurveyXWest = kXWest - 7920;
constexpr int64_t kSurveyYNorth = 14718486;
constexpr int kLatticeU = kRanges * 24;     // tract columns
constexpr int kLatticeV = kTownships * 24;  // tract rows

struct TractId {
  int twp, rng, sec, trc;
};

TractId tract_at(int u, int v) {
  TractId id;
  id.rng = u / 24 + 1;
  id.twp = v / 24 + 1;
  int scol = (u % 24) / 4, srow = (v % 24) / 4;
  id.sec = (srow % 2 == 0) ? 6 * srow + 6 - scol : 6 * srow + 1 + scol;
  id.trc = (v % 4) * 4 + (u % 4) + 1;
  return id;
}

struct Survey {
  // offsets of each township-range block, hundredths of a foot
  std::vector<int64_t> dx, dy;
  explicit Survey(Rng& rng) : dx(kTownships * kRanges), dy(kTownships * kRanges) {
    int64_t band[5];
    for (int64_t& b : band) b = rng.between(-60000, 60000);
    for (int t = 0; t < kTownships; ++t)
      for (int r = 0; r < kRanges; ++r) {
        dx[static_cast<size_t>(t * kRanges + r)] = band[t / 4] + rng.between(-3000, 3000);
        dy[static_cast<size_t>(t * kRanges + r)] = rng.between(-15000, 15000);
      }
  }
  int64_t x100(int u, int v) const {
    return kSurveyXWest * 100 + (static_cast<int64_t>(u) * 1320 + 660) * 100 +
           dx[static_cast<size_t>((v / 24) * kRanges + u / 24)];
  }
  int64_t y100(int u, int v) const {
    return kSurveyYNorth * 100 - (static_cast<int64_t>(v) * 1320 + 660) * 100 +
           dy[static_cast<size_t>((v / 24) * kRanges + u / 24)];
  }
};

// Part of the survey that a tree covers, in townships and ranges.
struct Window {
  int t0, t1, r0, r1;
  int u0() const { return (r0 - 1) * 24; }
  int u1() const { return r1 * 24; }  // exclusive
  int v0() const { return (t0 - 1) * 24; }
  int v1() const { return t1 * 24; }
};

// ---------------------------------------------------------------------------
// Sizes.

struct Size {
  std::string name;
  Window window;
  int gw_groups, gw_tracts, pumping, mi, almena_permille;
  int sw_groups, sw_tracts, diversions;
  int towns;
  int rgen_areas, rgen_first, rgen_last, rgen_radius;
};

Size sample_size() {
  return Size{"sample", {12, 20, 1, 4}, 300, 3000, 900, 120, 4, 150, 1500, 600, 6, 8, 2006, 2010, 5};
}

Size full_size() {
  return Size{"full", {1, 20, 1, 45}, 5000, 100000, 30000, 4000, 12, 3000, 36000, 20000, 60, 64, 1950, 2009, 9};
}

// ---------------------------------------------------------------------------
// Tract coordinate table.

struct TractTable {
  // true for tracts that have no record in the table
  std::vector<char> missing = std::vector<char>(static_cast<size_t>(kLatticeU) * kLatticeV, 0);
  bool has(int u, int v) const {
    return !missing[static_cast<size_t>(v) * kLatticeU + static_cast<size_t>(u)];
  }
};

void tract_record(Text& t, const TractId& id, int64_t x100, int64_t y100) {
  t.num(id.twp, 3).num(id.rng, 4).num(id.sec, 4).num(id.trc, 4).fixed(x100, 2, 13).fixed(y100, 2, 13).nl();
}

// Writes every tract of the window once, except a few that are left out; as
// many re-surveyed tracts (a second record for a tract already written) follow
// at the end, so the record count equals the number of tracts of the window.
TractTable write_tract_table(Rng& rng, const Survey& sv, const Window& w, const fs::path& path,
                             int missing_per_10k) {
  TractTable tt;
  for (int u = 0; u < kLatticeU; ++u)
    for (int v = 0; v < kLatticeV; ++v) tt.missing[static_cast<size_t>(v) * kLatticeU + u] = 1;
  Text t;
  size_t n = static_cast<size_t>(w.u1() - w.u0()) * static_cast<size_t>(w.v1() - w.v0());
  t.s.reserve(n * 42 + 64);
  std::vector<std::pair<int, int>> written;
  written.reserve(n);
  int left_out = 0;
  // file order: township, range, section, tract
  for (int twp = w.t0; twp <= w.t1; ++twp)
    for (int rg = w.r0; rg <= w.r1; ++rg)
      for (int sec = 1; sec <= 36; ++sec)
        for (int trc = 1; trc <= 16; ++trc) {
          int srow = (sec - 1) / 6, pos = (sec - 1) % 6;
          int scol = (srow % 2 == 0) ? 5 - pos : pos;
          int u = (rg - 1) * 24 + scol * 4 + (trc - 1) % 4;
          int v = (twp - 1) * 24 + srow * 4 + (trc - 1) / 4;
          if (rng.below(10000) < missing_per_10k) {
            ++left_out;
            continue;
          }
          tt.missing[static_cast<size_t>(v) * kLatticeU + u] = 0;
          written.emplace_back(u, v);
          tract_record(t, TractId{twp, rg, sec, trc}, sv.x100(u, v) + rng.between(-2500, 2500),
                       sv.y100(u, v) + rng.between(-2500, 2500));
        }
  for (int k = 0; k < left_out; ++k) {
    auto [u, v] = written[static_cast<size_t>(rng.below(static_cast<int64_t>(written.size())))];
    tract_record(t, tract_at(u, v), sv.x100(u, v) + rng.between(-2500, 2500),
                 sv.y100(u, v) + rng.between(-2500, 2500));
  }
  write_file(path, t);
  return tt;
}

// ---------------------------------------------------------------------------
// Water-right groups: each holds a cluster of authorized tracts around a
// centre on an active cell; a few hold none.

struct Group {
  int id = 0;
  int cu = 0, cv = 0;
  std::vector<std::pair<int, int>> tracts;
  std::vector<int64_t> acres100;
  int64_t total100 = 0;
};

bool find_active_tract(Rng& rng, const Grid& g, const Survey& sv, const Window& w, int& u, int& v) {
  for (int tries = 0; tries < 60; ++tries) {
    u = static_cast<int>(rng.between(w.u0(), w.u1() - 1));
    v = static_cast<int>(rng.between(w.v0(), w.v1() - 1));
    auto [col, row] = cell_of(sv.x100(u, v), sv.y100(u, v));
    if (g.active(col, row)) return true;
  }
  return false;
}

std::vector<Group> build_groups(Rng& rng, const Grid& g, const Survey& sv, const Window& w, int ngroups,
                                int target_tracts, int notract_permille, int zero_permille,
                                bool spill_outside) {
  std::vector<Group> groups(static_cast<size_t>(ngroups));
  std::vector<int> tracted;
  for (int i = 0; i < ngroups; ++i) {
    Group& gr = groups[static_cast<size_t>(i)];
    gr.id = i + 1;
    if (!find_active_tract(rng, g, sv, w, gr.cu, gr.cv)) {
      gr.cu = (w.u0() + w.u1()) / 2;
      gr.cv = (w.v0() + w.v1()) / 2;
    }
    if (!rng.chance(notract_permille)) tracted.push_back(i);
  }
  // tract counts: one each, the rest handed out in skewed lumps
  std::vector<int> count(static_cast<size_t>(ngroups), 0);
  for (int i : tracted) count[static_cast<size_t>(i)] = 1;
  int64_t remaining = target_tracts - static_cast<int64_t>(tracted.size());
  const int cap = 400;
  int64_t nt = static_cast<int64_t>(tracted.size());
  while (remaining > 0 && nt > 0) {
    int64_t pick = rng.below(rng.below(nt) + 1);  // favours the front of a shuffled order
    int i = tracted[static_cast<size_t>((pick * 7919 + 13) % nt)];
    int lump = static_cast<int>(rng.between(1, 6));
    if (lump > remaining) lump = static_cast<int>(remaining);
    if (count[static_cast<size_t>(i)] + lump > cap) continue;
    count[static_cast<size_t>(i)] += lump;
    remaining -= lump;
  }
  for (int i : tracted) {
    Group& gr = groups[static_cast<size_t>(i)];
    int n = count[static_cast<size_t>(i)];
    int half = 1;
    while (half * half * 2 < n) ++half;
    half += 1;
    bool zero = rng.chance(zero_permille);
    int fails = 0;
    while (static_cast<int>(gr.tracts.size()) < n) {
      int u = gr.cu + static_cast<int>(rng.between(-half, half));
      int v = gr.cv + static_cast<int>(rng.between(-half, half));
      if (spill_outside && rng.chance(8)) {
        // a tract beyond the surveyed part of the small tree: it has no coordinates
        u = static_cast<int>(rng.between(w.u1(), w.u1() + 40));
        v = static_cast<int>(rng.between(w.v0(), w.v1() - 1));
      } else if (u < w.u0() || u >= w.u1() || v < w.v0() || v >= w.v1()) {
        if (++fails > 40) {
          ++half;
          fails = 0;
        }
        continue;
      }
      bool dup = false;
      for (auto& p : gr.tracts)
        if (p.first == u && p.second == v) {
          dup = true;
          break;
        }
      if (dup) {
        if (++fails > 40) {
          ++half;
          fails = 0;
        }
        continue;
      }
      int64_t a;
      int r = static_cast<int>(rng.below(100));
      if (zero)
        a = 0;
      else if (r < 80)
        a = 4000;
      else if (r < 92)
        a = rng.between(500, 3999);
      else if (r < 97)
        a = 2000;
      else
        a = rng.chance(500) ? 8000 : 16000;
      gr.tracts.emplace_back(u, v);
      gr.acres100.push_back(a);
      gr.total100 += a;
    }
  }
  return groups;
}

void auth_record(Text& t, int grp, const TractId& id, int64_t acres100) {
  t.num(grp, 6).num(id.twp, 4).num(id.rng, 4).num(id.sec, 4).num(id.trc, 4).fixed(acres100, 2, 10).nl();
}

void write_authacres(Rng& rng, const std::vector<Group>& groups, const Window& w, const fs::path& path,
                     const std::vector<int>& beyond) {
  Text t;
  t.s.reserve(1 << 20);
  for (const Group& gr : groups)
    for (size_t k = 0; k < gr.tracts.size(); ++k)
      auth_record(t, gr.id, tract_at(gr.tracts[k].first, gr.tracts[k].second), gr.acres100[k]);
  // group numbers past the tables' size, as they turn up in real lists
  for (int id : beyond) {
    int n = static_cast<int>(rng.between(1, 3));
    for (int k = 0; k < n; ++k) {
      int u = static_cast<int>(rng.between(w.u0(), w.u1() - 1));
      int v = static_cast<int>(rng.between(w.v0(), w.v1() - 1));
      auth_record(t, id, tract_at(u, v), 4000);
    }
  }
  write_file(path, t);
}

// Spread total records over the chosen groups roughly in proportion to their
// tract counts, at least one each.
std::vector<int> records_per_group(Rng& rng, const std::vector<Group>& groups, const std::vector<int>& chosen,
                                   int total, int64_t total_tracts) {
  std::vector<int> n(groups.size(), 0);
  if (chosen.empty()) return n;
  int64_t sum = 0;
  for (int i : chosen) {
    int64_t k = total_tracts > 0
                    ? static_cast<int64_t>(groups[static_cast<size_t>(i)].tracts.size()) * total / total_tracts
                    : 1;
    if (k < 1) k = 1;
    n[static_cast<size_t>(i)] = static_cast<int>(k);
    sum += k;
  }
  int64_t m = static_cast<int64_t>(chosen.size());
  while (sum < total) {
    ++n[static_cast<size_t>(chosen[static_cast<size_t>(rng.below(m))])];
    ++sum;
  }
  while (sum > total) {
    int i = chosen[static_cast<size_t>(rng.below(m))];
    if (n[static_cast<size_t>(i)] > 1) {
      --n[static_cast<size_t>(i)];
      --sum;
    }
  }
  return n;
}

// Inactive cells inside the grid part that the window covers.
std::vector<std::pair<int, int>> inactive_cells(const Grid& g, const Survey& sv, const Window& w) {
  auto [c0, r0] = cell_of(sv.x100(w.u0(), w.v0()), sv.y100(w.u0(), w.v0()));
  auto [c1, r1] = cell_of(sv.x100(w.u1() - 1, w.v1() - 1), sv.y100(w.u1() - 1, w.v1() - 1));
  std::vector<std::pair<int, int>> out;
  for (int row = std::max(r0, 1); row <= std::min(r1, kRows); ++row)
    for (int col = std::max(c0, 1); col <= std::min(c1, kCols); ++col)
      if (g.ib(col, row) == 0) out.emplace_back(col, row);
  return out;
}

struct CellLoad {
  std::vector<int64_t> v = std::vector<int64_t>(kRows * kCols, 0);
  // Takes up to `want` (any unit) on the cell of the point without passing
  // `cap`; returns what fits.
  int64_t take(int64_t x100, int64_t y100, int64_t want, int64_t cap) {
    auto [col, row] = cell_of(x100, y100);
    if (!on_grid(col, row)) return want;
    int64_t& c = v[static_cast<size_t>((row - 1) * kCols + (col - 1))];
    int64_t room = cap - c;
    if (room < 0) room = 0;
    int64_t got = want < room ? want : room;
    c += got;
    return got;
  }
};

const char* const kUseWords[] = {"IRR", "IRRIGATION", "irr", "IRR", "Irr"};

// The records of a year other than 2010 come from a stream of their own, so
// that every year of a span has records of its own; 2010 goes on with the
// stream as it is.
void year_stream(Rng& rng, int year) {
  if (year != kYear) rng = Rng(rng.next() ^ (static_cast<uint64_t>(year) * 0xD1B54A32D192ED03ull));
}

// ---------------------------------------------------------------------------
// Groundwater data.

void write_groundwater(Rng& rng, const Size& sz, const Grid& g, const Survey& sv, const fs::path& gw, int year,
                       bool almena_list) {
  const Window& w = sz.window;
  std::vector<Group> groups =
      build_groups(rng, g, sv, w, sz.gw_groups, sz.gw_tracts, 30, 0, sz.name == "sample");
  write_authacres(rng, groups, w, gw / ("authacres" + std::to_string(year) + ".txt"), {5001, 5003});
  year_stream(rng, year);

  // Who pumps: most groups with tracts, and every group without.
  std::vector<int> pumping;
  int64_t tracts = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    bool has = !groups[i].tracts.empty();
    if (!has || !rng.chance(50)) pumping.push_back(static_cast<int>(i));
    tracts += static_cast<int64_t>(groups[i].tracts.size());
  }
  std::vector<int> nwell = records_per_group(rng, groups, pumping, sz.pumping, tracts);
  std::vector<std::pair<int, int>> holes = inactive_cells(g, sv, w);

  // The Almena area: wells within a dozen miles of one group's centre.
  const Group& alm = groups[static_cast<size_t>(rng.below(static_cast<int64_t>(groups.size())))];
  int64_t ax = sv.x100(alm.cu, alm.cv), ay = sv.y100(alm.cu, alm.cv);
  std::vector<int64_t> almena;

  Text t;
  t.s.reserve(static_cast<size_t>(sz.pumping) * 64);
  CellLoad load;
  int64_t pdid = 17000;
  int64_t rec = 0;
  for (int i : pumping) {
    const Group& gr = groups[static_cast<size_t>(i)];
    int n = nwell[static_cast<size_t>(i)];
    for (int k = 0; k < n; ++k, ++rec) {
      pdid += rng.between(1, 7);
      int64_t x, y;
      if (rec % 263 == 17) {  // location never recorded, or recorded off the model
        int kind = static_cast<int>((rec / 263) % 4);
        x = sv.x100(gr.cu, gr.cv);
        y = sv.y100(gr.cu, gr.cv);
        if (kind == 0) x = y = 0;
        if (kind == 1) x = (kXWest - 9000) * 100 - rng.between(0, 400000);
        if (kind == 2) y = (kYNorth + 3000) * 100;  // less than a cell north of the edge
        if (kind == 3) y = (kYNorth + 12000) * 100 + rng.between(0, 400000);
      } else if (rec % 197 == 11 && !holes.empty()) {  // a well in an inactive cell
        auto [col, row] = holes[static_cast<size_t>(rng.below(static_cast<int64_t>(holes.size())))];
        x = centre_x100(col) + rng.between(-200000, 200000);
        y = centre_y100(row) + rng.between(-200000, 200000);
      } else if (!gr.tracts.empty()) {
        auto [u, v] = gr.tracts[static_cast<size_t>(rng.below(static_cast<int64_t>(gr.tracts.size())))];
        x = sv.x100(u, v) + rng.between(-90000, 90000);
        y = sv.y100(u, v) + rng.between(-90000, 90000);
      } else {
        x = sv.x100(gr.cu, gr.cv) + rng.between(-300000, 300000);
        y = sv.y100(gr.cu, gr.cv) + rng.between(-300000, 300000);
      }
      // acres, tenths: the group's authorized acres shared among its wells
      int64_t ac10;
      if (!gr.tracts.empty())
        ac10 = gr.total100 / 10 / n * rng.between(60, 110) / 100;
      else
        ac10 = rng.between(400, 2500);
      if (ac10 < 50) ac10 = 50;
      if (ac10 > 6400) ac10 = 6400;
      // pumping, hundredths of an acre-foot: 1.2 to 2.6 feet on the acres
      int64_t pump100 = ac10 * rng.between(120, 260) / 10;
      pump100 = load.take(x, y, pump100, 2500000);
      if (rec % 331 == 40) pump100 = 0;  // a well that did not run this year
      int64_t ret100 = pump100 * rng.between(3, 18) / 100;
      int64_t dx = (x - ax) / 100, dy = (y - ay) / 100;
      if (x != 0 && dx * dx + dy * dy < int64_t(63360) * 63360 && rng.chance(sz.almena_permille * 10))
        almena.push_back(pdid);
      t.num(gr.id).ch(' ').num(pdid).ch(' ').fixed(x, 2).ch(' ').fixed(y, 2).ch(' ');
      t.fixed(rng.between(500, 999), 3).ch(' ').str(kUseWords[rng.below(5)]).ch(' ');
      t.fixed(pump100, 2).ch(' ').fixed(ret100, 2).ch(' ').fixed(ac10, 1).nl();
    }
  }
  write_file(gw / ("wellflux" + std::to_string(year) + ".txt"), t);

  // Almena list: count line, then one identifier a line; one listed twice and
  // one that no longer pumps.
  if (!almena.empty()) almena.push_back(almena.front());
  almena.push_back(926701);
  if (almena_list) {
    Text a;
    a.num(static_cast<int64_t>(almena.size()), 5).str("    points of diversion in the Almena gw-ex area").nl();
    for (int64_t id : almena) a.num(id, 8).nl();
    write_file(gw / "almenapdivs.txt", a);
  }

  // M&i: wells of towns, a few cells wide each.
  std::vector<std::pair<int, int>> towns;
  for (int k = 0; k < sz.towns; ++k) {
    int u, v;
    find_active_tract(rng, g, sv, w, u, v);
    towns.push_back(cell_of(sv.x100(u, v), sv.y100(u, v)));
  }
  Text m;
  m.s.reserve(static_cast<size_t>(sz.mi) * 64);
  CellLoad miload;
  for (int k = 0; k < sz.mi; ++k) {
    pdid += rng.between(1, 5);
    int grp = static_cast<int>(rng.between(1, sz.gw_groups));
    auto [tc, tr] = towns[static_cast<size_t>(rng.below(static_cast<int64_t>(towns.size())))];
    int64_t x = centre_x100(tc) + rng.between(-400000, 400000);
    int64_t y = centre_y100(tr) + rng.between(-400000, 400000);
    if (k % 97 == 3) {  // off the model: west of it, or north of it
      if ((k / 97) % 2 == 0)
        x = (kXWest - 9000) * 100 - rng.between(0, 200000);
      else
        y = (kYNorth + 6000) * 100 + rng.between(0, 200000);
    } else if (k % 89 == 7 && !holes.empty()) {
      auto [col, row] = holes[static_cast<size_t>(rng.below(static_cast<int64_t>(holes.size())))];
      x = centre_x100(col) + rng.between(-200000, 200000);
      y = centre_y100(row) + rng.between(-200000, 200000);
    }
    // volume, hundredths of an acre-foot: mostly small, some large
    int64_t vol = rng.between(2000, 50000) * rng.between(1, 5);
    vol = miload.take(x, y, vol, 850000);
    m.num(grp).ch(' ').num(pdid).ch(' ').fixed(x, 2).ch(' ').fixed(y, 2).ch(' ');
    m.fixed(rng.between(400, 4500), 1).ch(' ').fixed(rng.between(50, 950), 3).ch(' ');
    m.fixed(rng.between(1, 12) * 10, 1).ch(' ').fixed(vol, 2).nl();
  }
  write_file(gw / (std::to_string(year) + "mi.txt"), m);
}

// ---------------------------------------------------------------------------
// Monthly factors by county: an irrigation season peaking in July, a little
// different in each county; the six factors of a county add up to one.

void write_monthly_factors(Rng& rng, const fs::path& path) {
  static const char* const pre[11] = {"Ash", "Bell", "Cedar", "Dun", "Elm", "Fair",
                                      "Glen", "Hazel", "Iron", "Kestrel", "Lark"};
  static const char* const suf[8] = {"ford", "vale", "mere", "ton", "field", "brook", "wood", " Springs"};
  static const int base[6] = {800, 1800, 2800, 2600, 1300, 700};  // ten-thousandths
  Text t;
  for (int c = 1; c <= 44; ++c) {
    int f[6], sum = 0;
    for (int k = 0; k < 6; ++k) {
      f[k] = base[k] + static_cast<int>(rng.between(-base[k] / 6, base[k] / 6));
      sum += f[k];
    }
    f[2] += 10000 - sum;
    t.num(c, 3);
    for (int k = 0; k < 6; ++k) t.ch(' ').fixed(f[k], 4);
    int i = c - 1;
    t.ch(' ').str(pre[i % 11]).str(suf[(i / 11 + i % 11) % 8]).nl();
  }
  write_file(path, t);
}

// ---------------------------------------------------------------------------
// Surface-water data.

void write_surfacewater(Rng& rng, const Size& sz, const Grid& g, const Survey& sv, const fs::path& sw, int year,
                        bool parameters) {
  if (parameters) {
    Text p;
    p.str("4            number of irrigation system types (codes 0 to 3)\n");
    p.str("0.35         0  flood and furrow\n");
    p.str("0.15         1  center pivot sprinkler\n");
    p.str("0.05         2  drip and subsurface\n");
    p.str("0.25         3  other or not reported\n");
    write_file(sw / "flumer.par", p);
  }

  const Window& w = sz.window;
  std::vector<Group> groups =
      build_groups(rng, g, sv, w, sz.sw_groups, sz.sw_tracts, 30, 8, sz.name == "sample");
  write_authacres(rng, groups, w, sw / ("authacres" + std::to_string(year) + ".txt"), {3001, 3004});
  year_stream(rng, year);

  std::vector<int> diverting;
  int64_t tracts = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].tracts.empty() || !rng.chance(50)) diverting.push_back(static_cast<int>(i));
    tracts += static_cast<int64_t>(groups[i].tracts.size());
  }
  std::vector<int> ndiv = records_per_group(rng, groups, diverting, sz.diversions - 1, tracts);
  Text t;
  t.s.reserve(static_cast<size_t>(sz.diversions) * 40);
  int64_t pdiv = 2300;
  for (int i : diverting) {
    const Group& gr = groups[static_cast<size_t>(i)];
    int n = ndiv[static_cast<size_t>(i)];
    for (int k = 0; k < n; ++k) {
      pdiv += rng.between(1, 9);
      int64_t ac10 = gr.tracts.empty() ? rng.between(300, 2400)
                                       : gr.total100 / 10 / n * rng.between(50, 100) / 100;
      if (ac10 < 20) ac10 = 20;
      if (ac10 > 6400) ac10 = 6400;
      int64_t div100 = ac10 * rng.between(100, 300) / 10;
      int r = static_cast<int>(rng.below(100));
      int sys = r < 45 ? 0 : (r < 85 ? 1 : (r < 90 ? 2 : 3));
      t.num(gr.id, 6).ch(' ').num(pdiv, 7).ch('.').ch(' ').fixed(div100, 2, 10).ch(' ').fixed(ac10, 1, 7);
      t.ch(' ').num(sys, 2).nl();
    }
  }
  // a diversion of a group past the table's size
  t.num(3002, 6).ch(' ').num(pdiv + 3, 7).ch('.').ch(' ').fixed(41250, 2, 10).ch(' ').fixed(1600, 1, 7);
  t.ch(' ').num(1, 2).nl();
  write_file(sw / ("flumer" + std::to_string(year) + ".txt"), t);
}

// ---------------------------------------------------------------------------
// Area-return builder tree.

void write_rgen(Rng& rng, const Size& sz, const Grid& g, const fs::path& dir) {
  static const char* const stems[10] = {"VALLEY", "BEND", "FORK", "MESA", "FLATS",
                                        "RIDGE", "BOTTOMS", "TERRACE", "PRAIRIE", "CREEK"};
  fs::create_directories(dir / "out");
  {
    Text t;
    write_i2_rows(t, g.ibound);
    write_file(dir / "ibound.txt", t);
  }
  struct Area {
    std::string name, file;
    bool point = false, outside = false;
    int64_t x100 = 0, y100 = 0, acres10 = 0;
    int64_t total10 = 0;
    int start = 0;
    int64_t rate = 100;  // percent of the typical return per acre
  };
  std::vector<Area> areas(static_cast<size_t>(sz.rgen_areas));
  for (int a = 0; a < sz.rgen_areas; ++a) {
    Area& ar = areas[static_cast<size_t>(a)];
    char num[16];
    std::snprintf(num, sizeof num, "_%02d", a + 1);
    ar.name = std::string(stems[a % 10]) + num;
    ar.point = (a % 4 == 1);
    ar.outside = (a == 5);
    ar.start = sz.rgen_first - 1;
    if (a % 5 == 3) ar.start = sz.rgen_first + static_cast<int>(rng.below(sz.rgen_last - sz.rgen_first + 1));
    ar.rate = rng.between(60, 140);
    // centre on an active cell
    int col = 1, row = 1;
    for (int tries = 0; tries < 200; ++tries) {
      col = static_cast<int>(rng.between(12, kCols - 12));
      row = static_cast<int>(rng.between(12, kRows - 12));
      if (g.active(col, row)) break;
    }
    if (ar.point) {
      ar.x100 = centre_x100(col) + rng.between(-250000, 250000);
      ar.y100 = centre_y100(row) + rng.between(-250000, 250000);
      if (ar.outside) ar.x100 = (1987303 + 6723) * 100;  // east of the model
      ar.acres10 = rng.between(4, 64) * 100;
      ar.total10 = ar.acres10;
      continue;
    }
    // acreage grid: a ragged patch of cells of 10 to 640 acres
    std::vector<int64_t> acres(static_cast<size_t>(kRows * kCols), 0);
    int radius = static_cast<int>(rng.between(2, sz.rgen_radius));
    for (int r = row - radius; r <= row + radius; ++r)
      for (int c = col - radius - 2; c <= col + radius + 2; ++c) {
        if (!on_grid(c, r)) continue;
        int d2 = (c - col) * (c - col) + (r - row) * (r - row);
        if (d2 > radius * radius + static_cast<int>(rng.below(radius * 2 + 1))) continue;
        if (rng.chance(150)) continue;
        int64_t v = rng.chance(300) ? 6400 : rng.between(100, 6400);
        acres[static_cast<size_t>((r - 1) * kCols + (c - 1))] = v;
        ar.total10 += v;
      }
    std::string lower;
    for (char ch : ar.name) lower.push_back(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
    ar.file = "areas/" + lower + ".acr";
    Text t;
    t.s.reserve(200000);
    t.str("# acreage of ").str(ar.name).str(" (acres per cell)\n");
    int style = a % 3;
    for (int r = 0; r < kRows; ++r) {
      const int64_t* rowv = &acres[static_cast<size_t>(r * kCols)];
      if (style == 0) {  // one line a row
        for (int c = 0; c < kCols; ++c) {
          if (c) t.ch(' ');
          if (rowv[c] == 0)
            t.ch('0');
          else
            t.fixed(rowv[c], 1);
        }
        t.nl();
      } else if (style == 1) {  // ten values a line
        for (int c = 0; c < kCols; ++c) {
          if (rowv[c] == 0)
            t.str("0.");
          else
            t.fixed(rowv[c], 1);
          t.ch((c % 10 == 9 || c == kCols - 1) ? '\n' : ' ');
        }
      } else {  // runs of zeros as repeat counts, a slash after the last acreage
        int last = -1;
        for (int c = 0; c < kCols; ++c)
          if (rowv[c] != 0) last = c;
        if (last < 0) {
          t.str("326*0.\n");
          continue;
        }
        int c = 0;
        bool first = true;
        while (c <= last) {
          if (!first) t.ch(' ');
          first = false;
          if (rowv[c] == 0) {
            int e = c;
            while (e <= last && rowv[e] == 0) ++e;
            if (e - c > 1)
              t.num(e - c).str("*0");
            else
              t.ch('0');
            c = e;
          } else {
            t.fixed(rowv[c], 1);
            ++c;
          }
        }
        if (last < kCols - 1) t.str(" /");
        t.nl();
      }
    }
    write_file(dir / ar.file, t);
  }

  // parameter file
  Text p;
  p.str("# area-return recharge run, ").str(sz.name).str(" tree\n\n");
  p.str("FILE out rch are\n");
  p.str("TRANSIENT ").num(sz.rgen_first).ch(' ').num(sz.rgen_last).nl();
  p.str("# active cells\nIBOUND\tibound.txt\n\n");
  p.str("# irrigation districts (acreage grids) and single fields (x y acres)\n");
  for (size_t a = 0; a < areas.size(); ++a) {
    const Area& ar = areas[a];
    if (ar.point) {
      std::string lower;
      for (char ch : ar.name) lower.push_back(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
      p.str("Area ").str(lower).str(" * ").fixed(ar.x100, 2).ch(' ').fixed(ar.y100, 2).ch(' ');
      p.num(ar.acres10 / 10).ch('.');
      if (ar.outside) p.str("   # stray point east of the model");
      p.nl();
    } else if (a % 7 == 2) {
      p.str("area\t\"").str(ar.name).str("\"\t").str(ar.file).nl();
    } else {
      p.str("AREA ").str(ar.name).ch(' ').str(ar.file).nl();
    }
  }
  p.str("\n# monthly return-flow volumes (acre-feet) by area\nRETURN returns.txt\n");
  write_file(dir / "rgen.par", p);

  // return-flow table: a year before the run's first as well
  static const int shape[12] = {0, 0, 0, 3, 12, 20, 26, 22, 12, 5, 0, 0};  // percent of the year
  Text r;
  r.s.reserve(static_cast<size_t>(sz.rgen_last - sz.rgen_first + 2) * 12 * (areas.size() * 9 + 10) + 4096);
  r.str("YRMO");
  for (size_t a = 0; a < areas.size(); ++a) {
    r.ch(' ');
    if (a % 9 == 4)  // labels match the area names whatever their case
      for (char ch : areas[a].name) r.ch(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
    else
      r.str(areas[a].name);
  }
  r.nl();
  r.str("# monthly area returns, one line a month\n");
  for (int y = sz.rgen_first - 1; y <= sz.rgen_last; ++y) {
    int64_t wet = rng.between(60, 140);  // dry years return more
    r.str("\n# ").num(y).nl();
    for (int mo = 1; mo <= 12; ++mo) {
      r.num(y * 100 + mo);
      char sep = (y % 7 == 0) ? '\t' : ' ';
      for (const Area& ar : areas) {
        r.ch(sep);
        int64_t v = 0;  // tenths of an acre-foot
        if (y >= ar.start && shape[mo - 1] > 0)
          v = ar.total10 * 25 / 100 * wet / 100 * ar.rate / 100 * shape[mo - 1] / 100 *
              rng.between(85, 115) / 100;
        if (v == 0)
          r.ch('0');
        else
          r.fixed(v, 1);
      }
      r.nl();
    }
  }
  write_file(dir / "returns.txt", r);
}

// ---------------------------------------------------------------------------

int usage() {
  std::fprintf(stderr,
               "usage: generate_sample <outdir> [sample|full] [--years FIRST-LAST]\n"
               "  writes a deterministic model data tree into <outdir>; the year files are\n"
               "  those of 2010, or of every year from FIRST to LAST with --years\n");
  return 2;
}

// "2008-2012" or "2010": four-digit years, the first not after the last.
bool parse_span(const std::string& s, int& first, int& last) {
  auto year = [](const std::string& t, int& y) {
    if (t.size() != 4) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    y = std::atoi(t.c_str());
    return y >= 1000;
  };
  size_t dash = s.find('-');
  if (dash == std::string::npos) return year(s, first) && year(s, last);
  return year(s.substr(0, dash), first) && year(s.substr(dash + 1), last) && first <= last;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> plain;
  int first = kYear, last = kYear;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage();
      return 0;
    }
    if (a == "--years" || a.rfind("--years=", 0) == 0) {
      std::string span = a.size() > 7 ? a.substr(8) : (i + 1 < argc ? argv[++i] : "");
      if (!parse_span(span, first, last)) {
        std::fprintf(stderr, "generate_sample: --years wants FIRST-LAST, four-digit years, got '%s'\n",
                     span.c_str());
        return usage();
      }
      continue;
    }
    plain.push_back(a);
  }
  if (plain.empty() || plain.size() > 2) return usage();
  std::string a1 = plain[0];
  std::string which = plain.size() == 2 ? plain[1] : "sample";
  Size sz;
  if (which == "sample")
    sz = sample_size();
  else if (which == "full")
    sz = full_size();
  else
    return usage();
  fs::path out = a1;
  auto t0 = std::chrono::steady_clock::now();

  Rng rng(0x5EED2010ull);
  Grid g;
  build_ibound(rng, g);
  build_counties(rng, g);
  {
    Text t;
    write_i2_rows(t, g.ibound);
    write_file(out / "static" / "02.ibound", t);
  }
  {
    Text t;
    t.str("county numbers by cell, 44 counties\n");
    write_i2_rows(t, g.icty);
    write_file(out / "data0" / "cty.flg", t);
  }
  fs::path ks = out / "data" / "ks";
  Survey sv(rng);
  // Each part of the tree draws from its own stream, so that a change in one
  // part leaves the others as they were.
  Rng rt(rng.next()), rf(rng.next()), rw(rng.next()), rs(rng.next()), rr(rng.next());
  write_tract_table(rt, sv, sz.window, ks / "40coords.dat", 20);
  write_monthly_factors(rf, ks / "gw" / "monthlyfactorsbycounty.txt");
  // The Almena list is written with the records of 2010, or of the first year
  // when the span leaves 2010 out.
  int almena_year = (first <= kYear && kYear <= last) ? kYear : first;
  for (int year = first; year <= last; ++year) {
    Rng r = rw;
    write_groundwater(r, sz, g, sv, ks / "gw", year, year == almena_year);
  }
  for (int year = first; year <= last; ++year) {
    Rng r = rs;
    write_surfacewater(r, sz, g, sv, ks / "sw", year, year == first);
  }
  fs::create_directories(out / "work" / "ks");
  write_rgen(rr, sz, g, out / "rgen");

  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("generate_sample: %s tree in %s: %d files, %llu bytes, %.2f s\n", sz.name.c_str(), out.c_str(),
              g_stats.files, static_cast<unsigned long long>(g_stats.bytes), secs);
  return 0;
}

// A long file of numeric records read on two threads, handed out in file order.
#include "records/bulk.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/plain.h"
#include "records/posix.h"
#include "records/pow10.h"
#include "records/tool_files.h"

namespace records {
namespace {

constexpr std::size_t piece_size = std::size_t(1) << 18;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One record written plainly on the line at p, its values into out; returns the
// start of the next line, or nullptr when the line is not such a record (the
// line ends before the last item, or an item is not a plain number).
const char* plain_line(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out) {
  __builtin_prefetch(p + 1024);  // the file's next lines, ahead of need
  for (int k = 0; k < n; ++k) {
    p = skip_spaces8(p, end);
    while (p < end && blank(*p)) ++p;
    if (p == end || *p == '\n') return nullptr;
    PlainNumber num;
    const bool integer = kinds[k] == Item::Int;
    const char* e = scan_plain_number(p, end, !integer, num);
    if (!e || (e < end && !(blank(*e) || *e == '\n'))) return nullptr;
    if (integer) {
      if (num.mant > 2147483647u + std::uint64_t(num.neg)) return nullptr;
      out[k].i = num.neg ? std::int32_t(-std::int64_t(num.mant)) : std::int32_t(num.mant);
    } else if (!plain_real(num.mant, num.frac, num.neg, out[k].r)) {
      return nullptr;
    }
    p = e;
  }
  // The rest of the line is not read.
  if (p < end && *p == '\n') return p + 1;
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
  return nl ? nl + 1 : end;
}

#if defined(__x86_64__)
// The value of the n (0..8) digit characters at p; the eight characters from p
// are readable.
inline std::uint64_t digits8(const char* p, int n) {
  if (n <= 2) return n == 0 ? 0 : n == 1 ? std::uint64_t(p[0] - '0') : std::uint64_t((p[0] - '0') * 10 + (p[1] - '0'));
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  v = (v - 0x3030303030303030ull) << (8 * (8 - n));
  v = ((v & 0x0f0f0f0f0f0f0f0full) * 2561) >> 8;
  v = ((v & 0x00ff00ff00ff00ffull) * 6553601) >> 16;
  return ((v & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;
}


// The value of the n (0..16) digit characters at p.
inline std::uint64_t digits16(const char* p, int n) {
  if (n <= 8) return digits8(p, n);
  return digits8(p, n - 8) * pow10_u64[8] + digits8(p + n - 8, 8);
}

// The same reading of one line, for a line of under 64 characters with at
// least 72 characters of the file from its start, on processors with 64-byte
// vector compares: the line's characters are classed at once, which gives
// where each item starts and ends, and the digits are taken eight at a time. A
// line with any other character (a sign, a comma, a letter) goes the way above.
//
// A line laid out as one read before (the same characters blank, the same
// points) has its items at the same places, which need not be found again:
// the last few layouts are kept. Where the processor can move bytes across a
// whole vector and the items' digits fill at most eight groups of eight, a
// layout also keeps where each digit goes in those groups, so that all the
// line's digits are turned into numbers at once.
struct LineShape {
  struct Place {
    std::uint8_t s, e, d;  // start, end, point (e when none)
    std::uint8_t frac;     // digits after the point
  };
  struct Form {
    std::uint64_t filled = 0, dots = 0;
    bool grouped = false;      // the digits go into groups
    std::uint64_t taken = 0;   // the bytes of the groups that hold a digit
    std::uint8_t from[64];     // where in the line each byte of the groups comes from
    // for the items, when grouped: the group of the last eight digits and that
    // of the digits before them, the items of two groups, the real items and
    // the powers of ten that take their points in
    std::uint64_t low_group[8], high_group[8];
    std::uint8_t two_groups = 0, reals = 0;
    double scale[8];
    Place at[RecordReader::max_items];
  };
  static constexpr int kept = 4;
  Form forms[kept];
  int known = 0;   // forms in use
  int next = 0;    // the one to be replaced next
  int last = 0;    // the one used last
};

// The digits of the items of f (whose places are set) into groups of eight
// bytes, each item's digits right-aligned in one group or two: false when
// they need more than eight groups.
bool group_digits(LineShape::Form& f, const Item::Kind* kinds, int n) {
  int group = 0;
  f.taken = 0;
  f.two_groups = f.reals = 0;
  std::memset(f.from, 0, sizeof f.from);
  std::memset(f.low_group, 0, sizeof f.low_group);
  std::memset(f.high_group, 0, sizeof f.high_group);
  for (double& x : f.scale) x = 1.0;
  for (int k = 0; k < n; ++k) {
    LineShape::Place& at = f.at[k];
    const int digits = at.e - at.s - (at.d == at.e ? 0 : 1);  // the point is no digit
    const int groups = digits <= 8 ? 1 : 2;
    if (digits > 16 || group + groups > 8) return false;
    f.low_group[k] = std::uint64_t(group + groups - 1);
    f.high_group[k] = std::uint64_t(group);
    if (groups == 2) f.two_groups |= std::uint8_t(1u << k);
    if (kinds[k] == Item::Real) f.reals |= std::uint8_t(1u << k);
    f.scale[k] = pow10_neg_f64[at.frac];
    int to = 8 * (group + groups);  // filled from the right
    for (int c = at.e - 1; c >= at.s; --c) {
      if (c == at.d) continue;
      --to;
      f.from[to] = std::uint8_t(c);
      f.taken |= std::uint64_t(1) << to;
    }
    group += groups;
  }
  f.grouped = true;
  return true;
}

// The bits below bit i (i < 64).
inline std::uint64_t below(unsigned i) { return (std::uint64_t(1) << i) - 1; }

// Finds the items of a line laid out as `filled` and `dots` and checks their
// form: false when the line is not a plain record (the record goes on past
// the line, or an item is not a plain number of its kind).
bool learn_form(std::uint64_t filled, std::uint64_t dots, const Item::Kind* kinds, int n, bool grouping,
                LineShape::Form& f) {
  std::uint64_t starts = filled & ~(filled << 1);
  std::uint64_t ends = filled & ~(filled >> 1);  // the last character of each item
  for (int k = 0; k < n; ++k) {
    if (starts == 0) return false;  // the record goes on past the line
    const unsigned s = unsigned(__builtin_ctzll(starts));
    const unsigned e = unsigned(__builtin_ctzll(ends)) + 1;  // at most 63: the line is shorter
    starts &= starts - 1;
    ends &= ends - 1;
    const std::uint64_t dot = dots & below(e) & ~below(s);
    unsigned d = e, frac = 0;
    if (dot == 0) {
      if (e - s > 16) return false;
    } else {
      if (kinds[k] == Item::Int || (dot & (dot - 1))) return false;
      d = unsigned(__builtin_ctzll(dot));
      const unsigned whole = d - s;
      frac = e - d - 1;
      if (whole + frac == 0 || whole > 16 || frac > 16 || whole + frac > 18) return false;
    }
    f.at[k] = {std::uint8_t(s), std::uint8_t(e), std::uint8_t(d), std::uint8_t(frac)};
  }
  f.filled = filled;
  f.dots = dots;
  f.grouped = grouping && group_digits(f, kinds, n);
  return true;
}

// A form found and kept for a line laid out as `filled` and `dots` (its
// digits grouped, when `grouping` and they fit), in place of the one kept
// longest; nullptr when the line is not a plain record.
const LineShape::Form* new_form(LineShape& shape, std::uint64_t filled, std::uint64_t dots, const Item::Kind* kinds,
                                int n, bool grouping) {
  const int i = shape.known < LineShape::kept ? shape.known : shape.next;
  LineShape::Form& f = shape.forms[i];
  if (!learn_form(filled, dots, kinds, n, grouping, f)) {
    if (i < shape.known) f.filled = f.dots = 0;  // no line has no items: matches nothing
    return nullptr;
  }
  if (shape.known < LineShape::kept)
    ++shape.known;
  else
    shape.next = (shape.next + 1) % LineShape::kept;
  shape.last = i;
  return &f;
}

// The form of a line laid out as `filled` and `dots`: the last one used, or
// another kept, or a new one.
inline const LineShape::Form* form_of(LineShape& shape, std::uint64_t filled, std::uint64_t dots,
                                      const Item::Kind* kinds, int n, bool grouping) {
  const LineShape::Form& last = shape.forms[shape.last];
  if (last.filled == filled && last.dots == dots && shape.known > 0) return &last;
  for (int i = 0; i < shape.known; ++i)
    if (shape.forms[i].filled == filled && shape.forms[i].dots == dots) {
      shape.last = i;
      return &shape.forms[i];
    }
  return new_form(shape, filled, dots, kinds, n, grouping);
}

// The target of the wide way, and that of the wide way with the digits of a
// line grouped (where the processor moves bytes across a vector).
#define RECORDS_WIDE "avx512bw,bmi,bmi2,popcnt"
#define RECORDS_GROUPED "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,bmi,bmi2,popcnt"

// The items of a line of grouped form f into out: x is the line less '0' in
// every byte. False when the line is not a plain record.
__attribute__((target(RECORDS_GROUPED), always_inline)) inline
bool grouped_items(__m512i x, const LineShape::Form& f, int n, Slot* out) {
  // Each group's eight digits: pairs, then fours, then eights (the zero-masked
  // forms: the plain ones leave GCC 12 warning of their unset lanes).
  const __m512i digits = _mm512_maskz_permutexvar_epi8(f.taken, _mm512_loadu_si512(f.from), x);
  const __m512i two = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010a));
  const __m512i four = _mm512_madd_epi16(two, _mm512_set1_epi32(0x00010064));
  const __m512i eight = _mm512_add_epi64(_mm512_maskz_mul_epu32(0xff, four, _mm512_set1_epi64(10000)),
                                         _mm512_maskz_srli_epi64(0xff, four, 32));
  // Each item's digits, one to a lane.
  const __m512i low = _mm512_maskz_permutexvar_epi64(0xff, _mm512_loadu_si512(f.low_group), eight);
  const __m512i high = _mm512_maskz_permutexvar_epi64(f.two_groups, _mm512_loadu_si512(f.high_group), eight);
  const __m512i items = _mm512_add_epi64(_mm512_maskz_mul_epu32(0xff, high, _mm512_set1_epi64(100000000)), low);
  const __mmask8 all = __mmask8((1u << n) - 1), reals = f.reals, ints = all & ~reals;
  if (_mm512_mask_cmpgt_epu64_mask(ints, items, _mm512_set1_epi64(2147483647))) return false;
  // The reals as plain_real takes them: the product by 10^-frac, left to it
  // where the product does not settle the value, or the digits pass 2^53.
  const __mmask8 big = _mm512_mask_cmpge_epu64_mask(reals, items, _mm512_set1_epi64(std::int64_t(1) << 53));
  const __mmask8 fit = reals & ~big;
  const __m512d q = _mm512_maskz_mul_pd(fit, _mm512_maskz_cvtepu64_pd(fit, items), _mm512_loadu_pd(f.scale));
  const __m512i below = _mm512_and_si512(_mm512_castpd_si512(q), _mm512_set1_epi64(std::int64_t(below_float_bits)));
  const __mmask8 band = _mm512_mask_cmple_epu64_mask(
      fit, _mm512_sub_epi64(below, _mm512_set1_epi64(std::int64_t(float_midpoint_bits - product_band))),
      _mm512_set1_epi64(std::int64_t(2 * product_band)));
  const __m256 floats = _mm512_maskz_cvtpd_ps(fit, q);
  const __m256i values = _mm256_mask_blend_epi32(reals, _mm512_maskz_cvtepi64_epi32(0xff, items), _mm256_castps_si256(floats));
  _mm256_mask_storeu_epi32(out, all, values);
  if (const unsigned slow = big | band) {
    std::uint64_t mant[8];
    _mm512_storeu_si512(mant, items);
    for (int k = 0; k < n; ++k)
      if ((slow >> k & 1) && !plain_real(mant[k], f.at[k].frac, false, out[k].r)) return false;
  }
  return true;
}

// The value of item k of a line at p, of a form not grouped.
inline std::uint64_t item_digits(const char* p, const LineShape::Form& f, int k) {
  const LineShape::Place& at = f.at[k];
  if (at.d == at.e) return digits16(p + at.s, at.e - at.s);
  return digits16(p + at.s, at.d - at.s) * pow10_u64[at.frac] + digits16(p + at.d + 1, at.frac);
}

// A line of under 64 characters classed at once.
struct Classed {
  unsigned len = 0;  // its characters before the line end
  std::uint64_t filled = 0, dots = 0;
};

// Classes the line at p, which has at least 72 characters of the file from
// its start: false when it is not under 64 characters or holds a character
// other than digits, blanks and points (it goes the scalar way).
__attribute__((target(RECORDS_WIDE), always_inline)) inline
bool class_line(const char* p, Classed& c) {
  __builtin_prefetch(p + 1024);  // the file's next lines, ahead of need
  const __m512i x = _mm512_loadu_si512(p);
  const std::uint64_t nl = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\n'));
  if (nl == 0) return false;
  c.len = unsigned(_tzcnt_u64(nl));
  const std::uint64_t line = _bzhi_u64(~std::uint64_t(0), c.len);
  const std::uint64_t digits = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
  const std::uint64_t blanks = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' ')) |
                               _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\t')) |
                               _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\r'));
  c.dots = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('.')) & line;
  if (line & ~(digits | blanks | c.dots)) return false;
  c.filled = line & ~blanks;
  return true;
}

// The items of a line at p of form f into out, item by item: false when the
// line is not a plain record.
inline bool items_one_by_one(const char* p, const LineShape::Form& f, const Item::Kind* kinds, int n, Slot* out) {
  for (int k = 0; k < n; ++k) {
    const std::uint64_t mant = item_digits(p, f, k);
    if (kinds[k] == Item::Int) {
      if (mant > 2147483647u) return false;
      out[k].i = std::int32_t(mant);
    } else if (!plain_real(mant, f.at[k].frac, false, out[k].r)) {
      return false;
    }
  }
  return true;
}

__attribute__((target(RECORDS_WIDE)))
const char* plain_line_wide(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out,
                            LineShape& shape) {
  Classed c;
  if (end - p < 72 || !class_line(p, c)) return plain_line(p, end, kinds, n, out);
  const LineShape::Form* f = form_of(shape, c.filled, c.dots, kinds, n, false);
  return f && items_one_by_one(p, *f, kinds, n, out) ? p + c.len + 1 : nullptr;
}

// The same with the digits of the layouts that allow it grouped.
__attribute__((target(RECORDS_GROUPED)))
const char* plain_line_grouped(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out,
                               LineShape& shape) {
  Classed c;
  if (end - p < 72 || !class_line(p, c)) return plain_line(p, end, kinds, n, out);
  const LineShape::Form* f = form_of(shape, c.filled, c.dots, kinds, n, true);
  if (!f) return nullptr;
  const bool plain = f->grouped ? grouped_items(_mm512_sub_epi8(_mm512_loadu_si512(p), _mm512_set1_epi8('0')), *f, n, out)
                                : items_one_by_one(p, *f, kinds, n, out);
  return plain ? p + c.len + 1 : nullptr;
}
#undef RECORDS_WIDE
#undef RECORDS_GROUPED

// The same classing sixteen characters at a time, as every x86-64 processor
// can.
inline bool class_line_sse2(const char* p, Classed& c) {
  __builtin_prefetch(p + 1024);  // the file's next lines, ahead of need
  std::uint64_t nl = 0, blanks = 0, dots = 0, other = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i less0 = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(less0, _mm_set1_epi8(9)), less0);
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                                    _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))),
                                       _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
    const __m128i dot = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    const __m128i end = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
    const __m128i known = _mm_or_si128(_mm_or_si128(digit, blank), _mm_or_si128(dot, end));
    const unsigned at = 16 * unsigned(i);
    nl |= std::uint64_t(unsigned(_mm_movemask_epi8(end))) << at;
    blanks |= std::uint64_t(unsigned(_mm_movemask_epi8(blank))) << at;
    dots |= std::uint64_t(unsigned(_mm_movemask_epi8(dot))) << at;
    other |= std::uint64_t(~unsigned(_mm_movemask_epi8(known)) & 0xffffu) << at;
  }
  if (nl == 0) return false;
  c.len = unsigned(__builtin_ctzll(nl));
  const std::uint64_t line = below(c.len);
  if (other & line) return false;
  c.filled = line & ~blanks;
  c.dots = dots & line;
  return true;
}

const char* plain_line_sse2(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out,
                            LineShape& shape) {
  Classed c;
  if (end - p < 72 || !class_line_sse2(p, c)) return plain_line(p, end, kinds, n, out);
  const LineShape::Form* f = form_of(shape, c.filled, c.dots, kinds, n, false);
  return f && items_one_by_one(p, *f, kinds, n, out) ? p + c.len + 1 : nullptr;
}

bool line_way_supported(LineWay w) {
  static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  static const bool grouped = avx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  switch (w) {
    case LineWay::scalar:
    case LineWay::sse2:
      return true;
    case LineWay::avx512:
      return avx512;
    case LineWay::avx512_grouped:
      return grouped;
  }
  return false;
}
#else
struct LineShape {};
bool line_way_supported(LineWay w) { return w == LineWay::scalar; }
#endif

// The best way the processor has.
LineWay best_line_way() {
  for (LineWay w : {LineWay::avx512_grouped, LineWay::avx512, LineWay::sse2})
    if (line_way_supported(w)) return w;
  return LineWay::scalar;
}

std::atomic<LineWay> line_way{best_line_way()};

// One line's plain record read, as plain_line, with the layouts met before.
using LineReader = const char* (*)(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out,
                                   LineShape& shape);

const char* plain_line_scalar(const char* p, const char* end, const Item::Kind* kinds, int n, Slot* out,
                              LineShape&) {
  return plain_line(p, end, kinds, n, out);
}

// The way lines are read now.
LineReader line_reader() {
  switch (line_way.load(std::memory_order_relaxed)) {
#if defined(__x86_64__)
    case LineWay::avx512_grouped:
      return plain_line_grouped;
    case LineWay::avx512:
      return plain_line_wide;
    case LineWay::sse2:
      return plain_line_sse2;
#endif
    default:
      return plain_line_scalar;
  }
}

// The plain records of the lines from q that start before `until` (the last
// may run on to `end`), up to the first line that is not one, into room from
// its first record, and with `starts`, where each starts, as an offset from
// `base`. Returns where they ended; count gets how many they are.
const char* read_plain_lines(const char* q, const char* until, const char* end, const Item::Kind* kinds, int n,
                             bulk_detail::PlainRoom& room, int& count, bool starts, const char* base) {
  const std::size_t w = std::size_t(n);
  // Room for a record of every 32 characters to begin with (the coordinate
  // file has one in 42), more when the lines are shorter: room taken and not
  // used still brings in the large pages it ends on.
  room.at_least(std::size_t(until - q) / 32 + 1, w, 0, starts);
  Slot* out = room.values.get();
  // Counted here and stored at the end: the two threads' pieces may share a
  // cache line.
  int c = 0;
  const LineReader read_line = line_reader();
  LineShape shape;
  while (q < until) {
    if (std::size_t(c) == room.records) {
      room.at_least(2 * room.records, w, std::size_t(c), starts);
      out = room.values.get() + std::size_t(c) * w;
    }
    const char* next = read_line(q, end, kinds, n, out, shape);
    if (!next) break;
    if (starts) room.starts[std::size_t(c)] = std::uint64_t(q - base);
    ++c;
    out += w;
    q = next;
  }
  count = c;
  return q;
}

}  // namespace

namespace bulk_detail {

void PlainRoom::at_least(std::size_t n, std::size_t width, std::size_t kept, bool with_starts) {
  if (n <= records && (starts || !with_starts)) return;
  n = std::max(n, records);
  auto v = std::make_unique_for_overwrite<Slot[]>(n * width);
  auto s = with_starts ? std::make_unique_for_overwrite<std::uint64_t[]>(n) : nullptr;
  if (kept > 0) {
    std::memcpy(v.get(), values.get(), kept * width * sizeof(Slot));
    if (with_starts) std::memcpy(s.get(), starts.get(), kept * sizeof(std::uint64_t));
  }
  values = std::move(v);
  starts = std::move(s);
  records = n;
}

void PlainRoom::release() {
  values.reset();
  starts.reset();
  records = 0;
}

}  // namespace bulk_detail

bool line_way_available(LineWay w) { return line_way_supported(w); }
void set_line_way(LineWay w) { line_way.store(line_way_supported(w) ? w : best_line_way(), std::memory_order_relaxed); }
void set_best_line_way() { line_way.store(best_line_way(), std::memory_order_relaxed); }

RecordReader::RecordReader(InputFile& f, std::span<const Item::Kind> kinds,
                           std::span<const Slot> initial, bool use_helper, Take take)
    : f_(f), width_(int(kinds.size())), pos_(f.cursor().pos), line_(f.cursor().line), take_(std::move(take)),
      taking_(bool(take_)) {
  if (kinds.size() > std::size_t(max_items) || initial.size() != kinds.size())
    throw std::logic_error("record reader: wrong number of items");
  for (int k = 0; k < width_; ++k) {
    if (kinds[k] != Item::Int && kinds[k] != Item::Real)
      throw std::logic_error("record reader: only integer and real items");
    kinds_[k] = kinds[k];
    current_[k] = initial[k];
  }
  // Pieces of about a quarter of a megabyte, each starting at a line start.
  const char* d = f_.content().data();
  const std::size_t n = f_.content().size();
  std::vector<std::size_t> starts;
  for (std::size_t b = pos_; b < n;) {
    starts.push_back(b);
    std::size_t want = b + piece_size;
    if (want >= n) break;
    const char* nl = static_cast<const char*>(std::memchr(d + want, '\n', n - want));
    b = nl ? std::size_t(nl - d) + 1 : n;
  }
  npieces_ = int(starts.size());
  pieces_ = std::make_unique<Piece[]>(std::size_t(npieces_));
  for (int i = 0; i < npieces_; ++i) {
    pieces_[i].begin = starts[std::size_t(i)];
    pieces_[i].end = i + 1 < npieces_ ? starts[std::size_t(i) + 1] : n;
  }
  // Without a second thread, this thread reads every piece as it comes to it.
  if (use_helper && npieces_ > 1) helper_.try_start([this] { helper(); });
}

namespace {
std::vector<Item::Kind> kinds_of(std::initializer_list<Item> items) {
  std::vector<Item::Kind> k;
  for (const Item& it : items) {
    if (it.count != 1) throw std::logic_error("record reader: no array items");
    k.push_back(it.kind);
  }
  return k;
}
std::vector<Slot> values_of(std::initializer_list<Item> items) {
  std::vector<Slot> v;
  for (const Item& it : items) {
    Slot s{};
    if (it.kind == Item::Int) s.i = *static_cast<const std::int32_t*>(it.target);
    if (it.kind == Item::Real) s.r = *static_cast<const float*>(it.target);
    v.push_back(s);
  }
  return v;
}
}  // namespace

RecordReader::RecordReader(InputFile& f, std::initializer_list<Item> items, bool use_helper)
    : RecordReader(f, kinds_of(items), values_of(items), use_helper) {}

void RecordReader::store_into(const Slot* values, std::initializer_list<Item> items) {
  int k = 0;
  for (const Item& it : items) {
    if (it.kind == Item::Int)
      *static_cast<std::int32_t*>(it.target) = values[k].i;
    else
      *static_cast<float*>(it.target) = values[k].r;
    ++k;
  }
}

RecordReader::~RecordReader() {
  cancel_.store(true, std::memory_order_relaxed);
  helper_.wait();
  InputFile::Cursor c = f_.cursor();
  c.pos = pos_;
  c.line = line_;
  f_.hand_back(c);
}

void RecordReader::helper() {
  for (int i = 0; i < npieces_ && !cancel_.load(std::memory_order_relaxed); ++i) {
    int waiting = 0;
    if (pieces_[i].state.compare_exchange_strong(waiting, 1)) {
      read_piece(pieces_[i]);
      pieces_[i].state.store(2, std::memory_order_release);
      pieces_[i].state.notify_all();
      if (take_) take_in_order();
    }
  }
}

int RecordReader::take_in_order() {
  std::lock_guard<std::mutex> lock(take_mutex_);
  while (taking_ && taken_ < npieces_) {
    Piece& p = pieces_[taken_];
    if (p.state.load(std::memory_order_acquire) != 2) break;
    if (p.count == 0 || p.stop != p.end || !take_(p.values.values.get(), p.count)) {
      taking_ = false;
      break;
    }
    const std::size_t w = std::size_t(width_);
    std::memcpy(p.last, p.values.values.get() + std::size_t(p.count - 1) * w, sizeof(Slot) * w);
    // Its buffer goes back at once, still in this processor's cache.
    {
      std::lock_guard<std::mutex> spare_lock(spare_mutex_);
      spare_.push_back(std::move(p.values));
    }
    p.values = bulk_detail::PlainRoom();
    ++taken_;
  }
  return taken_;
}

void RecordReader::read_piece(Piece& p) {
  {
    std::lock_guard<std::mutex> lock(spare_mutex_);
    if (!spare_.empty()) {
      p.values = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  try {
    p.stop = read_plain(p.begin, p.end, p.values, p.count);
  } catch (...) {
    // Out of memory: the piece is read by the rules, record by record.
    p.values.release();
    p.stop = p.begin;
    p.count = 0;
  }
}

// Makes sure piece i is read: reads it here if the helper has not taken it;
// while the helper reads it, reads the next piece nobody has taken.
void RecordReader::claim_or_wait(int i) {
  Piece& p = pieces_[i];
  int waiting = 0;
  if (p.state.compare_exchange_strong(waiting, 1)) {
    read_piece(p);
    p.state.store(2, std::memory_order_release);
    return;
  }
  for (int j = i + 1; j < npieces_ && p.state.load(std::memory_order_acquire) != 2; ++j) {
    Piece& q = pieces_[j];
    waiting = 0;
    if (q.state.compare_exchange_strong(waiting, 1)) {
      read_piece(q);
      q.state.store(2, std::memory_order_release);
    }
  }
  for (int s = p.state.load(std::memory_order_acquire); s != 2; s = p.state.load(std::memory_order_acquire))
    p.state.wait(s, std::memory_order_acquire);
}

std::size_t RecordReader::read_plain(std::size_t from, std::size_t until, bulk_detail::PlainRoom& values,
                                     int& count) const {
  const char* d = f_.content().data();
  return std::size_t(
      read_plain_lines(d + from, d + until, d + f_.content().size(), kinds_, width_, values, count, false, d) - d);
}

bool RecordReader::next(Records& out) {
  for (;;) {
    // Pieces wholly behind the position are done with.
    while (next_piece_ < npieces_ && pieces_[next_piece_].end <= pos_) {
      Piece& done = pieces_[next_piece_];
      if (done.state.load(std::memory_order_acquire) == 2 && done.values.records > 0) {
        std::lock_guard<std::mutex> lock(spare_mutex_);
        spare_.push_back(std::move(done.values));
        done.values = bulk_detail::PlainRoom();
      }
      ++next_piece_;
    }
    if (next_piece_ < npieces_) {
      Piece& p = pieces_[next_piece_];
      const Slot* values = nullptr;
      int count = 0;
      std::size_t stop = pos_;
      if (p.begin == pos_) {
        claim_or_wait(next_piece_);
        if (take_ && next_piece_ < take_in_order()) {
          // taken whole: passed over
          pos_ = p.end;
          line_ += p.count;
          std::memcpy(current_, p.last, sizeof(Slot) * std::size_t(width_));
          continue;
        }
        values = p.values.values.get();
        count = p.count;
        stop = p.stop;
      } else {
        // After a record read by the rules, inside a piece: the plain records up
        // to the piece's end are read here.
        stop = read_plain(pos_, p.end, local_, count);
        values = local_.values.get();
      }
      if (count > 0) {
        out = Records{values, count, line_};
        pos_ = stop;
        line_ += count;
        std::memcpy(current_, values + std::size_t(count - 1) * std::size_t(width_),
                    sizeof(Slot) * std::size_t(width_));
        return true;
      }
    }
    // A record that is not written plainly on one line: the free-form rules.
    Item items[max_items] = {
        current_[0].i, current_[1].i, current_[2].i,  current_[3].i,  current_[4].i,  current_[5].i,
        current_[6].i, current_[7].i, current_[8].i,  current_[9].i,  current_[10].i, current_[11].i,
        current_[12].i, current_[13].i, current_[14].i, current_[15].i};
    for (int k = 0; k < width_; ++k)
      if (kinds_[k] == Item::Real) items[k] = Item(current_[k].r);
    InputFile::Cursor c = f_.cursor();
    c.pos = pos_;
    c.line = line_;
    f_.hand_back(c);
    const bool more = f_.next_record(std::span<const Item>(items, std::size_t(width_)));
    c = f_.cursor();
    pos_ = c.pos;
    line_ = c.line;
    if (!more) return false;
    out = Records{current_, 1, f_.line()};
    return true;
  }
}

namespace {

// A file of plain records read in pieces of bytes, on this thread and a
// helper: each piece is read into the reading thread's own memory and its
// lines (those that start inside it) parsed into values; the pieces' records
// go to take in file order, under a lock, on whichever thread finished the
// piece that allowed it. Taking ends at the first piece that is not wholly
// plain or whose records take does not take in full.
class PlainPieces {
 public:
  PlainPieces(int fd, std::uint64_t size, std::span<const Item::Kind> kinds, std::span<const Slot> initial,
              const std::function<int(const Slot*, int)>& take, std::size_t piece)
      : fd_(fd), piece_(piece), n_(int(kinds.size())), kinds_(kinds.data()), take_(take),
        last_(initial.begin(), initial.end()) {
    npieces_ = int(std::max<std::uint64_t>(1, (size + piece - 1) / piece));
    pieces_ = std::make_unique<Piece[]>(std::size_t(npieces_));
  }

  // Reads and takes every piece, on this thread and, where one can be had, a
  // helper. False when the file could not be read.
  bool run() {
    Background helper;
    if (npieces_ > 1) helper.try_start([this] { work(); });
    work();
    helper.join();
    std::lock_guard<std::mutex> lock(m_);
    return !failed_;
  }

  bool ended() const { return ended_; }        // taking ended before the file's end
  std::uint64_t rest_from() const { return rest_from_; }  // where, at a line start
  int line() const { return line_; }           // that line's number
  const std::vector<Slot>& last() const { return last_; }

 private:
  struct alignas(64) Piece {
    std::atomic<int> state{0};  // 0 waiting, 1 being read, 2 read
    bulk_detail::PlainRoom room;  // its plain records, in order, and where each starts
    std::uint64_t from = 0;     // the file offset the starts are counted from
    int count = 0;
    bool whole = false;         // every line that starts in it is such a record
    std::uint64_t stop = 0;     // where the first other line starts, when not whole
    bool failed = false;        // the file could not be read
  };

  void work() {
    std::vector<char> buf;
    for (;;) {
      if (cancel_.load(std::memory_order_relaxed)) return;
      const int i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= npieces_) return;
      Piece& p = pieces_[std::size_t(i)];
      {
        std::lock_guard<std::mutex> lock(m_);  // buffers of pieces taken, for use again
        if (!spare_.empty()) {
          p.room = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        read_piece(i, p, buf);
      } catch (...) {  // out of memory: the file is read as usual
        p.failed = true;
      }
      p.state.store(2, std::memory_order_release);
      take_in_order();
    }
  }

  // The bytes of a piece as read: from the byte before it (a line starts at
  // the piece's start when that byte is a line end) to the end of the last
  // line that starts in it.
  struct Bytes {
    std::uint64_t from = 0;   // the file offset of the first byte
    std::size_t first = 0;    // where the first line that starts in the piece starts
    std::size_t own = 0;      // lines that start before this are the piece's
    std::size_t end = 0;      // the end of the last of them
    bool last = false;        // the last piece: its lines run to the end of the file
    bool any = false;         // a line starts in the piece
  };

  // Reads piece i into buf; false when the file could not be read.
  bool read_bytes(int i, std::vector<char>& buf, Bytes& b) {
    const std::uint64_t begin = std::uint64_t(i) * piece_;
    b.last = i + 1 == npieces_;
    b.from = begin == 0 ? 0 : begin - 1;
    std::size_t have = 0;
    bool at_end = false;
    auto read_more = [&](std::size_t want) {
      if (buf.size() < have + want) buf.resize(have + want);
      const ssize_t k = read_at(fd_, buf.data() + have, want, b.from + have);
      if (k < 0) return false;
      at_end = k == 0;
      have += std::size_t(k);
      return true;
    };
    const std::size_t own = std::size_t(begin + piece_ - b.from);  // bytes up to the piece's end
    while (!at_end && (have < own || b.last))
      if (!read_more(b.last ? piece_ : own - have)) return false;
    b.own = std::min(have, own);
    b.end = have;
    b.any = true;
    if (begin > 0) {
      const void* nl = std::memchr(buf.data(), '\n', b.own);
      b.any = nl != nullptr;
      if (!b.any) return true;
      b.first = std::size_t(static_cast<const char*>(nl) - buf.data()) + 1;
    }
    if (b.last) return true;
    // The last line that starts in the piece ends at the first line end from
    // the piece's last byte on; each byte read after it is looked at once.
    for (std::size_t look = b.own > 0 ? b.own - 1 : 0;;) {
      const void* nl = b.own > 0 && have > look ? std::memchr(buf.data() + look, '\n', have - look) : nullptr;
      if (nl) {
        b.end = std::size_t(static_cast<const char*>(nl) - buf.data()) + 1;
        return true;
      }
      if (at_end) {
        b.end = have;
        return true;
      }
      look = std::max(look, have);
      if (!read_more(std::size_t(1) << 16)) return false;
    }
  }

  // The plain records of the lines that start in piece i, up to the first
  // line that is not one.
  void read_piece(int i, Piece& p, std::vector<char>& buf) {
    p.count = 0;
    Bytes b;
    if (!read_bytes(i, buf, b)) return fail(p);
    p.whole = true;
    if (!b.any) return;
    const char* const d = buf.data();
    const char* const until = d + (b.last ? b.end : b.own);
    int count = 0;
    const char* q = read_plain_lines(d + b.first, until, d + b.end, kinds_, n_, p.room, count, true, d);
    p.from = b.from;
    if (q < until) {
      p.whole = false;
      p.stop = b.from + std::uint64_t(q - d);
    }
    p.count = count;
  }

  void fail(Piece& p) {
    p.failed = true;
    cancel_.store(true, std::memory_order_relaxed);
  }

  // Takes the pieces read since, in order.
  void take_in_order() {
    std::lock_guard<std::mutex> lock(m_);
    while (!ended_ && !failed_ && taken_ < npieces_) {
      Piece& p = pieces_[std::size_t(taken_)];
      if (p.state.load(std::memory_order_acquire) != 2) return;
      if (p.failed) {
        failed_ = true;
        cancel_.store(true, std::memory_order_relaxed);
        return;
      }
      const int count = p.count;
      const int took = count > 0 ? take_(p.room.values.get(), count) : 0;
      if (took > 0)
        std::memcpy(last_.data(), p.room.values.get() + std::size_t(took - 1) * std::size_t(n_),
                    sizeof(Slot) * std::size_t(n_));
      line_ += took;
      if (took < count || !p.whole) {
        ended_ = true;
        rest_from_ = took < count ? p.from + p.room.starts[std::size_t(took)] : p.stop;
        cancel_.store(true, std::memory_order_relaxed);
        return;
      }
      spare_.push_back(std::move(p.room));
      ++taken_;
    }
  }

  const int fd_;
  const std::size_t piece_;
  const int n_;
  const Item::Kind* const kinds_;
  const std::function<int(const Slot*, int)>& take_;
  int npieces_ = 0;
  std::unique_ptr<Piece[]> pieces_;
  std::atomic<int> next_{0};
  std::atomic<bool> cancel_{false};
  std::mutex m_;  // guards what follows and every call of take_
  std::vector<bulk_detail::PlainRoom> spare_;
  int taken_ = 0;
  bool ended_ = false, failed_ = false;
  std::uint64_t rest_from_ = 0;
  int line_ = 1;
  std::vector<Slot> last_;
};

// The file from `from` to its end.
bool read_rest(int fd, std::uint64_t from, std::size_t piece, std::string& rest) {
  for (;;) {
    const std::size_t at = rest.size();
    rest.resize(at + piece);
    const ssize_t got = read_at(fd, rest.data() + at, piece, from + at);
    if (got < 0) return false;
    rest.resize(at + std::size_t(got));
    if (got == 0) return true;
  }
}

}  // namespace

PlainStream stream_plain_records(const std::string& path, std::span<const Item::Kind> kinds,
                                 std::span<const Slot> initial, const std::function<int(const Slot*, int)>& take,
                                 std::size_t piece) {
  if (kinds.size() > std::size_t(RecordReader::max_items) || initial.size() != kinds.size() || piece == 0)
    throw std::logic_error("plain stream: wrong number of items");
  PlainStream s;
  s.last.assign(initial.begin(), initial.end());
  const std::string name(trim_right(path));
  const Descriptor file(open_file(name, O_RDONLY | O_CLOEXEC));
  if (!file) return s;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  PlainPieces pieces(file.get(), std::uint64_t(st.st_size), kinds, initial, take, piece);
  if (!pieces.run()) return s;
  s.last = pieces.last();
  if (pieces.ended()) {
    // The rest of the file from that line, for the free-form rules.
    std::string rest;
    if (!read_rest(file.get(), pieces.rest_from(), piece, rest)) return s;  // not read: nothing of it is used
    s.rest = std::make_unique<InputFile>(InputFile::Text{}, name, std::move(rest));
    InputFile::Cursor c;
    c.line = pieces.line();
    s.rest->hand_back(c);
  }
  s.read = true;
  return s;
}

}  // namespace records

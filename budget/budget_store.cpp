// The store of a year's budget: its text, and the proof that it still holds.
#include "budget/budget_store.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "budget/budget_code.h"
#include "budget/budget_replay.h"
#include "grid/grid.h"
#include "records/files.h"
#include "records/folders.h"
#include "records/tool_files.h"
#include "runs/programs.h"

namespace fs = std::filesystem;

namespace arraytool {

// key_differs turns down a store whose key holds another value than this one.
const char* budget_code_id() { return budget_code; }

// The width of 10 is also what factor_from_log cuts from a log, so a factor given by the caller
// and one from the log are compared in the same form.
std::string key_factor(const std::string& factor) { return records::fixed_text(factor, 10); }

namespace {

// A change in the order or type of the fields below needs a new line here. Otherwise a store in
// the earlier layout would pass its checksum and be read by the wrong fields.
constexpr std::string_view version_line = "arraytool stored budget 1\n";
// The most a store may hold: its by-node lines are kept sparse, so that a
// year's store is some tens of kilobytes.
constexpr std::uint64_t stored_most = std::uint64_t(64) << 20;

// Words written one after another, separated by blanks, a record a line. A
// text word starts with ' and holds no blank: bytes up to the blank, the
// backslash and DEL are written as \xHH. A real is a hexadecimal float
// (exact), "inf", "-inf" or "nan:" and its 64 bits. A list is its tag, its
// count and its items. The fields of a store are named once (below), for the
// writer and the reader alike.
class Writer {
 public:
  void tag(std::string_view t) {
    if (!s_.empty()) s_ += '\n';
    s_ += t;
  }
  // The leading quote makes even an empty text a word, so the reader does not take the next field
  // for it. "a b" is written as 'a\x20b.
  void field(const std::string& t) {
    s_ += " '";
    // Read as unsigned, bytes above 0x7f stay above the blank and are written as they are; as
    // negative values they would fall under the escape test.
    for (unsigned char c : t) {
      if (c <= ' ' || c == '\\' || c == 0x7f) {
        char e[8];
        std::snprintf(e, sizeof e, "\\x%02x", c);
        s_ += e;
      } else {
        s_ += char(c);
      }
    }
  }
  // A budget read back has to equal the one stored bit for bit, so a NaN keeps its payload and a
  // finite value is written without rounding: 0.5 becomes 0x1p-1.
  void field(const double& v) {
    char t[64];
    if (std::isnan(v)) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      std::snprintf(t, sizeof t, " nan:%016" PRIx64, bits);
    } else if (std::isinf(v)) {
      std::snprintf(t, sizeof t, " %s", v < 0 ? "-inf" : "inf");
    } else {
      std::snprintf(t, sizeof t, " %a", v);
    }
    s_ += t;
  }
  void field(const bool& v) { s_ += v ? " 1" : " 0"; }
  void field(const int& v) { s_ += ' ' + std::to_string(v); }
  void field(const long& v) { s_ += ' ' + std::to_string(v); }
  void field(const std::uint32_t& v) { s_ += ' ' + std::to_string(v); }
  void field(const std::uint64_t& v) { s_ += ' ' + std::to_string(v); }
  // The count goes ahead of the items, so that the reader can check it and size its vector before
  // it reads the first one.
  template <class T, class Each>
  void list(std::string_view tag, const std::vector<T>& items, Each each) {
    this->tag(tag);
    s_ += ' ' + std::to_string(items.size());
    for (const T& item : items) each(item);
  }
  // Whether an item is there: written, and the item when it is.
  template <class T, class Each>
  void maybe(std::string_view tag, const std::optional<T>& item, Each each) {
    this->tag(tag);
    field(item.has_value());
    if (item) each(*item);
  }
  // The text is moved out, so the writer is spent after this call.
  std::string done() { return s_.empty() ? s_ : std::move(s_) + '\n'; }

 private:
  std::string s_;
};

// Thrown by the reading side when a word does not fit; parse_stored_budget catches it and turns it
// into the reason given to its caller.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The words of a text read back, each checked; anything amiss is Damaged.
class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit Reader(std::string_view s) : s_(s) {}
  void tag(std::string_view t) {
    if (word() != t) throw Damaged("'" + std::string(t) + "' expected");
  }
  void field(std::string& out) {
    const std::string_view w = word();
    // The quote must be there even for an empty text; without it the words and the fields are out
    // of step.
    if (w.empty() || w[0] != '\'') throw Damaged("a text expected");
    out.clear();
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] != '\\') {
        out += w[i];
        continue;
      }
      // Three characters must follow the backslash within the word. In 'a\x20 it stands at index 2
      // of 6, so the last digit, at index 5, just fits.
      if (i + 3 >= w.size() || w[i + 1] != 'x') throw Damaged("a bad escape");
      out += char(hex(w.substr(i + 2, 2)));
      // The loop's own step adds the fourth, which moves past the whole escape.
      i += 3;
    }
  }
  void field(double& v) {
    const std::string w(word());
    if (w == "inf" || w == "-inf") {
      v = w[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    } else if (w.starts_with("nan:")) {
      const std::uint64_t bits = hex(std::string_view(w).substr(4));
      std::memcpy(&v, &bits, sizeof v);
      // "nan:" and 16 digits make 20 characters. The bits must also form a NaN, or an ordinary
      // real could be written in a second way.
      if (w.size() != 20 || !std::isnan(v)) throw Damaged("a bad NaN");
    } else {
      // strtod alone would also take decimal numbers and other spellings of infinity and NaN,
      // which the writer does not produce.
      if (!(w.starts_with("0x") || w.starts_with("-0x"))) throw Damaged("a real expected");
      char* end = nullptr;
      v = std::strtod(w.c_str(), &end);
      // The whole word must be used up, and a number too large for a double comes back infinite
      // and is refused.
      if (end != w.c_str() + w.size() || !std::isfinite(v)) throw Damaged("a bad real");
    }
  }
  // Only 0 and 1 lie within the range; any other number is damage, not true.
  void field(bool& v) { v = whole(-1, 0, 1) == 1; }
  void field(int& v) { v = int(whole(-1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())); }
  void field(long& v) { v = long(whole(-1, std::numeric_limits<long>::min(), std::numeric_limits<long>::max())); }
  void field(std::uint32_t& v) { v = std::uint32_t(whole(1, 0, 0xffffffffLL)); }
  // A most of 0 switches the upper limit off, so the full 64 bits are accepted.
  void field(std::uint64_t& v) { v = whole(1, 0, 0); }
  template <class T, class Each>
  void list(std::string_view tag, std::vector<T>& items, Each each) {
    this->tag(tag);
    // items of at least one word each: no more than the words left
    std::uint64_t n = 0;
    field(n);
    // Each item takes at least a blank and one character, so 10 characters left can hold 5 items
    // at most. Checking before the vector is sized keeps a damaged count from claiming huge
    // memory.
    if (n > (s_.size() - at_) / 2) throw Damaged("more items than words left");
    items.assign(std::size_t(n), T{});
    for (T& item : items) each(item);
  }
  template <class T, class Each>
  void maybe(std::string_view tag, std::optional<T>& item, Each each) {
    this->tag(tag);
    bool there = false;
    field(there);
    item.reset();
    // The value is created in place first and then filled by the caller's function, as a list's
    // items are.
    if (there) each(item.emplace());
  }
  bool at_end() {
    // Trailing blanks and newlines are passed over first, so the newline that the writer puts at
    // the end does not count as content.
    skip_blanks();
    return at_ == s_.size();
  }

 private:
  void skip_blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n')) ++at_;
  }
  std::string_view word() {
    skip_blanks();
    const std::size_t from = at_;
    while (at_ < s_.size() && s_[at_] != ' ' && s_[at_] != '\n') ++at_;
    // An empty word can only mean that the text has run out, since blanks were skipped just
    // before.
    if (from == at_) throw Damaged("cut short");
    return s_.substr(from, at_ - from);
  }
  // A whole number: signed (sign -1) within [least, most], or unsigned (sign
  // 1; any 64-bit value when most is 0), as its bits.
  std::uint64_t whole(int sign, long long least, long long most) {
    const std::string w(word());
    // 20 characters suffice for both extremes, 18446744073709551615 and -9223372036854775808. A
    // minus sign is let through only for signed fields, and a plus sign or a leading blank not at
    // all.
    const bool digits = !w.empty() && w.size() <= 20 &&
                        std::all_of(w.begin() + (sign < 0 && w[0] == '-'), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || w == "-") throw Damaged("a number expected");
    char* end = nullptr;
    // strtoll and strtoull set errno on overflow but do not clear it, so an earlier error would
    // otherwise be taken for one here.
    errno = 0;
    if (sign < 0) {
      const long long v = std::strtoll(w.c_str(), &end, 10);
      if (errno != 0 || v < least || v > most) throw Damaged("a number out of range");
      // A negative number travels as its 64 bits, and the signed fields cast it back: -1 leaves as
      // all ones and arrives as -1.
      return std::uint64_t(v);
    }
    const unsigned long long v = std::strtoull(w.c_str(), &end, 10);
    if (errno != 0 || (most != 0 && v > std::uint64_t(most))) throw Damaged("a number out of range");
    return std::uint64_t(v);
  }
  static std::uint64_t hex(std::string_view h) {
    if (h.empty()) throw Damaged("a bad hexadecimal number");
    std::uint64_t v = 0;
    for (char c : h) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) throw Damaged("a bad hexadecimal number");
      // Each digit shifts the value by four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
      v = v * 16 + std::uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
  }
  std::string_view s_;
  std::size_t at_ = 0;
};

// --- the fields of a store, for Writer and Reader (Ref: T& or const T&) ------

template <class T, class A>
using Ref = std::conditional_t<std::is_same_v<A, Writer>, const T&, T&>;

// The fold over the comma runs from left to right, so the order of the arguments is the order of
// the words in the store. Reordering them at a call changes the format.
template <class A, class... T>
void fields(A& a, T&... f) {
  (a.field(f), ...);
}

template <class A>
void zone_parts(A& a, Ref<std::vector<ZonePart>, A> parts) {
  a.list("zones", parts, [&](auto& p) {
    a.tag("zone");
    fields(a, p.zone, p.volume, p.records);
  });
}

// A line's volume by node: its length, and the entries that are not +0.
void by_node(Writer& w, const std::vector<double>& v) {
  std::vector<std::pair<std::uint64_t, double>> set;
  // The sign test keeps -0, which equals 0 but would come back as +0 if it were left out. An entry
  // of 2.5 at node 7 is written as 7 0x1.4p+1.
  for (std::size_t n = 0; n < v.size(); ++n)
    if (!(v[n] == 0.0 && !std::signbit(v[n]))) set.push_back({n, v[n]});
  w.tag("nodes");
  w.field(std::uint64_t(v.size()));
  w.list("set", set, [&](const auto& e) { fields(w, e.first, e.second); });
}

void by_node(Reader& r, std::vector<double>& v) {
  r.tag("nodes");
  std::uint64_t size = 0;
  r.field(size);
  // A line is either empty or has one element for each node and one for off the grid. The size is
  // checked before the vector is filled, so a wrong one allocates nothing.
  if (size != 0 && size != std::uint64_t(grid::nnode + 1)) throw Damaged("a line by node of another grid");
  v.assign(std::size_t(size), 0.0);
  std::vector<std::pair<std::uint64_t, double>> set;
  r.list("set", set, [&](auto& e) { fields(r, e.first, e.second); });
  std::uint64_t next = 0;
  for (const auto& [n, value] : set) {
    // Nodes must rise strictly, which also refuses duplicates: after node 3 the next may be 4 at
    // the lowest.
    if (n < next || n >= size) throw Damaged("a node out of order or outside the grid");
    v[std::size_t(n)] = value;
    next = n + 1;
  }
}

// Instantiated once for writing and once for reading, so both go through the same tags and fields
// and cannot drift apart. The other templates here work the same way.
template <class A>
void stage_line(A& a, Ref<StageLine, A> l) {
  a.tag("stageline");
  fields(a, l.name, l.volume, l.records, l.detail);
  zone_parts(a, l.by_zone);
}

template <class A>
void written_stage(A& a, Ref<WrittenStage, A> s) {
  a.tag("stage");
  fields(a, s.files, s.trouble, s.on_grid, s.discrepancy, s.bound, s.unexplained_cells, s.closes, s.unreadable_cells,
         s.unreadable_volume);
  stage_line(a, s.written);
  a.list("notwritten", s.not_written, [&](auto& l) { stage_line(a, l); });
}

void reported(Writer& w, const Reported& r) { w.field(int(r)); }
void reported(Reader& r, Reported& v) {
  int k = 0;
  r.field(k);
  // The range test relies on WithVolume being the first and NotReported the last enumerator, with
  // no gaps; a new enumerator has to keep that.
  if (k < int(Reported::WithVolume) || k > int(Reported::NotReported)) throw Damaged("a line reported in no known way");
  v = Reported(k);
}

template <class A>
void quantity(A& a, Ref<QuantityBudget, A> q) {
  a.tag("quantity");
  fields(a, q.quantity, q.unit, q.in, q.in_records, q.on_grid_total, q.lost_total, q.discrepancy, q.percent, q.bound,
         q.closes, q.year);
  // An absent value is stored as 0 after the tag, which keeps it apart from a volume of zero.
  a.maybe("beforefactor", q.in_before_factor, [&](auto& v) { a.field(v); });
  a.list("ongrid", q.on_grid, [&](auto& l) {
    a.tag("route");
    fields(a, l.route, l.volume, l.records);
    zone_parts(a, l.by_zone);
  });
  a.list("lost", q.lost, [&](auto& l) {
    a.tag("reason");
    fields(a, l.reason);
    reported(a, l.reported);
    fields(a, l.volume, l.records);
    // The overload for the writer or the reader is picked by the type of the archive, since the
    // sparse form needs different steps in each direction.
    by_node(a, l.by_node);
    zone_parts(a, l.by_zone);
  });
  a.list("figures", q.program_figures, [&](auto& f) {
    a.tag("figure");
    fields(a, f.label, f.value, f.budget_value);
  });
  a.maybe("written", q.written, [&](auto& s) { written_stage(a, s); });
}

void flags(Writer& w, const std::vector<bool>& v) {
  // A vector<bool> hands out proxies instead of references to its elements, so the flags pass
  // through ints that the list functions can refer to.
  std::vector<int> as_ints(v.begin(), v.end());
  w.list("columnswritten", as_ints, [&](const int& b) { w.field(b != 0); });
}
void flags(Reader& r, std::vector<bool>& v) {
  std::vector<int> as_ints;
  r.list("columnswritten", as_ints, [&](int& b) {
    bool f = false;
    // Reading through a bool refuses numbers other than 0 and 1, which an int field would accept.
    r.field(f);
    b = f;
  });
  v.assign(as_ints.begin(), as_ints.end());
}

template <class A>
void result(A& a, Ref<BudgetResult, A> b) {
  a.tag("result");
  fields(a, b.program, b.year, b.folder, b.rgen_outdir, b.zone_source, b.zone_word);
  a.list("quantities", b.quantities, [&](auto& q) { quantity(a, q); });
  a.list("rows", b.zones, [&](auto& z) {
    a.tag("row");
    fields(a, z.zone, z.name);
    // The four columns share one tag, so their order here alone tells them apart.
    for (auto* column : {&z.on_grid, &z.lost, &z.written, &z.not_written})
      a.list("values", *column, [&](auto& v) { a.field(v); });
  });
  a.list("columns", b.zone_columns, [&](auto& c) {
    a.tag("column");
    fields(a, c.first, c.second);
  });
  flags(a, b.zone_written);
  // Deduced as const for the writer and as writable for the reader.
  auto& c = b.reconciliation;
  a.tag("reconciliation");
  fields(a, c.done, c.matches, c.files_compared, c.file, c.line, c.jloc, c.iloc, c.detail);
}

// Comes ahead of the result in the text. It holds what stored_budget compares with the folder
// before it hands the result out.
template <class A>
void key(A& a, Ref<BudgetKey, A> k) {
  a.tag("key");
  fields(a, k.code, k.program, k.year, k.factor, k.listing_compared);
  a.list("inputs", k.inputs, [&](auto& i) {
    a.tag("input");
    fields(a, i.path, i.device, i.inode, i.size, i.modified_ns, i.changed_ns);
  });
  a.list("outputs", k.outputs, [&](auto& o) {
    a.tag("output");
    fields(a, o.path, o.size, o.crc);
  });
}

std::uint32_t checksum(std::string_view text) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
  return std::uint32_t(crc);
}

// The stamp of a regular file; nothing, with `why`, where there is none.
std::optional<InputStamp> stamp_of(const std::string& path, const std::string& rel, std::string& why) {
  struct stat st {};
  // stat follows symbolic links, so the stamp is that of the file pointed to.
  if (::stat(path.c_str(), &st) != 0) {
    why = rel + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = rel + " is not a regular file";
    return std::nullopt;
  }
  // Times are joined into nanoseconds: 5 s and 20 ns give 5000000020. The change time is kept
  // beside the modification time because setting the latter back, as a copying tool may, still
  // moves the former.
  return InputStamp{rel,
                    std::uint64_t(st.st_dev),
                    std::uint64_t(st.st_ino),
                    std::uint64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

std::string stored_budget_text(const StoredBudget& stored) {
  Writer w;
  key<Writer>(w, stored.key);
  result<Writer>(w, stored.result);
  // The version line is part of the checksummed body, so the sum covers everything ahead of the
  // last line.
  std::string body = std::string(version_line) + w.done();
  char end[32];
  std::snprintf(end, sizeof end, "end %08" PRIx32 "\n", checksum(body));
  return body + end;
}

std::optional<StoredBudget> parse_stored_budget(std::string_view text, std::string& why) {
  // The checks go from coarse to fine: version, last line, checksum, then the fields. Each gives
  // its own reason, and the fields are read only once the sum agrees.
  if (!text.starts_with(version_line)) {
    why = "not a stored budget of this version";
    return std::nullopt;
  }
  // The last line: "end" and the checksum of all before it.
  constexpr std::size_t end_size = 13;  // "end XXXXXXXX\n"
  // The length is tested first, because the positions counted back from the end would wrap around
  // in a shorter text.
  if (text.size() < version_line.size() + end_size || !text.ends_with("\n") ||
      text.substr(text.size() - end_size, 4) != "end ") {
    why = "cut short";
    return std::nullopt;
  }
  const std::string_view body = text.substr(0, text.size() - end_size);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08" PRIx32, checksum(body));
  // The sum is compared as text, so it must stand in the exact form in which it was written: eight
  // lower-case digits with leading zeros.
  if (text.substr(text.size() - end_size + 4, 8) != sum) {
    why = "damaged (its checksum differs)";
    return std::nullopt;
  }
  try {
    Reader r(body.substr(version_line.size()));
    StoredBudget s;
    key<Reader>(r, s.key);
    result<Reader>(r, s.result);
    // Words left over mean that text and fields do not correspond, even though each word read so
    // far fitted.
    if (!r.at_end()) throw Damaged("more than a budget");
    return s;
  } catch (const std::exception& e) {
    why = std::string("damaged: ") + e.what();
  }
  return std::nullopt;
}

// All or nothing: one input without a usable stamp yields no stamps, and `why` names that input.
std::optional<std::vector<InputStamp>> input_stamps(const std::string& workdir, const std::vector<std::string>& inputs,
                                                    std::int64_t now_ns, std::string& why) {
  const records::Folders folders = records::Folders::at(workdir);
  std::vector<InputStamp> stamps;
  for (const std::string& rel : inputs) {
    std::optional<InputStamp> s = stamp_of(folders.input(rel), rel, why);
    if (!s) return std::nullopt;
    // A file changed again within the resolution of its timestamps could keep the same stamp, so
    // recent changes are refused. A change time ahead of now_ns gives a negative age and is
    // refused too.
    if (now_ns - s->changed_ns < stamp_age_ns) {
      why = rel + " changed a moment ago";
      return std::nullopt;
    }
    stamps.push_back(std::move(*s));
  }
  return stamps;
}

std::optional<bool> listing_compared(const std::string& workdir, const std::string& program, const std::string& year) {
  std::error_code ec;
  const bool other = fs::exists(other_check_file(workdir, program, year), ec);
  // An error in looking is not the same as an absent file, so it gives no answer instead of a
  // guess.
  if (ec) return std::nullopt;
  // True when the other program's check file is absent; where it exists, the listing belongs to
  // that run as well.
  return !other;
}

namespace {

// The checks of stored_budget() that need no file but the store.
std::string key_differs(const BudgetKey& k, const BudgetOptions& o, const std::string& factor) {
  // Returns the first difference as a reason, or an empty text when the key fits; inputs_differ
  // and outputs_differ answer in the same way.
  if (k.code != budget_code_id()) return "made by another build's budget";
  if (k.program != o.program || k.year != o.year) return "of another program or year";
  if (k.factor != factor) return "made with the factor " + k.factor + ", not " + factor;
  const std::optional<bool> compared = listing_compared(o.workdir, o.program, o.year);
  if (!compared) return "cannot tell whether the folder holds another program's run of the year";
  if (k.listing_compared != *compared)
    return "the folder now holds another program's run of the year, or no longer holds it";
  return "";
}

// The record of the year: `ok`, with the store's outputs, which still hold
// its bytes.
std::string outputs_differ(const BudgetKey& k, const BudgetOptions& o) {
  std::string why;
  const std::optional<runyears::YearRecord> r =
      runyears::read_record((fs::path(o.workdir) / runyears::status_file(o.year)).string(), &why);
  if (!r) return "no record of the year" + (why.empty() ? "" : ": " + why);
  if (!r->ok || !r->checked) return "the year's record is not ok";
  // Equal counts come first, so that the loop can use one index for both lists. The outputs must
  // also stand in the same order.
  if (r->outputs.size() != k.outputs.size()) return "the record has other outputs";
  for (std::size_t i = 0; i < k.outputs.size(); ++i)
    if (r->outputs[i].path != k.outputs[i].path || r->outputs[i].size != k.outputs[i].size ||
        r->outputs[i].crc != k.outputs[i].crc)
      return "the record has other outputs";
  // Reached only when the record agrees with the store, so the files need to be held against the
  // record alone.
  const std::string changed = runyears::changed_outputs(*r, o.workdir);
  return changed.empty() ? "" : "an output changed: " + changed;
}

std::string inputs_differ(const BudgetKey& k, const BudgetOptions& o) {
  const std::optional<runyears::Program> p = runyears::program_named(o.program);
  if (!p) return "a program runyears does not run";
  const std::vector<std::string> names = runyears::inputs(p->kind, o.year);
  // With equal counts, the search below for each stored path among the program's input names
  // catches an input exchanged for another.
  if (names.size() != k.inputs.size()) return "other inputs";
  const records::Folders folders = records::Folders::at(o.workdir);
  for (const InputStamp& was : k.inputs) {
    std::string why;
    const std::optional<InputStamp> now = stamp_of(folders.input(was.path), was.path, why);
    if (!now) return why;
    if (*now != was || std::find(names.begin(), names.end(), was.path) == names.end()) return was.path + " changed";
  }
  return "";
}

}  // namespace

std::optional<BudgetResult> stored_budget(const BudgetOptions& o, std::string& why) {
  // A store answers only the plain request: program and year named, comparison wanted, no zones
  // and no rgen file. Anything else has to be worked out afresh.
  if (!o.rgen_parfile.empty() || !o.zones.empty() || !o.reconcile || o.program.empty() || o.year.empty()) {
    why = "asked for another budget than the job's";
    return std::nullopt;
  }
  const fs::path file = fs::path(o.workdir) / runyears::stored_budget_file(o.year);
  std::optional<StoredBudget> s;
  try {
    s = parse_stored_budget(records::read_bounded(file.string(), stored_most), why);
  } catch (const records::ToolFileError& e) {
    why = e.what();
    return std::nullopt;
  }
  // The reason has already been set by parse_stored_budget.
  if (!s) return std::nullopt;
  try {
    // flumerv3 is compared with an empty factor. For an allocator, a factor that is neither given
    // nor found in a log throws, and the handler below turns that into the reason.
    const std::string factor =
        o.program == "flumerv3" ? "" : key_factor(o.factor.empty() ? factor_from_log(o.workdir, o.year) : o.factor);
    why = key_differs(s->key, o, factor);
    // Each check runs only while no reason has been found, so `why` keeps the first one and the
    // later checks are spared.
    if (why.empty()) why = inputs_differ(s->key, o);
    if (why.empty()) why = outputs_differ(s->key, o);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) return std::nullopt;
  // The folder is not part of the key and may have been written in another form, so the result
  // carries the path the caller used.
  s->result.folder = o.workdir;
  return std::move(s->result);
}

}  // namespace arraytool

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
#include <stdexcept>

#include "budget/budget_code.h"
#include "budget/budget_replay.h"
#include "grid/grid.h"
#include "records/files.h"
#include "records/folders.h"
#include "records/tool_files.h"
#include "runs/programs.h"

namespace fs = std::filesystem;

namespace arraytool {

const char* budget_code_id() { return budget_code; }

namespace {

constexpr std::string_view version_line = "arraytool stored budget 1\n";
// The most a store may hold: its by-node lines are kept sparse, so that a
// year's store is some tens of kilobytes.
constexpr std::uint64_t stored_most = std::uint64_t(64) << 20;

// Words written one after another, separated by blanks, a record a line. A
// text word starts with ' and holds no blank: bytes up to the blank, the
// backslash and DEL are written as \xHH. A real is a hexadecimal float
// (exact), "inf", "-inf" or "nan:" and its 64 bits.
class Words {
 public:
  Words& tag(std::string_view t) {
    if (!s_.empty() && s_.back() != '\n') s_ += '\n';
    s_ += t;
    return *this;
  }
  Words& text(std::string_view t) {
    s_ += " '";
    for (unsigned char c : t) {
      if (c <= ' ' || c == '\\' || c == 0x7f) {
        char e[8];
        std::snprintf(e, sizeof e, "\\x%02x", c);
        s_ += e;
      } else {
        s_ += char(c);
      }
    }
    return *this;
  }
  Words& real(double v) {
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
    return *this;
  }
  Words& num(long long v) {
    s_ += ' ' + std::to_string(v);
    return *this;
  }
  Words& whole(std::uint64_t v) {
    s_ += ' ' + std::to_string(v);
    return *this;
  }
  Words& flag(bool v) { return num(v ? 1 : 0); }
  std::string done() {
    if (!s_.empty() && s_.back() != '\n') s_ += '\n';
    return std::move(s_);
  }

 private:
  std::string s_;
};

struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The words of a text read back, each checked; anything amiss is Damaged.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  void tag(std::string_view t) {
    const std::string_view w = word();
    if (w != t) throw Damaged("'" + std::string(t) + "' expected");
  }
  std::string text() {
    const std::string_view w = word();
    if (w.empty() || w[0] != '\'') throw Damaged("a text expected");
    std::string out;
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] != '\\') {
        out += w[i];
        continue;
      }
      if (i + 3 >= w.size()) throw Damaged("a cut escape");
      if (w[i + 1] != 'x' || !std::isxdigit(static_cast<unsigned char>(w[i + 2])) ||
          !std::isxdigit(static_cast<unsigned char>(w[i + 3])))
        throw Damaged("a bad escape");
      out += char(std::stoi(std::string(w.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    }
    return out;
  }
  double real() {
    const std::string w(word());
    if (w == "inf") return HUGE_VAL;
    if (w == "-inf") return -HUGE_VAL;
    if (w.starts_with("nan:")) {
      if (w.size() != 20) throw Damaged("a bad NaN");
      const std::uint64_t bits = whole_hex(w.substr(4));
      double v;
      std::memcpy(&v, &bits, sizeof v);
      if (!std::isnan(v)) throw Damaged("a bad NaN");
      return v;
    }
    if (!(w.starts_with("0x") || w.starts_with("-0x"))) throw Damaged("a real expected");
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (end != w.c_str() + w.size() || !std::isfinite(v)) throw Damaged("a bad real");
    return v;
  }
  long long num(long long least, long long most) {
    const std::string w(word());
    if (w.empty() || w.size() > 20) throw Damaged("a number expected");
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(w.c_str(), &end, 10);
    if (errno != 0 || end != w.c_str() + w.size() || v < least || v > most) throw Damaged("a number out of range");
    return v;
  }
  std::uint64_t whole() {
    const std::string w(word());
    if (w.empty() || w.size() > 20 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw Damaged("a count expected");
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(w.c_str(), &end, 10);
    if (errno != 0 || end != w.c_str() + w.size()) throw Damaged("a count out of range");
    return std::uint64_t(v);
  }
  bool flag() { return num(0, 1) == 1; }
  // A count of items of at least one word each: no more than the words left.
  std::size_t count() { return std::size_t(num(0, (long long)((s_.size() - at_) / 2 + 1))); }
  bool at_end() {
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
    if (from == at_) throw Damaged("cut short");
    return s_.substr(from, at_ - from);
  }
  static std::uint64_t whole_hex(const std::string& h) {
    std::uint64_t v = 0;
    for (char c : h) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) throw Damaged("a bad hexadecimal number");
      v = v * 16 + std::uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
  }
  std::string_view s_;
  std::size_t at_ = 0;
};

constexpr long long most_long = 0x7fffffffffffffffLL;

// --- writing ---------------------------------------------------------------

void put_reals(Words& w, const char* tag, const std::vector<double>& v) {
  w.tag(tag).num((long long)v.size());
  for (double x : v) w.real(x);
}

void put_zones(Words& w, const std::vector<ZonePart>& parts) {
  w.tag("zones").num((long long)parts.size());
  for (const ZonePart& p : parts) w.tag("zone").num(p.zone).real(p.volume).num(p.records);
}

// A line's volume by node: its length, and the entries that are not +0.
void put_by_node(Words& w, const std::vector<double>& v) {
  std::size_t set = 0;
  for (double x : v) set += !(x == 0.0 && !std::signbit(x));
  w.tag("nodes").num((long long)v.size()).num((long long)set);
  for (std::size_t n = 0; n < v.size(); ++n)
    if (!(v[n] == 0.0 && !std::signbit(v[n]))) w.tag("node").num((long long)n).real(v[n]);
}

void put_stage_line(Words& w, const StageLine& l) {
  w.tag("stageline").text(l.name).real(l.volume).num(l.records).text(l.detail);
  put_zones(w, l.by_zone);
}

void put_written(Words& w, const WrittenStage& s) {
  w.tag("stage").text(s.files).text(s.trouble).real(s.on_grid).real(s.discrepancy).real(s.bound);
  w.num(s.unexplained_cells).flag(s.closes).num(s.unreadable_cells).real(s.unreadable_volume);
  put_stage_line(w, s.written);
  w.tag("notwritten").num((long long)s.not_written.size());
  for (const StageLine& l : s.not_written) put_stage_line(w, l);
}

void put_quantity(Words& w, const QuantityBudget& q) {
  w.tag("quantity").text(q.quantity).text(q.unit).real(q.in).num(q.in_records).flag(q.in_before_factor.has_value());
  w.real(q.in_before_factor.value_or(0.0)).real(q.on_grid_total).real(q.lost_total).real(q.discrepancy);
  w.real(q.percent).real(q.bound).flag(q.closes).text(q.year);
  w.tag("ongrid").num((long long)q.on_grid.size());
  for (const OnGridLine& l : q.on_grid) {
    w.tag("route").text(l.route).real(l.volume).num(l.records);
    put_zones(w, l.by_zone);
  }
  w.tag("lost").num((long long)q.lost.size());
  for (const LostLine& l : q.lost) {
    w.tag("reason").text(l.reason).num(int(l.reported)).real(l.volume).num(l.records);
    put_by_node(w, l.by_node);
    put_zones(w, l.by_zone);
  }
  w.tag("figures").num((long long)q.program_figures.size());
  for (const ProgramFigure& f : q.program_figures) w.tag("figure").text(f.label).real(f.value).real(f.budget_value);
  w.tag("written").flag(q.written.has_value());
  if (q.written) put_written(w, *q.written);
}

void put_result(Words& w, const BudgetResult& r) {
  w.tag("result").text(r.program).text(r.year).text(r.folder).text(r.rgen_outdir).text(r.zone_source).text(r.zone_word);
  w.tag("quantities").num((long long)r.quantities.size());
  for (const QuantityBudget& q : r.quantities) put_quantity(w, q);
  w.tag("rows").num((long long)r.zones.size());
  for (const ZoneRow& z : r.zones) {
    w.tag("row").num(z.zone).text(z.name);
    put_reals(w, "ongrid", z.on_grid);
    put_reals(w, "lost", z.lost);
    put_reals(w, "written", z.written);
    put_reals(w, "notwritten", z.not_written);
  }
  w.tag("columns").num((long long)r.zone_columns.size());
  for (const auto& [name, unit] : r.zone_columns) w.tag("column").text(name).text(unit);
  w.tag("columnswritten").num((long long)r.zone_written.size());
  for (bool b : r.zone_written) w.flag(b);
  const Reconciliation& c = r.reconciliation;
  w.tag("reconciliation").flag(c.done).flag(c.matches).num(c.files_compared).text(c.file).num(c.line);
  w.num(c.jloc).num(c.iloc).text(c.detail);
}

void put_key(Words& w, const BudgetKey& k) {
  w.tag("key").text(k.code).text(k.program).text(k.year).text(k.factor).flag(k.listing_compared);
  w.tag("inputs").num((long long)k.inputs.size());
  for (const InputStamp& i : k.inputs)
    w.tag("input").text(i.path).whole(i.device).whole(i.inode).whole(i.size)
        .num(i.modified_ns).num(i.changed_ns);
  w.tag("outputs").num((long long)k.outputs.size());
  for (const runyears::OutputSum& o : k.outputs) w.tag("output").text(o.path).whole(o.size).num(o.crc);
}

// --- reading ---------------------------------------------------------------

std::vector<double> get_reals(Reader& r, const char* tag) {
  r.tag(tag);
  std::vector<double> v(r.count());
  for (double& x : v) x = r.real();
  return v;
}

std::vector<ZonePart> get_zones(Reader& r) {
  r.tag("zones");
  std::vector<ZonePart> parts(r.count());
  for (ZonePart& p : parts) {
    r.tag("zone");
    p.zone = int(r.num(-(1 << 30), 1 << 30));
    p.volume = r.real();
    p.records = long(r.num(-most_long, most_long));
  }
  return parts;
}

std::vector<double> get_by_node(Reader& r) {
  r.tag("nodes");
  const long long size = r.num(0, grid::nnode + 1);
  if (size != 0 && size != grid::nnode + 1) throw Damaged("a line by node of another grid");
  const std::size_t set = r.count();
  std::vector<double> v(std::size_t(size), 0.0);
  long long last = -1;
  for (std::size_t k = 0; k < set; ++k) {
    r.tag("node");
    const long long n = r.num(last + 1, size - 1);
    v[std::size_t(n)] = r.real();
    last = n;
  }
  return v;
}

StageLine get_stage_line(Reader& r) {
  StageLine l;
  r.tag("stageline");
  l.name = r.text();
  l.volume = r.real();
  l.records = long(r.num(-most_long, most_long));
  l.detail = r.text();
  l.by_zone = get_zones(r);
  return l;
}

WrittenStage get_written(Reader& r) {
  WrittenStage s;
  r.tag("stage");
  s.files = r.text();
  s.trouble = r.text();
  s.on_grid = r.real();
  s.discrepancy = r.real();
  s.bound = r.real();
  s.unexplained_cells = long(r.num(-most_long, most_long));
  s.closes = r.flag();
  s.unreadable_cells = long(r.num(-most_long, most_long));
  s.unreadable_volume = r.real();
  s.written = get_stage_line(r);
  r.tag("notwritten");
  s.not_written.resize(r.count());
  for (StageLine& l : s.not_written) l = get_stage_line(r);
  return s;
}

QuantityBudget get_quantity(Reader& r) {
  QuantityBudget q;
  r.tag("quantity");
  q.quantity = r.text();
  q.unit = r.text();
  q.in = r.real();
  q.in_records = long(r.num(-most_long, most_long));
  const bool before = r.flag();
  const double before_value = r.real();
  if (before) q.in_before_factor = before_value;
  q.on_grid_total = r.real();
  q.lost_total = r.real();
  q.discrepancy = r.real();
  q.percent = r.real();
  q.bound = r.real();
  q.closes = r.flag();
  q.year = r.text();
  r.tag("ongrid");
  q.on_grid.resize(r.count());
  for (OnGridLine& l : q.on_grid) {
    r.tag("route");
    l.route = r.text();
    l.volume = r.real();
    l.records = long(r.num(-most_long, most_long));
    l.by_zone = get_zones(r);
  }
  r.tag("lost");
  q.lost.resize(r.count());
  for (LostLine& l : q.lost) {
    r.tag("reason");
    l.reason = r.text();
    l.reported = Reported(r.num(int(Reported::WithVolume), int(Reported::NotReported)));
    l.volume = r.real();
    l.records = long(r.num(-most_long, most_long));
    l.by_node = get_by_node(r);
    l.by_zone = get_zones(r);
  }
  r.tag("figures");
  q.program_figures.resize(r.count());
  for (ProgramFigure& f : q.program_figures) {
    r.tag("figure");
    f.label = r.text();
    f.value = r.real();
    f.budget_value = r.real();
  }
  r.tag("written");
  if (r.flag()) q.written = get_written(r);
  return q;
}

BudgetResult get_result(Reader& r) {
  BudgetResult b;
  r.tag("result");
  b.program = r.text();
  b.year = r.text();
  b.folder = r.text();
  b.rgen_outdir = r.text();
  b.zone_source = r.text();
  b.zone_word = r.text();
  r.tag("quantities");
  b.quantities.resize(r.count());
  for (QuantityBudget& q : b.quantities) q = get_quantity(r);
  r.tag("rows");
  b.zones.resize(r.count());
  for (ZoneRow& z : b.zones) {
    r.tag("row");
    z.zone = int(r.num(-(1 << 30), 1 << 30));
    z.name = r.text();
    z.on_grid = get_reals(r, "ongrid");
    z.lost = get_reals(r, "lost");
    z.written = get_reals(r, "written");
    z.not_written = get_reals(r, "notwritten");
  }
  r.tag("columns");
  b.zone_columns.resize(r.count());
  for (auto& [name, unit] : b.zone_columns) {
    r.tag("column");
    name = r.text();
    unit = r.text();
  }
  r.tag("columnswritten");
  b.zone_written.resize(r.count());
  for (std::size_t k = 0; k < b.zone_written.size(); ++k) b.zone_written[k] = r.flag();
  Reconciliation& c = b.reconciliation;
  r.tag("reconciliation");
  c.done = r.flag();
  c.matches = r.flag();
  c.files_compared = int(r.num(-(1 << 30), 1 << 30));
  c.file = r.text();
  c.line = long(r.num(-most_long, most_long));
  c.jloc = int(r.num(-(1 << 30), 1 << 30));
  c.iloc = int(r.num(-(1 << 30), 1 << 30));
  c.detail = r.text();
  return b;
}

BudgetKey get_key(Reader& r) {
  BudgetKey k;
  r.tag("key");
  k.code = r.text();
  k.program = r.text();
  k.year = r.text();
  k.factor = r.text();
  k.listing_compared = r.flag();
  r.tag("inputs");
  k.inputs.resize(r.count());
  for (InputStamp& i : k.inputs) {
    r.tag("input");
    i.path = r.text();
    i.device = r.whole();
    i.inode = r.whole();
    i.size = r.whole();
    i.modified_ns = r.num(-most_long, most_long);
    i.changed_ns = r.num(-most_long, most_long);
  }
  r.tag("outputs");
  k.outputs.resize(r.count());
  for (runyears::OutputSum& o : k.outputs) {
    r.tag("output");
    o.path = r.text();
    o.size = std::uintmax_t(r.whole());
    o.crc = std::uint32_t(r.num(0, 0xffffffffLL));
  }
  return k;
}

std::uint32_t checksum(std::string_view text) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
  return std::uint32_t(crc);
}

// The stamp of a regular file; nothing, with `why`, where there is none.
std::optional<InputStamp> stamp_of(const std::string& path, const std::string& rel, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = rel + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = rel + " is not a regular file";
    return std::nullopt;
  }
  return InputStamp{rel,
                    std::uint64_t(st.st_dev),
                    std::uint64_t(st.st_ino),
                    std::uint64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

std::string stored_budget_text(const StoredBudget& stored) {
  Words w;
  put_key(w, stored.key);
  put_result(w, stored.result);
  std::string body = std::string(version_line) + w.done();
  char end[32];
  std::snprintf(end, sizeof end, "end %08" PRIx32 "\n", checksum(body));
  return body + end;
}

std::optional<StoredBudget> parse_stored_budget(std::string_view text, std::string& why) {
  if (!text.starts_with(version_line)) {
    why = "not a stored budget of this version";
    return std::nullopt;
  }
  // The last line: "end" and the checksum of all before it.
  constexpr std::size_t end_size = 13;  // "end XXXXXXXX\n"
  if (text.size() < version_line.size() + end_size || !text.ends_with("\n") ||
      text.substr(text.size() - end_size, 4) != "end ") {
    why = "cut short";
    return std::nullopt;
  }
  const std::string_view body = text.substr(0, text.size() - end_size);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08" PRIx32, checksum(body));
  if (text.substr(text.size() - end_size + 4, 8) != sum) {
    why = "damaged (its checksum differs)";
    return std::nullopt;
  }
  try {
    Reader r(body.substr(version_line.size()));
    StoredBudget s;
    s.key = get_key(r);
    s.result = get_result(r);
    if (!r.at_end()) throw Damaged("more than a budget");
    return s;
  } catch (const Damaged& e) {
    why = std::string("damaged: ") + e.what();
  } catch (const std::exception& e) {
    why = std::string("damaged: ") + e.what();
  }
  return std::nullopt;
}

std::optional<std::vector<InputStamp>> input_stamps(const std::string& workdir, const std::vector<std::string>& inputs,
                                                    std::int64_t now_ns, std::string& why) {
  const records::Folders folders = records::Folders::at(workdir);
  std::vector<InputStamp> stamps;
  for (const std::string& rel : inputs) {
    std::optional<InputStamp> s = stamp_of(folders.input(rel), rel, why);
    if (!s) return std::nullopt;
    if (now_ns - s->changed_ns < stamp_age_ns) {
      why = rel + " changed a moment ago";
      return std::nullopt;
    }
    stamps.push_back(std::move(*s));
  }
  return stamps;
}

bool listing_compared(const std::string& workdir, const std::string& program, const std::string& year) {
  const fs::path ks = fs::path(workdir) / "ks";
  std::error_code ec;
  return !fs::exists(ks / ((program == "flumerv3" ? "check" : "flumer_check") + year + ".out"), ec);
}

namespace {

// The checks of stored_budget() that need no file but the store.
std::string key_differs(const BudgetKey& k, const BudgetOptions& o, const std::string& factor) {
  if (k.code != budget_code_id()) return "made by another build's budget";
  if (k.program != o.program || k.year != o.year) return "of another program or year";
  if (k.factor != factor) return "made with the factor " + k.factor + ", not " + factor;
  if (k.listing_compared != listing_compared(o.workdir, o.program, o.year))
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
  if (r->outputs.size() != k.outputs.size()) return "the record has other outputs";
  for (std::size_t i = 0; i < k.outputs.size(); ++i)
    if (r->outputs[i].path != k.outputs[i].path || r->outputs[i].size != k.outputs[i].size ||
        r->outputs[i].crc != k.outputs[i].crc)
      return "the record has other outputs";
  const std::string changed = runyears::changed_outputs(*r, o.workdir);
  return changed.empty() ? "" : "an output changed: " + changed;
}

std::string inputs_differ(const BudgetKey& k, const BudgetOptions& o) {
  const std::optional<runyears::Program> p = runyears::program_named(o.program);
  if (!p) return "a program runyears does not run";
  const std::vector<std::string> names = runyears::inputs(p->kind, o.year);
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
  if (!s) return std::nullopt;
  try {
    // The allocators take the factor as its first ten characters, blank-padded.
    const std::string factor =
        o.program == "flumerv3" ? "" : records::fixed_text(o.factor.empty() ? factor_from_log(o.workdir, o.year) : o.factor, 10);
    why = key_differs(s->key, o, factor);
    if (why.empty()) why = inputs_differ(s->key, o);
    if (why.empty()) why = outputs_differ(s->key, o);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) return std::nullopt;
  s->result.folder = o.workdir;
  return std::move(s->result);
}

}  // namespace arraytool

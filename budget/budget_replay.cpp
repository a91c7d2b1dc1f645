/*
 * Finds which run a working folder holds, turns a replay's ledger into budget tables by quantity
 * and by zone, and compares the replayed files with the run's own. The program and year come from
 * the check file names in ks/, and the factor from the first line of a log. The ledger is sorted
 * by node once, and all the tables are built from that result. split_by_zone must run after
 * quantity_budgets, because it finds its lines by their position in the lists built there.
 * reconcile stops at the first file that differs and narrows the difference to a line and, where
 * it can, a grid cell.
 */
#include "budget/budget_replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "budget/budget_written.h"
#include "grid/arrayfile.h"
#include "records/printable.h"
#include "runs/kinds.h"
#include "runs/programs.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {

// compare() clips the range to the length of s, so a text shorter than the prefix compares unequal
// and does not throw.
bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool ends_with(const std::string& s, const std::string& e) {
  // The size test has to come first: with a shorter s the subtraction would wrap around and
  // compare() would throw.
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// The first line of a file, read no further than `most` characters: the
// guesses below need only its start, whatever the file holds.
std::string first_line(const fs::path& path, std::size_t most = 4096) {
  std::ifstream in(path, std::ios::binary);
  std::string line(most, '\0');
  in.read(line.data(), std::streamsize(most));
  // A file that cannot be opened yields a count of 0 and so an empty line, which the callers take
  // as no match.
  line.resize(std::size_t(in.gcount()));
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  // A carriage return before the newline is dropped, so that line ends of either kind compare
  // alike.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The allocator edition that wrote the year's files: the check file of
// editions 12 and 11 starts with its table header, and edition 11 writes one
// grid row per line.
std::string allocator_edition(const fs::path& ks, const std::string& year) {
  if (!starts_with(first_line(ks / ("check" + year + ".out")), " month pumpfile")) return "wellfluxv10";
  // A line of more than 100 characters means a whole grid row on one line, hence edition 11. A
  // missing .agw file has length 0 and so counts as edition 12.
  return first_line(ks / (year + ".agw")).size() > 100 ? "wellfluxv11" : "wellfluxv12";
}

}  // namespace

FoundRun find_run(const std::string& workdir, const std::string& program, const std::string& year) {
  const fs::path ks = fs::path(workdir) / "ks";
  std::error_code ec;
  if (!fs::is_directory(ks, ec))
    throw BudgetError(workdir + ": no ks/ folder here: not the working folder of a run");
  // An empty program asks for both families; the checks below then demand that just one run is
  // found.
  const bool want_gw = program == "" || program == "wellfluxv12" || program == "wellfluxv11" || program == "wellfluxv10";
  const bool want_sw = program.empty() || program == "flumerv3";
  if (!want_gw && !want_sw)
    throw BudgetError("unknown program " + records::printable(program) +
                      ": the budget knows wellfluxv12, wellfluxv11, wellfluxv10 and flumerv3 (and rgen with --rgen)");
  // (family, year) of every check file; a year is the 4 characters of the name.
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& e : fs::directory_iterator(ks, ec)) {
    const std::string n = e.path().filename().string();
    // The exact lengths pin down the name: 12 characters of "flumer_check", 4 of year and 4 of
    // ".out" make 20, with the year at offset 12. For "check2005.out" it is 5 + 4 + 4 = 13, with
    // the year at offset 5.
    if (want_sw && starts_with(n, "flumer_check") && n.size() == 20 && ends_with(n, ".out"))
      found.insert({"flumerv3", n.substr(12, 4)});
    else if (want_gw && starts_with(n, "check") && n.size() == 13 && ends_with(n, ".out"))
      found.insert({"wellflux", n.substr(5, 4)});
  }
  // The wanted year is brought to four characters first, because the set holds exactly four from
  // each file name.
  if (!year.empty())
    std::erase_if(found, [&](const auto& f) { return f.second != records_year(year); });
  if (found.empty())
    throw BudgetError(workdir + ": no check file of " + (program.empty() ? "a run" : program) +
                      (year.empty() ? "" : " for " + year) + " in ks/");
  // Two pairs mean that the choice is the caller's: another year, the other family, or both. The
  // set is sorted, so the message lists them in a fixed order.
  if (found.size() > 1) {
    std::string list;
    for (const auto& f : found) list += (list.empty() ? "" : ", ") + f.first + " " + f.second;
    throw BudgetError(workdir + ": ks/ holds the runs " + list + ": say which with --program and --year");
  }
  FoundRun run{found.begin()->first, found.begin()->second};
  // "wellflux" is only the family name. An edition named by the caller wins; without one it is
  // worked out from the files.
  if (run.program == "wellflux") run.program = program.empty() ? allocator_edition(ks, run.year) : program;
  return run;
}

// The year as the programs take it: its first 4 characters, blank-padded.
std::string records_year(const std::string& year) {
  // A longer year is cut and a shorter one filled up: "98" becomes "98" and two blanks.
  std::string y = year.substr(0, 4);
  y.resize(4, ' ');
  return y;
}

std::string factor_from_log(const std::string& workdir, const std::string& year) {
  const std::string head = " run for year " + year + ", almena factor=";
  // The year's own log is tried before the two console files, and the first one whose opening line
  // carries this year decides.
  for (const std::string& name : {"log/" + year + ".log", std::string("console.log"), std::string("console.txt")}) {
    const std::string line = first_line(fs::path(workdir) / name);
    // The factor is the 10 characters after the heading, or fewer where the line ends sooner. The
    // prefix test guarantees that the line is at least as long as the heading.
    if (starts_with(line, head)) return line.substr(head.size(), 10);
  }
  throw BudgetError(workdir + ": the Almena factor of the " + year +
                    " run is not in log/" + year + ".log, console.log or console.txt: give it with --factor");
}

namespace {

Reported reported(grid::Told told) {
  switch (told) {
    case grid::Told::WithVolume: return Reported::WithVolume;
    case grid::Told::WithoutVolume: return Reported::WithoutVolume;
    // Silent leaves the switch and shares the final return, as would a value outside the
    // enumeration.
    case grid::Told::Silent: break;
  }
  return Reported::NotReported;
}

}  // namespace

namespace {

// A line's volume at every node (index 0: off the grid); empty when the line
// has had no entry.
std::vector<double> dense(const std::vector<grid::Ledger::AtNode>& at) {
  std::vector<double> out;
  if (at.empty()) return out;
  // One element more than there are nodes, so that a node number is its own index and 0 stays free
  // for off the grid.
  out.assign(std::size_t(grid::nnode) + 1, 0.0);
  // The volume is assigned, not added: a second entry for the same node would replace the first.
  for (const grid::Ledger::AtNode& a : at) out[std::size_t(a.node)] = a.volume;
  return out;
}

}  // namespace

std::string other_check_file(const std::string& workdir, const std::string& program, const std::string& year) {
  // Any program name but flumerv3 counts as an allocator here, so its counterpart is the
  // surface-water check file.
  const runyears::Kind other = program == "flumerv3" ? runyears::Kind::allocator : runyears::Kind::surfacewater;
  return (fs::path(workdir) / runyears::check_file(other, year)).string();
}

LinesByNode lines_by_node(const grid::Ledger& ledger, const LedgerTerms& terms) {
  // Element k belongs to terms.lines[k]. The table functions index both with the same k, so the
  // two must come from the same terms.
  LinesByNode at(terms.lines.size());
  for (std::size_t k = 0; k < at.size(); ++k) at[k] = ledger.by_node(int(k));
  return at;
}

std::vector<QuantityBudget> quantity_budgets(const grid::Ledger& ledger, const LedgerTerms& terms,
                                             const LinesByNode& at) {
  // 16 units in the last place of 4-byte reals, on every volume of the table:
  // what rounding the group totals and the tract shares can leave.
  constexpr double rounding = 16.0 / 16777216.0;
  std::vector<QuantityBudget> out(std::size_t(terms.quantities));
  std::vector<double> magnitude(out.size());
  for (int q = 0; q < terms.quantities; ++q) {
    out[std::size_t(q)].quantity = terms.quantity_name(q);
    out[std::size_t(q)].unit = terms.quantity_unit(q);
  }
  for (std::size_t k = 0; k < terms.lines.size(); ++k) {
    const grid::LineInfo& info = terms.lines[k];
    QuantityBudget& b = out[std::size_t(info.quantity)];
    const int line = int(k);
    const double v = ledger.volume(line);
    // The volume before the factor enters neither side of the balance, so it must not widen the
    // rounding bound either.
    if (info.entry != grid::Entry::InBeforeFactor) magnitude[std::size_t(info.quantity)] += ledger.magnitude(line);
    switch (info.entry) {
      case grid::Entry::In:
        b.in += v;
        b.in_records += ledger.records(line);
        break;
      case grid::Entry::InBeforeFactor:
        b.in_before_factor = v;
        break;
      case grid::Entry::OnGrid:
        b.on_grid.push_back({info.name, v, ledger.records(line), {}});
        b.on_grid_total += v;
        break;
      case grid::Entry::Lost:
        // A lost line without records or volume gets no row, while an on-grid line keeps its row
        // even at zero. split_by_zone repeats this test to count positions, so the two must change
        // together.
        if (ledger.records(line) == 0 && v == 0.0) break;
        b.lost.push_back({info.name, reported(info.told), v, ledger.records(line), dense(at[k]), {}});
        b.lost_total += v;
        break;
    }
  }
  for (std::size_t q = 0; q < out.size(); ++q) {
    QuantityBudget& b = out[q];
    const double outflow = b.on_grid_total + b.lost_total;
    b.discrepancy = b.in - outflow;
    // The percentage is relative to the mean of both sides: 100 in and 98 out differ by 2 against
    // a mean of 99, about 2.02 percent. A mean of zero gives 0 instead of a division by zero.
    const double mean = (b.in + outflow) / 2.0;
    b.percent = mean != 0.0 ? 100.0 * b.discrepancy / mean : 0.0;
    // The bound grows with the volumes handled: a magnitude of 1,000,000 allows a discrepancy of
    // about 0.95.
    b.bound = rounding * magnitude[q];
    // Equality counts as closing, so a quantity without any volume closes at 0 against 0. A NaN
    // discrepancy compares false and does not close.
    b.closes = std::fabs(b.discrepancy) <= b.bound;
  }
  return out;
}

std::vector<ZoneRow> zone_rows(const LinesByNode& at, const LedgerTerms& terms, const grid::IntArray& zone,
                               const std::string& zone_word) {
  std::map<int, ZoneRow> rows;
  const std::size_t nq = std::size_t(terms.quantities);
  auto row = [&](int z) -> ZoneRow& {
    ZoneRow& r = rows[z];
    // An empty column marks a row that the map has just created, so its name and zeros are filled
    // in on first use.
    if (r.on_grid.empty()) {
      r.zone = z;
      r.name = z < 0 ? "outside the grid or not located" : zone_word + " " + std::to_string(z);
      r.on_grid.assign(nq, 0.0);
      r.lost.assign(nq, 0.0);
    }
    return r;
  };
  for (std::size_t k = 0; k < terms.lines.size(); ++k) {
    const grid::LineInfo& info = terms.lines[k];
    if (info.entry != grid::Entry::OnGrid && info.entry != grid::Entry::Lost) continue;
    for (const grid::Ledger::AtNode& a : at[k]) {
      // Zero volumes are passed over, so that they do not bring an empty zone row into the table.
      if (a.volume == 0.0) continue;
      const int n = a.node;
      int z = -1;
      if (n > 0) {
        int jloc = 0, iloc = 0;
        grid::node_cell(int(n), jloc, iloc);
        z = zone(jloc, iloc);
      }
      // A volume counted on the grid but on no cell (diversions turned into
      // return flow) is in no zone.
      if (z < 0 && info.entry == grid::Entry::OnGrid) continue;
      std::vector<double>& col = info.entry == grid::Entry::OnGrid ? row(z).on_grid : row(z).lost;
      col[std::size_t(info.quantity)] += a.volume;
    }
  }
  std::vector<ZoneRow> out;
  // The map sorts -1 ahead of the real zones, so it is held back here and appended after them.
  for (auto& [z, r] : rows)
    if (z >= 0) out.push_back(r);
  // The count comes first, because rows[-1] alone would create the row.
  if (rows.count(-1)) out.push_back(rows[-1]);
  return out;
}

void split_by_zone(std::vector<QuantityBudget>& quantities, const grid::Ledger& ledger, const LedgerTerms& terms,
                   const LinesByNode& at, const grid::IntArray& zone) {
  // The lines come in the order quantity_budgets made them.
  std::vector<std::size_t> on(quantities.size()), lost(quantities.size());
  for (std::size_t k = 0; k < terms.lines.size(); ++k) {
    const grid::LineInfo& info = terms.lines[k];
    QuantityBudget& b = quantities[std::size_t(info.quantity)];
    const int line = int(k);
    std::vector<ZonePart>* parts = nullptr;
    if (info.entry == grid::Entry::OnGrid) {
      // The counter of a quantity is the position of its next line in that list: when its third
      // on-grid line comes, the counter stands at 2 and picks on_grid[2].
      parts = &b.on_grid[on[std::size_t(info.quantity)]++].by_zone;
    } else if (info.entry == grid::Entry::Lost) {
      // quantity_budgets made no row for such a line, so the counter must not move, or later lines
      // would receive each other's zones.
      if (ledger.records(line) == 0 && ledger.volume(line) == 0.0) continue;
      parts = &b.lost[lost[std::size_t(info.quantity)]++].by_zone;
    }
    if (!parts) continue;
    // A line without entries by node keeps the empty list it was made with.
    if (!at[k].empty()) *parts = zone_parts(at[k], zone);
  }
}

namespace {

// The first cell in which two array files differ, when both are arrays.
bool first_differing_cell(std::string_view mine, std::string_view theirs, const std::string& name,
                          Reconciliation& r) {
  try {
    const grid::ArrayFile a = grid::parse_array_file(mine, name);
    const grid::ArrayFile b = grid::parse_array_file(theirs, name);
    // Plot files are left to cell_of_line, which reads the cell from the text of the line.
    if (a.layout == grid::ArrayFileLayout::PlotFile) return false;
    if (a.layout == grid::ArrayFileLayout::BinaryRecord) r.line = 0;
    for (std::size_t n = 0; n < a.value.size() && n < b.value.size(); ++n) {
      // NaN does not equal itself, so two NaNs are accepted explicitly. The marks must agree as
      // well, even where the values do.
      if (a.mark[n] == b.mark[n] && (a.value[n] == b.value[n] || (std::isnan(a.value[n]) && std::isnan(b.value[n]))))
        continue;
      // Nodes count from 1 and the array from 0, so element 0 is node 1.
      grid::node_cell(int(n) + 1, r.jloc, r.iloc);
      return true;
    }
  } catch (const grid::ArrayFileError&) {
  }
  return false;
}

// The cell that line `line` (from 1) of a plot file holds, where `a` and `b`
// are that line on the two sides.
void cell_of_line(const std::string& name, const std::string& a, const std::string& b, Reconciliation& r) {
  const auto kind = kind_of(name);
  if (!kind) return;
  if (kind->plot) {
    // The last three items of a plot-file line: iloc, jloc, node.
    for (const std::string* s : {&a, &b}) {
      long iloc = 0, jloc = 0, node = 0;
      std::vector<long> items;
      const char* p = s->c_str();
      char* end = nullptr;
      while (*p) {
        const double v = std::strtod(p, &end);
        // strtod leaves the end at the start when it finds no number, so this also keeps the loop
        // from standing still on a word.
        if (end == p) break;
        items.push_back(long(v));
        p = end;
      }
      if (items.size() < 6) continue;
      iloc = items[items.size() - 3], jloc = items[items.size() - 2], node = items.back();
      // The node computed from row and column must equal the one printed on the line; otherwise
      // the items are not taken for a cell.
      if (node == grid::node(int(jloc), int(iloc))) {
        r.jloc = int(jloc), r.iloc = int(iloc);
        return;
      }
    }
  }
}

// Line `n` (from 1) of a text, and whether there is one.
bool nth_line(std::string_view text, long n, std::string& line) {
  std::size_t start = 0;
  for (long k = 1; k < n; ++k) {
    const std::size_t e = text.find('\n', start);
    if (e == std::string_view::npos) return false;
    start = e + 1;
  }
  if (start >= text.size()) return false;
  const std::size_t e = text.find('\n', start);
  line = std::string(text.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start));
  return true;
}

// Whether a file holds the bytes given (in pieces), read a block at a time
// into the same buffer (most files of a run match: nothing of them is kept).
bool same_bytes(const records::MemoryFolder::Pieces& mine, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened counts as different, and reconcile then finds the reason when it
  // reads the file whole.
  if (fd < 0) return false;
  // One block of 1 MiB per thread serves all files, so comparing many files does not allocate for
  // each.
  static thread_local std::vector<char> block(std::size_t(1) << 20);
  std::size_t piece = 0, at = 0;  // where in mine the next byte read is held
  bool same = true;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      same = false;
      break;
    }
    if (got == 0) {
      while (piece < mine.size() && at == mine[piece].size()) ++piece, at = 0;
      // At the end of the file every piece must be used up, empty ones included; bytes left over
      // mean that the file is too short.
      same = piece == mine.size();
      break;
    }
    const char* p = block.data();
    std::size_t n = std::size_t(got);
    while (same && n > 0) {
      while (piece < mine.size() && at == mine[piece].size()) ++piece, at = 0;
      if (piece == mine.size()) {
        same = false;
        break;
      }
      // Blocks and pieces need not end together, so each step compares up to the nearer end:
      // pieces of 3 and 5 bytes against a block of 8 take two steps, of 3 and then 5.
      const std::size_t k = std::min(n, mine[piece].size() - at);
      same = std::memcmp(p, mine[piece].data() + at, k) == 0;
      p += k, n -= k, at += k;
    }
    if (!same) break;
  }
  ::close(fd);
  return same;
}

long first_differing_line(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (at < n && a[at] == b[at]) ++at;
  return long(std::count(a.begin(), a.begin() + long(at), '\n')) + 1;
}

}  // namespace

Reconciliation reconcile(const std::map<std::string, records::MemoryFolder::Pieces>& replayed, const std::string& theirs_dir,
                         const std::string& shown, const std::vector<std::string>& skip) {
  Reconciliation r;
  r.done = true;
  // Arrays first, in the order of a run, then plot files, then the listings.
  std::vector<std::string> names;
  for (const auto& [name, content] : replayed) names.push_back(name);
  auto rank = [](const std::string& n) {
    const auto k = kind_of(n);
    return !k ? 2 : k->plot ? 1 : 0;
  };
  // The name settles what rank, order and month leave equal, so the same folder reports the same
  // first difference each time.
  std::sort(names.begin(), names.end(), [&](const std::string& x, const std::string& y) {
    const auto kx = kind_of(x), ky = kind_of(y);
    if (rank(x) != rank(y)) return rank(x) < rank(y);
    if (kx && ky && kx->order != ky->order) return kx->order < ky->order;
    if (kx && ky && kx->month != ky->month) return kx->month < ky->month;
    return x < y;
  });
  for (const std::string& name : names) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const std::string theirs = (fs::path(theirs_dir) / name).string();
    // Counted before the checks, so the file at which the comparison stops is included.
    r.files_compared += 1;
    std::error_code ec;
    if (!fs::is_regular_file(theirs, ec)) {
      r.matches = false;
      r.file = shown + name;
      r.detail = "missing: the run did not write it";
      return r;
    }
    if (same_bytes(replayed.at(name), theirs)) continue;
    const std::string mine_bytes = records::joined(replayed.at(name));
    const std::string_view mine = mine_bytes;
    // A file that differs is read whole, to say where; one much larger than
    // the replay's differs from it, and only its start is of interest.
    std::optional<grid::FileBytes> run_file;
    try {
      // The limit is the larger of the array file maximum and twice the replay's size plus 1 MiB;
      // a replay of 3 MiB therefore allows at least 7 MiB.
      run_file.emplace(theirs, std::max(grid::most_array_file_bytes(), 2 * mine.size() + (std::size_t(1) << 20)));
    } catch (const grid::ArrayFileError& e) {
      r.matches = false;
      r.file = shown + name;
      r.detail = e.what();
      return r;
    }
    // same_bytes also answers false when opening or reading fails, so the contents may still prove
    // equal here.
    if (mine == run_file->view()) continue;
    r.matches = false;
    r.file = shown + name;
    // This must precede first_differing_cell, which resets the line to 0 for a binary record.
    r.line = first_differing_line(mine, run_file->view());
    std::string a, b;
    const bool has_a = nth_line(mine, r.line, a);
    const bool has_b = nth_line(run_file->view(), r.line, b);
    if (!first_differing_cell(mine, run_file->view(), name, r)) cell_of_line(name, a, b, r);
    if (r.line == 0)
      r.detail = "the value differs from the one the inputs give";
    else
      r.detail = !has_b   ? "ends early: the inputs give a line " + std::to_string(r.line)
                 : !has_a ? "has more lines than the inputs give"
                          : "the inputs give \"" + records::printable(a) + "\", the file holds \"" +
                                records::printable(b) + "\"";
    return r;
  }
  return r;
}

}  // namespace arraytool

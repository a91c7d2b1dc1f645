// arraytool compare A B [--tolerance X] [--values] [--picture DIR [--crop]]
//                  [--ibound FILE] [--counties FILE] [--cell N]
// Two files or two run folders, files paired by name; exit status 0 when
// everything is identical (or equal as the options allow), 1 when anything
// differs, 2 on trouble.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <optional>
#include <vector>

#include "records/printable.h"

#include "commands.h"
#include "compare/compare.h"
#include "arrays/diff.h"
#include "pictures/draw.h"
#include "runs/folder.h"
#include "grid/arrayfile.h"
#include "pictures/pictures.h"
#include "arrays/stats.h"

namespace fs = std::filesystem;

namespace arraytool {

namespace {

// What became of one pair. Identical means the same bytes; Equal means the bytes differ but the
// options let the values pass. For two files these give status 0, Differs gives 1 and Trouble 2.
enum class Outcome { Identical, Equal, Differs, Trouble };

// The value of --tolerance: a number of 0 or more.
double tolerance_value(const std::string& text) {
  // The initial values matter for empty text: stod throws, used is 0 and so equals the size, and
  // only v = -1 gets it refused.
  std::size_t used = 0;
  double v = -1;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Comparing used with the size refuses trailing text: for 0.5x stod stops after 3 of 4
  // characters. Writing !(v >= 0) instead of v < 0 also refuses NaN, for which every ordering
  // comparison is false.
  if (used != text.size() || !(v >= 0) || std::isinf(v))
    throw UsageError{"compare: --tolerance takes a number of 0 or more, not " + text};
  return v;
}

// Takes --tolerance X, --values and --crop out of the arguments.
Args take_leeway(const Args& args, Leeway& l) {
  // What is not taken here stays in its order for the parser of the map options. A repeated
  // --tolerance overwrites the earlier one.
  Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--values") {
      l.values = true;
    } else if (a == "--crop") {
      l.crop = true;
    } else if (a == "--tolerance" || a.starts_with("--tolerance=")) {
      if (a == "--tolerance" && i + 1 == args.size()) throw UsageError{"compare: --tolerance needs a value"};
      // The text is kept beside the number so that messages repeat the tolerance as it was typed.
      // The separate form takes the next argument whatever it looks like; tolerance_value then
      // decides.
      l.tolerance_text = a == "--tolerance" ? args[++i] : a.substr(std::strlen("--tolerance="));
      l.tolerance = tolerance_value(l.tolerance_text);
    } else {
      rest.push_back(a);
    }
  }
  return rest;
}

std::string one_line(std::string_view s) {
  constexpr std::size_t most = 200;
  // The cut is made before escaping, so no escape sequence is split; the result may therefore be
  // longer than 200 characters.
  std::string t = records::printable(s.substr(0, most));
  if (s.size() > most) t += "...";
  return t;
}

// A size that cannot be told counts as 0, which is never above the limit; trouble with the file is
// left to the step that opens it.
std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// Two files, one larger than any array file, compared byte by byte in
// bounded pieces: the first byte that differs (0 when they are the same).
// Throws grid::ArrayFileError when either cannot be read.
std::uintmax_t first_difference(const std::string& pa, const std::string& pb) {
  std::ifstream fa(pa, std::ios::binary), fb(pb, std::ios::binary);
  if (!fa || !fb) throw grid::ArrayFileError(records::printable(fa ? pb : pa) + ": cannot open");
  std::vector<char> ba(1 << 20), bb(1 << 20);
  std::uintmax_t at = 0;
  for (;;) {
    // A read that meets the end of the file sets the fail bit but still reports its bytes through
    // gcount, so only bad() is taken as an error. Later reads of that stream give 0 bytes, which
    // ends the loop.
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    const std::size_t na = std::size_t(fa.gcount()), nb = std::size_t(fb.gcount());
    if (fa.bad() || fb.bad()) throw grid::ArrayFileError(records::printable(fa.bad() ? pa : pb) + ": cannot read");
    const std::size_t n = std::min(na, nb);
    // Positions count from 1 over the whole file: a difference in the very first byte of the
    // second piece is 1048576 + 0 + 1 = 1048577.
    for (std::size_t i = 0; i < n; ++i)
      if (ba[i] != bb[i]) return at + i + 1;
    // One file is the beginning of the other: with 10 and 12 bytes the answer is 11, the first
    // byte that only one of them has.
    if (na != nb) return at + n + 1;
    if (na == 0) return 0;
    at += n;
  }
}

// Half a unit of the last digit of a value written with `decimals` decimals
// (at least 0) or, below 0, with `digits` significant digits.
double half_unit(double v, int decimals, int digits) {
  if (decimals >= 0) return 0.5 * std::pow(10.0, -decimals);
  // A result of 0 allows no slack. The logarithm below has no finite value for 0, and without a
  // digit count there is no last digit to halve.
  if (digits <= 0 || v == 0.0 || !std::isfinite(v)) return 0;
  // The floor of the logarithm is the power of ten of the leading digit. For 1234.5 with 5 digits
  // it is 3, so the last digit stands at 3 - 5 + 1 = -1 and half a unit is 0.05.
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - digits + 1);
}

// b with the values that differ from a's by at most half a unit of the last
// digit of the coarser writing set to a's; `levelled` counts them.
grid::ArrayFile levelled(const grid::ArrayFile& a, const grid::ArrayFile& b, int digits_a, int digits_b,
                         long& levelled) {
  // Starting from a copy of b keeps its layout, marks and decimals; only values change. The loop
  // uses a's cell numbers for b too, so both must have the same number of cells.
  grid::ArrayFile out = b;
  levelled = 0;
  for (std::size_t k = 0; k < a.value.size(); ++k) {
    // Cells without an ordinary number on either side are passed over, so a mark that differs
    // still reaches diff_arrays.
    if (a.mark[k] == grid::CellMark::Asterisks || b.mark[k] == grid::CellMark::Asterisks ||
        a.mark[k] == grid::CellMark::NotFinite || b.mark[k] == grid::CellMark::NotFinite)
      continue;
    const double va = a.value[k], vb = b.value[k];
    if (va == vb) continue;
    // Both half units are taken at the same magnitude, the larger one. For 12.3 written with 3
    // digits and 12.345 with 5, they are 0.05 and 0.0005; the coarser 0.05 covers the difference
    // of 0.045, so the cell is levelled.
    const double m = std::max(std::fabs(va), std::fabs(vb));
    const double half = std::max(half_unit(m, a.decimals, digits_a), half_unit(m, b.decimals, digits_b));
    if (std::fabs(vb - va) <= half + m * 1e-12) {  // and the rounding of the decimal digits into binary
      out.value[k] = va;
      ++levelled;
    }
  }
  return out;
}

// Compares the pairs of one run, one after the other, and writes the lines about each. It keeps
// references to the streams, options and leeway and a pointer to the map context, so all of them
// must outlive it. The pointer is null when no maps are wanted.
class Comparison {
 public:
  Comparison(std::ostream& out, std::ostream& err, const MapOptions& o, const MapContext* pictures,
             const Leeway& leeway)
      : out_(out), err_(err), o_(o), pictures_(pictures), leeway_(leeway) {}

  // Compares one pair; `as_array` tries the array layouts first (a file named
  // like an array, or two files named on the command line).
  Outcome pair(const std::string& rel, const std::string& pa, const std::string& pb, bool as_array,
               bool must_be_array, bool plot_file_name) {
    // Failures end here as Trouble, so in a folder one unreadable pair does not stop the
    // comparison of the rest.
    try {
      return read_pair(rel, pa, pb, as_array, must_be_array, plot_file_name);
    } catch (const grid::ArrayFileError& e) {
      err_ << "arraytool: " << e.what() << '\n';
    } catch (const std::bad_alloc&) {
      err_ << "arraytool: " << records::printable(rel) << ": not enough memory to compare the files\n";
    }
    return Outcome::Trouble;
  }

 private:
  Outcome read_pair(const std::string& rel, const std::string& pa, const std::string& pb, bool as_array,
                    bool must_be_array, bool plot_file_name) {
    const std::size_t most = grid::most_array_file_bytes();
    const std::uintmax_t sa = size_of(pa), sb = size_of(pb);
    // The sizes are looked at before anything is read, so a file above the limit is never loaded
    // whole.
    if (sa > most || sb > most) return large_pair(rel, pa, pb, sa, sb, as_array, must_be_array);
    const grid::FileBytes fa(pa), fb(pb);
    const std::string_view ta = fa.view(), tb = fb.view();
    // Equal bytes settle the matter before any parsing: two copies of the same damaged array are
    // identical, not trouble.
    if (ta == tb) return Outcome::Identical;
    if (as_array) {
      std::optional<grid::ArrayFile> a, b;
      std::string why_a, why_b;
      // Each side has its own try, so that a failure of A does not keep the reason for B from
      // being found.
      try {
        a = grid::parse_array_file(ta, pa, plot_file_name);
      } catch (const grid::ArrayFileError& e) {
        why_a = e.what();
      }
      try {
        b = grid::parse_array_file(tb, pb, plot_file_name);
      } catch (const grid::ArrayFileError& e) {
        why_b = e.what();
      }
      if (a && b && leeway_.last_digit) {
        long n = 0;
        const grid::ArrayFile lb = levelled(*a, *b, significant_digits(ta), significant_digits(tb), n);
        // Must be set before the call of arrays, which prints the count and clears it on return.
        last_digit_cells_ = n;
        return arrays(rel, *a, lb, pa, pb);
      }
      if (a && b) return arrays(rel, *a, *b, pa, pb);
      // An array against a file that is none, or a file named as a model
      // array that is none: a damaged array, which cannot be compared.
      if (a || b || must_be_array) {
        for (const std::string* why : {&why_a, &why_b})
          if (!why->empty()) err_ << "arraytool: " << *why << '\n';
        return Outcome::Trouble;
      }
    }
    // Reached when neither side parsed and the name does not demand an array, or when no array was
    // expected. The bytes are already known to differ, so the outcome is Differs whatever texts
    // finds.
    texts(rel, ta, tb);
    return Outcome::Differs;
  }

  // Files too large to be arrays or to be read whole: compared byte by byte.
  Outcome large_pair(const std::string& rel, const std::string& pa, const std::string& pb, std::uintmax_t sa,
                     std::uintmax_t sb, bool as_array, bool must_be_array) {
    // Only the side above the limit is named; the other may well be a sound array, but there is
    // nothing to compare it with.
    if (must_be_array) {  // named as a model array: damaged, refused from its size
      for (const auto& [path, size] : {std::pair{&pa, sa}, std::pair{&pb, sb}})
        if (size > grid::most_array_file_bytes())
          err_ << "arraytool: " << records::printable(*path) << ": " << size
               << " bytes, more than any array file can have (" << grid::most_array_file_bytes() << " bytes); not read\n";
      return Outcome::Trouble;
    }
    const std::uintmax_t at = first_difference(pa, pb);
    if (at == 0) return Outcome::Identical;
    const std::string name = records::printable(rel);
    if (as_array)
      for (const auto& [side, size] : {std::pair{"A", sa}, std::pair{"B", sb}})
        if (size > grid::most_array_file_bytes())
          out_ << name << ": " << side << " is not an array file: " << size << " bytes, more than any array file can have ("
               << grid::most_array_file_bytes() << " bytes)\n";
    out_ << name << ": files differ from byte " << at << " (A " << sa << " bytes, B " << sb
         << " bytes; too large to compare line by line)\n";
    return Outcome::Differs;
  }
  Outcome arrays(const std::string& rel, const grid::ArrayFile& a, const grid::ArrayFile& b, const std::string& pa,
                 const std::string& pb) {
    // The destructor clears the count on every way out, exceptions included, so that it cannot
    // appear in the line of the next pair.
    struct Reset {
      long& n;
      ~Reset() { n = 0; }
    } reset{last_digit_cells_};
    const ArrayDiff d = diff_arrays(a, b, leeway_.tolerance);
    // With unlike numbers of decimals neither fits both files, and -1 makes the figures show
    // significant digits instead.
    const int dec = a.decimals == b.decimals ? a.decimals : -1;
    const std::string within = std::to_string(d.within) + (d.within == 1 ? " cell differs" : " cells differ") +
                               " by at most " + leeway_.tolerance_text;
    if (d.cells == 0) {
      // Equal values; the bytes differ in the layout or the digits, or in
      // values within the tolerance.
      const bool written_differently = a.layout != b.layout || d.within == 0;
      out_ << rel << ": " << (d.within > 0 ? within : std::string("the same values"));
      if (last_digit_cells_ > 0)
        out_ << " (" << last_digit_cells_ << (last_digit_cells_ == 1 ? " cell" : " cells")
             << " within half a unit of the last digit)";
      if (written_differently)
        out_ << (d.within > 0 ? "; " : ", ") << "written differently (A " << grid::layout_name(a.layout) << ", B "
             << grid::layout_name(b.layout) << ")";
      const bool equal = !written_differently || leeway_.values;
      out_ << (equal ? ": counted as equal" : "") << '\n';
      return equal ? Outcome::Equal : Outcome::Differs;
    }
    out_ << rel << ": " << d.cells << (d.cells == 1 ? " cell differs" : " cells differ");
    // The option accepts only 0 or more, so a negative tolerance stands for none given.
    if (leeway_.tolerance >= 0) out_ << " by more than " << leeway_.tolerance_text;
    // When no cell is recorded for the largest difference, this part is left out. The larger of
    // the two magnitudes tells show_difference how many digits the values really carry.
    if (d.at.some())
      out_ << "; largest difference " << show_difference(d.largest, std::max(std::fabs(d.a_at), std::fabs(d.b_at)), dec) << " at " << show_cell(d.at) << ": "
           << show_number(d.a_at, dec) << " in A, " << show_number(d.b_at, dec) << " in B";
    if (d.asterisk_cells > 0)
      out_ << "; " << d.asterisk_cells << (d.asterisk_cells == 1 ? " cell" : " cells")
           << " written as asterisks on one side only";
    if (d.not_finite_cells > 0)
      out_ << "; " << d.not_finite_cells << (d.not_finite_cells == 1 ? " cell" : " cells")
           << " NaN or infinite on one side only, or not the same word";
    if (d.within > 0) out_ << "; " << within << " (counted as equal)";
    if (last_digit_cells_ > 0)
      out_ << "; " << last_digit_cells_ << (last_digit_cells_ == 1 ? " cell" : " cells")
           << " within half a unit of the last digit (counted as equal)";
    out_ << "; sums " << show_sum(d.sum_a, dec) << " and " << show_sum(d.sum_b, dec);
    // Two infinite sums of the same sign would give NaN as their difference, so it is shown only
    // when both are finite.
    if (std::isfinite(d.sum_a) && std::isfinite(d.sum_b))
      out_ << " (B - A " << show_difference(d.sum_b - d.sum_a, 0, dec) << ")";
    out_ << '\n';
    // A map that cannot be drawn does not change the outcome: the pair still counts as differing,
    // and trouble_ raises the exit status to 2 at the end.
    if (pictures_) {
      try {
        const DifferenceMap how{leeway_.tolerance, leeway_.tolerance_text, leeway_.crop};
        out_ << "  picture: " << difference_picture(a, b, rel, pa, pb, *pictures_, o_, how) << '\n';
      } catch (const DrawError& e) {
        err_ << "arraytool: " << e.what() << '\n';
        trouble_ = true;
      }
    }
    return Outcome::Differs;
  }

  void texts(const std::string& rel, std::string_view ta, std::string_view tb) {
    // A zero byte on either side marks the pair as binary, for which lines mean nothing. If one
    // file is the beginning of the other, the position told is one past the end of the shorter.
    if (ta.find('\0') != std::string_view::npos || tb.find('\0') != std::string_view::npos) {
      std::size_t n = std::min(ta.size(), tb.size()), i = 0;
      while (i < n && ta[i] == tb[i]) ++i;
      out_ << rel << ": binary files differ from byte " << i + 1 << " (A " << ta.size() << " bytes, B "
           << tb.size() << " bytes)\n";
      return;
    }
    const TextDiff d = diff_texts(ta, tb);
    if (d.lines == 0) {
      out_ << rel << ": the same lines; only the line end after the last line differs\n";
      return;
    }
    out_ << rel << ": " << d.lines << (d.lines == 1 ? " line differs" : " lines differ") << " (A " << d.lines_a
         << " lines, B " << d.lines_b << "); the first is line " << d.first << '\n';
    out_ << "  A: " << (d.missing_a ? "(no such line)" : one_line(d.first_a)) << '\n';
    out_ << "  B: " << (d.missing_b ? "(no such line)" : one_line(d.first_b)) << '\n';
  }

 public:
  // Never cleared once set; compare reads it after the last pair.
  bool trouble_ = false;

 private:
  long last_digit_cells_ = 0;  // cells of the pair levelled as within half a unit of the last digit

 private:
  std::ostream& out_;
  std::ostream& err_;
  const MapOptions& o_;
  const MapContext* pictures_;
  const Leeway& leeway_;
};

// An error while asking counts as not existing, so the caller reports it instead of an exception
// ending the run.
bool exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

int compare_command(const Args& args, std::ostream& out, std::ostream& err) {
  CompareOptions o;
  // The leeway options come out first, then the map options; what is left must be the two names.
  // The check of --crop waits for both parsers, since --crop may stand before --picture.
  const std::vector<std::string> names =
      take_map_options(take_leeway(args, o.leeway), o.map, "--picture", "compare", o.pictures);
  if (names.size() != 2) throw UsageError{"compare: name two files or two run folders"};
  if (o.leeway.crop && !o.pictures) throw UsageError{"compare: --crop goes with --picture DIR"};
  o.a = names[0];
  o.b = names[1];
  return compare(o, out, err);
}

// Finds the most digits any number in the text is written with, as a measure of its precision. In
// "0.00120 1.5E+03" the first number has 3 (its final zero counts) and the second 2, so the result
// is 3. A number made of zeros alone adds nothing.
int significant_digits(std::string_view text) {
  int most = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '.') {
      ++i;
      continue;
    }
    int digits = 0;
    bool leading = true;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
      if (text[i] == '.') continue;
      // Zeros before the first other digit only place the decimal point, on either side of it;
      // later zeros are counted.
      if (leading && text[i] == '0') continue;
      leading = false;
      ++digits;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {  // the exponent's digits are not the value's
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    most = std::max(most, digits);
  }
  return most;
}

// Checks both names, loads the map data once, then takes one of two ways: a single pair of files,
// or all files of two folders matched by their path below the folder.
int compare(const CompareOptions& co, std::ostream& out, std::ostream& err) {
  const MapOptions& o = co.map;
  const Leeway& leeway = co.leeway;
  const bool pictures = co.pictures;
  const std::string& a = co.a;
  const std::string& b = co.b;
  for (const std::string& p : {a, b})
    if (!exists(p)) {
      err << "arraytool: " << records::printable(p) << ": no such file or folder\n";
      return 2;
    }
  const bool da = is_directory(a), db = is_directory(b);
  if (da != db) {
    err << "arraytool: " << records::printable(da ? a : b) << " is a folder and " << records::printable(da ? b : a)
        << " is not: compare two files or two folders\n";
    return 2;
  }
  MapContext ctx;
  // Done before the first pair, so that unusable map data ends the run before any result is
  // written.
  if (pictures) {
    try {
      ctx = load_map_context(o);
    } catch (const std::exception& e) {
      err << "arraytool: " << records::printable(e.what()) << '\n';
      return 2;
    }
  }
  Comparison cmp(out, err, o, pictures ? &ctx : nullptr, leeway);

  if (!da) {
    const std::string rel = fs::path(a).filename() == fs::path(b).filename() ? fs::path(a).filename().string()
                                                                               : a + " and " + b;
    const std::optional<ArrayKind> kind = kind_of(fs::path(b).filename().string());
    // Two files named outright are tried as arrays whatever their names, but need not be arrays:
    // if neither parses, they are compared as text. The name of B alone decides whether they are
    // read as plot files.
    const Outcome r = cmp.pair(records::printable(rel), a, b, true, false, kind && kind->plot);
    // The comparison itself writes nothing for identical files, so the word is printed here.
    if (r == Outcome::Identical) out << "identical\n";
    if (r == Outcome::Trouble || cmp.trouble_) return 2;
    return r == Outcome::Differs ? 1 : 0;
  }

  std::vector<FolderFile> fa, fb;
  try {
    fa = folder_files(a);
    fb = folder_files(b);
  } catch (const std::exception& e) {
    err << "arraytool: " << records::printable(e.what()) << '\n';
    return 2;
  }
  std::map<std::string, std::string> in_b;
  for (const FolderFile& f : fb) in_b[f.rel] = f.path;
  // The union of both folders: all files of A, then those that only B has, so that a path found in
  // both appears once.
  std::vector<FolderFile> all = fa;
  std::map<std::string, bool> in_a;
  for (const FolderFile& f : fa) in_a[f.rel] = true;
  for (const FolderFile& f : fb)
    if (!in_a.count(f.rel)) all.push_back(f);
  // Files left out here are neither listed nor counted, and so cannot affect the exit status.
  std::erase_if(all, [&](const FolderFile& f) { return f.rel.find(co.only) == std::string::npos; });
  // Sorting after the union puts the files that only B has in their place among the others, not at
  // the end.
  sort_run_order(all);

  long identical = 0, equal = 0, differ = 0, only_a = 0, only_b = 0;
  bool trouble = false;
  for (const FolderFile& f : all) {
    const bool ina = in_a.count(f.rel) > 0, inb = in_b.count(f.rel) > 0;
    if (!inb) {
      out << "only in A: " << records::printable(f.rel) << '\n';
      ++only_a;
      continue;
    }
    if (!ina) {
      out << "only in B: " << records::printable(f.rel) << '\n';
      ++only_b;
      continue;
    }
    const std::string pa = (fs::path(a) / f.rel).string();
    // A name of some array kind makes the array layouts be tried first; only a known kind makes a
    // file that is no array count as trouble instead of text.
    switch (cmp.pair(records::printable(f.rel), pa, in_b[f.rel], f.kind.has_value(), f.kind && f.kind->known,
                     f.kind && f.kind->plot)) {
      case Outcome::Identical: ++identical; break;
      case Outcome::Equal: ++equal; break;
      case Outcome::Differs: ++differ; break;
      case Outcome::Trouble: trouble = true; break;
    }
  }
  out << identical << (identical == 1 ? " file" : " files") << " identical, ";
  // The equal count can be above 0 only through a leeway: arrays gives Equal only for cells within
  // a tolerance or with --values. Pairs in trouble appear in none of the counts.
  if (leeway.any()) out << equal << " equal, ";
  out << differ << " differ, " << only_a << " only in A, " << only_b << " only in B" << leeway.note() << '\n';
  // Trouble outranks differences: status 2 is returned even when other pairs differ. A file found
  // on one side only counts as a difference.
  if (trouble || cmp.trouble_) return 2;
  return differ + only_a + only_b == 0 ? 0 : 1;
}

}  // namespace arraytool

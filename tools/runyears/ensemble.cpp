/*
 * Turns a table of realizations into trees and jobs of their own and gathers their results again.
 * read_ensemble parses the table, ensemble_jobs multiplies the period's jobs by its rows, and
 * lay_out gives each row a tree below the main one, made of links except where the row replaces a
 * file. lay_out has to come before the engine runs, because it also removes the records and
 * outputs that a changed replacement makes stale. Afterwards write_ensemble_tables reads the
 * years' records back into two CSV files, and print_ensemble_outcome sums up the counts and gives
 * the exit status.
 */
#include "ensemble.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "period.h"
#include "records/printable.h"
#include "records/tool_files.h"
#include "runs/folder.h"
#include "runs/record.h"
#include "summary.h"

namespace fs = std::filesystem;

namespace runyears {

namespace {

// The fields of one CSV line; a field in double quotes may hold commas and
// doubled quotes. False when a quote is left open.
bool split_csv(const std::string& line, std::vector<std::string>& fields) {
  // One empty field stands from the start, so fields.back() is valid at once and even an empty
  // line yields one field. As an example, a,"b,""c""" gives the two fields a and b,"c".
  fields.assign(1, "");
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') fields.back() += c;
      else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
      else quoted = false;
    } else if (c == '"') {
      // A quote opens anywhere in a field, not just at its start: x"1,2" becomes the single field
      // x1,2.
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // Blanks are trimmed after the quotes are gone, so those at the ends of a quoted field are lost
  // too.
  for (std::string& f : fields) {
    const std::size_t a = f.find_first_not_of(" \t"), b = f.find_last_not_of(" \t");
    f = a == std::string::npos ? "" : f.substr(a, b - a + 1);
  }
  return !quoted;
}

// A path the programs read below the tree: relative, without "." or "..",
// in static/, data0/ or data/.
bool input_path(const std::string& p) {
  // A trailing slash must be refused here: getline gives no empty last part for "data/", so the
  // loop below would not notice it.
  if (p.empty() || p.front() == '/' || p.back() == '/') return false;
  std::istringstream parts(p);
  std::string part, first;
  for (int i = 0; std::getline(parts, part, '/'); ++i) {
    if (part.empty() || part == "." || part == "..") return false;
    if (i == 0) first = part;
  }
  // A bare "data" passes this test; lay_out refuses it later, since a replaced path must be a
  // regular file of the tree.
  return first == "static" || first == "data0" || first == "data";
}

// An input file of the tree, read whole; `why` says why it could not be.
constexpr std::uint64_t input_most = std::uint64_t(1) << 30;
// An empty result is also what an empty file gives, so a caller that must tell the two apart has
// to look at `why`, which is cleared on entry.
std::string read_whole(const fs::path& p, std::string& why) {
  try {
    why.clear();
    return records::read_bounded(p.string(), input_most);
  } catch (const records::ToolFileError& e) {
    why = e.what();
    return "";
  }
}

// The link's target from realizations/NAME/REL back to REL in the tree.
std::string link_back(const std::string& rel) {
  // Two steps up leave NAME and realizations, and one more is added for each folder in rel. For
  // data/ks/a the link lies in realizations/NAME/data/ks, so its target is ../../../../data/ks/a.
  std::string up = "../../";
  for (char c : rel)
    if (c == '/') up += "../";
  return up + rel;
}

// Mirrors the input folders with as few real entries as it can. A replaced file becomes a copy,
// each folder above one becomes a real folder whose entries are treated one by one, and whatever
// else there is becomes one link. With data/ks/sw/flumer.par replaced, data, data/ks and
// data/ks/sw are real folders, flumer.par is a copy and its neighbours are links.
class Layout {
 public:
  Layout(const fs::path& tree, const fs::path& dir, const std::map<std::string, fs::path>& files)
      : tree_(tree), dir_(dir), files_(files) {}

  // Makes realizations/NAME/REL what it should be.
  void sync(const std::string& rel) {
    const fs::path here = dir_ / rel;
    // The status is that of the entry itself, not of what a link points to; the tests below depend
    // on it to tell a link from a real file or folder.
    const fs::file_status now = fs::symlink_status(here);
    const auto copy = files_.find(rel);
    if (copy != files_.end()) {
      std::string why;
      const std::string want = read_whole(copy->second, why);
      if (!why.empty()) throw EnsembleError(why + " (it replaces " + rel + ")");
      // An equal copy is left alone so that it keeps its time; a rewritten one would be newer than
      // the outputs and make the engine run its years again. `why` is tested after the read
      // because an unreadable copy gives "", which would equal an empty replacement.
      if (fs::is_regular_file(now) && read_whole(here, why) == want && why.empty()) return;
      clear(here, now);
      try {
        records::write_own_whole(here.string(), want);
      } catch (const records::ToolFileError& e) {
        throw EnsembleError(e.what());
      }
      return;
    }
    // The slash belongs to the prefix: without it data/ks would seem to hold a replaced
    // data/ks2/a.
    const bool holds_copy = std::any_of(files_.begin(), files_.end(),
                                        [&](const auto& f) { return f.first.rfind(rel + "/", 0) == 0; });
    if (!holds_copy) {
      std::error_code ec;
      if (fs::is_symlink(now) && fs::read_symlink(here, ec) == link_back(rel)) return;
      clear(here, now);
      fs::create_symlink(link_back(rel), here, ec);
      if (ec) throw EnsembleError("cannot link " + here.string() + ": " + ec.message());
      return;
    }
    // A link to a folder counts as no directory here and is replaced by a real one. Going down
    // through the link would instead change the files of the main tree.
    if (!fs::is_directory(now)) {
      clear(here, now);
      std::error_code ec;
      fs::create_directory(here, ec);
      if (ec) throw EnsembleError("cannot make the folder " + here.string() + ": " + ec.message());
    }
    std::set<std::string> names;
    // The names come from the main tree, so a replaced file is reached only because it exists
    // there too, which lay_out checks beforehand. A folder that cannot be read throws
    // filesystem_error, which lay_out turns into an EnsembleError.
    for (const fs::directory_entry& e : fs::directory_iterator(tree_ / rel)) {
      names.insert(e.path().filename().string());
      sync(rel + "/" + e.path().filename().string());
    }
    // Whatever the main tree no longer has is removed, such as the link to a file since deleted
    // there.
    for (const fs::directory_entry& e : fs::directory_iterator(here))
      if (!names.count(e.path().filename().string())) clear(e.path(), e.symlink_status());
  }

 private:
  // `st` must come from symlink_status: a dangling link then still counts as present and is
  // removed. remove_all deletes a link itself and does not follow it.
  static void clear(const fs::path& p, const fs::file_status& st) {
    if (!fs::exists(st) && !fs::is_symlink(st)) return;
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) throw EnsembleError("cannot remove " + p.string() + ": " + ec.message());
  }

  fs::path tree_, dir_;
  // Held by reference, so the realization's map must outlive the Layout.
  const std::map<std::string, fs::path>& files_;
};

// The files of a realization's tree that are its own (not links), with their
// content.
std::map<std::string, std::string> own_files(const fs::path& dir) {
  std::map<std::string, std::string> own;
  for (const char* top : {"static", "data0", "data"}) {
    std::error_code ec;
    // A top folder that is itself a link holds no copies and is passed over, as is one not yet
    // made.
    if (!fs::is_directory(fs::symlink_status(dir / top, ec))) continue;
    // The iterator does not enter linked folders by default, so the main tree's files are not read
    // through them. is_regular_file does follow links, hence the second test for a link.
    for (auto it = fs::recursive_directory_iterator(dir / top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && !it->is_symlink()) {
        std::string why;
        own[fs::relative(it->path(), dir).string()] = read_whole(it->path(), why);
      }
  }
  return own;
}

std::string figure(const std::string& v) {
  // a number as the record holds it; a mark ("!" after a discrepancy, "*"
  // for an overflowed field, "-" for none) makes it no observation
  if (v.empty() || v == "-") return "";
  // Only the characters are looked at: "-12.5" stays, while "0.3!" and "1.5e3" both give "".
  for (char c : v)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return "";
  return v;
}

// The order of the values is that of the columns after status in years.csv, and
// write_ensemble_tables reads them by position, so the two must change together.
struct Figures {
  std::string status;
  std::vector<std::string> values;  // warnings, exception lines, pumping, recharge, acres, lost, discrepancy, unwritten
};

// The order of the tests decides the status: a failure reported by this run outranks any record, a
// missing record means "not run", and a failed record stays "FAILED" even if the engine would run
// the year again. When `behind` holds nothing, the record's checked mark alone separates "ok" from
// "not run".
Figures figures_of(const fs::path& tree, const Job& j, const std::optional<std::set<std::string>>& behind,
                   const std::map<std::string, std::string>& failed) {
  Figures f{"not run", std::vector<std::string>(8)};
  // a job that failed without a record of its own (it could not be written):
  // whatever record stands is of an earlier run
  if (failed.count(job_name(j))) {
    f.status = "FAILED";
    return f;
  }
  const std::optional<YearRecord> r =
      read_record((tree / (job_root(j) + workdir(j.program)) / status_file(j.year.year)).string());
  if (!r) return f;
  if (!r->ok) {
    f.status = "FAILED";
    f.values[0] = std::to_string(r->warnings);
    return f;
  }
  // a record its job left but runyears never checked (the run was cut
  // short), or one the engine would run again, is no result
  if (!r->checked || (behind && behind->count(job_name(j)))) return f;
  f.status = "ok";
  // A negative count of exceptions means there is none to show; it becomes "-" and the loop below
  // empties it like the other dashes.
  f.values = {std::to_string(r->warnings), r->exceptions < 0 ? "-" : std::to_string(r->exceptions),
              r->totals.pumping, r->totals.recharge, r->totals.acres, r->lost, r->discrepancy, r->unwritten};
  for (std::string& v : f.values)
    if (v == "-") v.clear();
  return f;
}

}  // namespace

// The first line that is neither blank nor a comment is the header. Its first column holds the
// names under any heading, and each other column must be factor or an input path. Any bad line
// throws, with its number in the message.
std::vector<Realization> read_ensemble(const std::string& path) {
  std::string text;
  try {
    text = records::read_bounded(path, std::uint64_t(64) << 20);
  } catch (const records::ToolFileError& e) {
    throw EnsembleError(std::string("the ensemble table: ") + e.what());
  }
  std::istringstream in(text);
  // Made absolute first, so that a table given by its bare name still has a folder against which
  // its relative paths can be resolved.
  const fs::path base = fs::absolute(path).parent_path();
  std::vector<std::string> header;
  // Stays -1 without such a column, which no c matches since the columns are counted from 1.
  int factor_column = -1;
  std::vector<Realization> out;
  std::set<std::string> names;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(n) + ": ";
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> fields;
    if (!split_csv(line, fields)) throw EnsembleError(where + "a quote is not closed");
    // An empty header means none was read yet; split_csv yields at least one field, so this branch
    // is taken once.
    if (header.empty()) {
      header = fields;
      std::set<std::string> seen;
      for (std::size_t c = 1; c < header.size(); ++c) {
        const std::string& h = header[c];
        if (!seen.insert(h).second) throw EnsembleError(where + "the column '" + records::printable(h) + "' is given twice");
        if (h == "factor") factor_column = int(c);
        else if (!input_path(h))
          throw EnsembleError(where + "the column '" + records::printable(h) +
                              "' is neither 'factor' nor the path of an input in the tree (as data/ks/sw/flumer.par)");
      }
      continue;
    }
    // The loop below indexes fields by the header's columns, so the counts must agree.
    if (fields.size() != header.size())
      throw EnsembleError(where + "has " + std::to_string(fields.size()) + " fields, the header " +
                          std::to_string(header.size()));
    Realization r;
    r.name = fields[0];
    if (!valid_realization_name(r.name))
      throw EnsembleError(where + "'" + records::printable(r.name) +
                          "' cannot name a realization (letters, digits, '.', '_' and '-', not starting with '.', "
                          "at most 64 characters)");
    if (!names.insert(r.name).second) throw EnsembleError(where + "the realization " + r.name + " is given twice");
    for (std::size_t c = 1; c < header.size(); ++c) {
      if (int(c) == factor_column) {
        // An empty cell replaces nothing: the realization keeps the period's factor, or in the
        // other columns the tree's own file.
        if (!fields[c].empty() && !valid_factor(fields[c]))
          throw EnsembleError(where + "'" + records::printable(fields[c]) +
                              "' is not a factor (a number of at most ten characters)");
        r.factor = fields[c];
      } else if (!fields[c].empty()) {
        fs::path file = fields[c];
        // In a table /e/t.csv the cell ../par/a becomes /par/a. This works on the text alone and
        // does not ask whether the file exists.
        r.files[header[c]] = (file.is_absolute() ? file : base / file).lexically_normal();
      }
    }
    out.push_back(std::move(r));
  }
  // write_ensemble_tables takes ens.front(), so an empty ensemble must not get past this point.
  if (out.empty()) throw EnsembleError(path + ": no realizations in the ensemble table");
  return out;
}

// Two realizations of a period with three jobs give six jobs, grouped by realization and in the
// period's order within each. A factor is set only on allocator jobs; the others keep what the
// period gave them.
std::vector<Job> ensemble_jobs(const std::vector<Realization>& ens, const std::vector<Job>& period) {
  std::vector<Job> jobs;
  for (const Realization& r : ens)
    for (Job j : period) {
      j.realization = r.name;
      if (!r.factor.empty() && j.program.kind == Kind::allocator) j.year.factor = r.factor;
      jobs.push_back(std::move(j));
    }
  return jobs;
}

// For each realization it checks the replacements, notes the copies that stand, syncs the tree,
// and compares the copies with those noted. Years that read a changed file then lose their record
// and outputs.
void lay_out(const fs::path& tree, const std::vector<Realization>& ens, const std::vector<Job>& jobs,
             std::FILE* console) {
  const fs::path top = tree / realizations_dir;
  std::error_code ec;
  fs::create_directory(top, ec);
  // create_directory reports no error for a folder that exists, so the type is checked as well. A
  // link is refused, since the layout would otherwise be written wherever it points.
  if (ec || !fs::is_directory(fs::symlink_status(top)))
    throw EnsembleError(top.string() + " is not a folder of its own (not a link) and cannot be made one" +
                        (ec ? ": " + ec.message() : ""));
  for (const Realization& r : ens) {
    const fs::path dir = top / r.name;
    fs::create_directory(dir, ec);
    if (ec || !fs::is_directory(fs::symlink_status(dir)))
      throw EnsembleError(dir.string() + " is not a folder of its own (not a link) and cannot be made one" +
                          (ec ? ": " + ec.message() : ""));
    // Every replacement of the realization is checked before its tree is touched, so a missing
    // file leaves that tree as it was.
    for (const auto& [rel, file] : r.files) {
      if (!fs::is_regular_file(tree / rel))
        throw EnsembleError("the realization " + r.name + " replaces " + rel + ", which is no file of the tree " +
                            tree.string());
      if (!fs::is_regular_file(file))
        throw EnsembleError("the realization " + r.name + " replaces " + rel + " by " + file.string() +
                            ", which is no file");
    }
    const std::map<std::string, std::string> before = own_files(dir);
    try {
      Layout layout(tree, dir, r.files);
      for (const char* sub : {"static", "data0", "data"}) layout.sync(sub);
    } catch (const fs::filesystem_error& e) {
      throw EnsembleError("cannot lay out the realization " + r.name + ": " + e.what());
    }
    const std::map<std::string, std::string> after = own_files(dir);
    // a replaced file that changed, came or went: the years that read it run again
    std::set<std::string> changed;
    // Contents are compared because times do not suffice: when a copy turns back into a link, the
    // tree's file behind it may be older than the outputs, and the engine would see nothing to do.
    for (const auto& [rel, content] : before)
      if (!after.count(rel) || after.at(rel) != content) changed.insert(rel);
    for (const auto& [rel, content] : after)
      if (!before.count(rel)) changed.insert(rel);
    for (const std::string& rel : changed) {
      bool said = false;
      for (const Job& j : jobs) {
        if (j.realization != r.name) continue;
        const std::vector<std::string> in = inputs(j.program.kind, j.year.year);
        if (std::find(in.begin(), in.end(), rel) == in.end()) continue;
        const fs::path wd = dir / workdir(j.program);
        // On the first layout all copies count as changed, but no year has a record yet, so
        // nothing is removed or announced.
        if (!fs::exists(wd / status_file(j.year.year))) continue;
        if (!said)
          std::fprintf(console, "runyears: %s: %s is another file than at its last run; its years run again\n",
                       r.name.c_str(), rel.c_str());
        said = true;
        // With its outputs gone, the engine finds the year out of date whatever the times of its
        // inputs.
        fs::remove(wd / status_file(j.year.year), ec);
        for (const std::string& b : budget_files(j.year.year)) fs::remove(wd / b, ec);
        for (const std::string& o : outputs(j.program.kind, j.year.year)) fs::remove(wd / o, ec);
      }
    }
  }
}

// Writes a long table with a row for each job and a wide one with a row for each realization and a
// column for each program, figure and year. Returns false, with a message, when either cannot be
// written.
bool write_ensemble_tables(const fs::path& tree, const std::vector<Realization>& ens, const std::vector<Job>& jobs,
                           const std::optional<std::set<std::string>>& behind,
                           const std::map<std::string, std::string>& failed) {
  std::string years =
      "realization,program,year,status,console_warnings,exception_lines,pumping,recharge,acres,lost_af,"
      "discrepancy_percent,unwritten_af\n";
  static const char* const names[] = {"pumping", "recharge", "acres", "lost_af", "discrepancy_percent",
                                      "unwritten_af"};
  std::vector<std::string> head{"realization"};
  std::vector<Job> first;  // the jobs of one realization, in their order
  // The first realization's jobs stand for all, since ensemble_jobs gives each realization the
  // same programs and years.
  for (const Job& j : jobs)
    if (j.realization == ens.front().name) first.push_back(j);
  std::vector<Program> programs;
  for (const Job& j : first)
    if (std::none_of(programs.begin(), programs.end(), [&](const Program& p) { return p.name == j.program.name; }))
      programs.push_back(j.program);
  // Only an allocator has a pumping column; other programs begin at recharge. The years run
  // innermost: for a program P come P_recharge_2010, P_recharge_2011, then P_acres_2010.
  for (const Program& p : programs)
    for (int f = p.kind == Kind::allocator ? 0 : 1; f < 6; ++f)
      for (const Job& j : first)
        if (j.program.name == p.name) head.push_back(p.name + "_" + names[f] + "_" + j.year.year);
  std::string observations = arraytool::csv_line(head) + "\n";

  std::vector<const Job*> order;
  for (const Job& j : jobs) order.push_back(&j);
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < ens.size(); ++i) rank[ens[i].name] = i;
  // Realizations follow the table's order, not the alphabet. The sort is stable, so the programs
  // of one year keep the order of their jobs.
  std::stable_sort(order.begin(), order.end(), [&](const Job* a, const Job* b) {
    return std::pair(rank[a->realization], a->year.year) < std::pair(rank[b->realization], b->year.year);
  });
  std::map<std::string, std::map<std::string, std::string>> observed;  // realization -> column -> value
  for (const Job* j : order) {
    const Figures f = figures_of(tree, *j, behind, failed);
    std::vector<std::string> row{j->realization, j->program.name, j->year.year, f.status};
    row.insert(row.end(), f.values.begin(), f.values.end());
    years += arraytool::csv_line(row) + "\n";
    // The offset of 2 skips warnings and exception lines: k = 0 is pumping in values[2], k = 5 the
    // unwritten figure in values[7].
    for (int k = 0; k < 6; ++k)
      observed[j->realization][j->program.name + "_" + names[k] + "_" + j->year.year] =
          figure(f.values[std::size_t(k) + 2]);
  }
  for (const Realization& r : ens) {
    std::vector<std::string> row{r.name};
    // A year without a result gives empty cells, so a realization that did not run still has its
    // full row.
    for (std::size_t c = 1; c < head.size(); ++c) row.push_back(observed[r.name][head[c]]);
    observations += arraytool::csv_line(row) + "\n";
  }
  const fs::path dir = tree / ensemble_dir;
  std::error_code ec;
  fs::create_directory(dir, ec);
  try {
    records::write_own_whole((dir / "years.csv").string(), years);
    records::write_own_whole((dir / "observations.csv").string(), observations);
  } catch (const records::ToolFileError& e) {
    std::fprintf(stderr, "runyears: %s\n", e.what());
    return false;
  }
  return true;
}

int print_ensemble_outcome(const std::vector<RealizationOutcome>& outcome, const fs::path& tree, std::FILE* console) {
  arraytool::Table table({"realization", "program-years", "ran", "unchanged", "failed", "not-run"},
                         {false, true, true, true, true, true});
  int jobs = 0, ran = 0, unchanged = 0, failed = 0, not_run = 0, failed_realizations = 0;
  std::string notes;
  for (const RealizationOutcome& o : outcome) {
    table.add({o.name, std::to_string(o.jobs), std::to_string(o.ran), std::to_string(o.unchanged),
               std::to_string(o.failed), std::to_string(o.not_run)});
    jobs += o.jobs, ran += o.ran, unchanged += o.unchanged, failed += o.failed, not_run += o.not_run;
    // A realization can count as failed through its cause alone, even with no failed year, and
    // that too makes the result 1.
    if (!o.cause.empty()) ++failed_realizations;
    if (!o.cause.empty() || !o.notes.empty()) {
      notes += o.name + ":\n";
      if (!o.cause.empty()) notes += "  its task failed: " + records::printable(o.cause) + "\n";
      // The notes are split so that each of their lines is indented below the realization's name.
      std::istringstream lines(o.notes);
      for (std::string l; std::getline(lines, l);) notes += "  " + l + "\n";
    }
  }
  std::ostringstream text;
  table.print(text);
  std::fputs(("\n" + text.str() + notes).c_str(), console);
  // The string built for several failed realizations is a temporary that lives until this whole
  // call ends, so its c_str() stays valid while it is printed.
  std::fprintf(console,
               "runyears: %zu realizations, %d program-years: %d ran, %d unchanged, %d failed, %d not run%s\n"
               "runyears: the years in %s, the observations in %s\n",
               outcome.size(), jobs, ran, unchanged, failed, not_run,
               failed_realizations == 0 ? ""
               : failed_realizations == 1 ? ", 1 realization failed"
                                          : (", " + std::to_string(failed_realizations) + " realizations failed").c_str(),
               (tree / ensemble_dir / "years.csv").c_str(), (tree / ensemble_dir / "observations.csv").c_str());
  // Unchanged years count as success; a year not run gives 1 just as a failed one does.
  return failed > 0 || not_run > 0 || failed_realizations > 0 ? 1 : 0;
}

}  // namespace runyears

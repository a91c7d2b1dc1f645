// runyears: runs an allocator and/or flumerv3 for every year of a period in a
// model tree. It describes each program-year as a job of a build file, lets the
// build engine run the jobs (in parallel, rerunning only what changed, going
// on past a failed year), and ends with a table of the years.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "buildfile.h"
#include "engine.h"
#include "ensemble.h"
#include "job.h"
#include "lock.h"
#include "period.h"
#include "runs/programs.h"
#include "runs/record.h"
#include "records/background.h"
#include "records/program.h"
#include "records/tool_files.h"
#include "records/printable.h"
#include "summary.h"

namespace fs = std::filesystem;
using namespace runyears;

namespace {

// RUNYEARS_VERSION has to be a macro holding a string literal, because it is joined to the text
// before it by literal concatenation.
constexpr const char* kVersion = "runyears (groundwater model input builders) " RUNYEARS_VERSION;

const char* const kHelp =
    "Usage: runyears (--years LIST | --period FILE) [--gw PROGRAM] [--sw]\n"
    "                [--factor F] [--jobs N] [--tree DIR] [--bin DIR]\n"
    "                [--budget FILE] [--write-only | --table] [--csv]\n"
    "       runyears --ensemble FILE (--years LIST | --period FILE) [--gw PROGRAM] [--sw]\n"
    "                [--factor F] [--engine ninja|slurm] [--jobs N] [--tree DIR] [--bin DIR]\n"
    "                [--write-only]\n"
    "\n"
    "Runs the groundwater allocator and/or the surface-water builder flumerv3 for\n"
    "every year of a period, as many at a time as --jobs says, through the ninja\n"
    "build engine: a year whose inputs, program and factor are unchanged since its\n"
    "last good run is not run again, and a failed year does not stop the others.\n"
    "\n"
    "  --years LIST    years and spans, as in 1990-2020 or 1990-1995,2001\n"
    "  --period FILE   one year a line, each optionally followed by its Almena factor\n"
    "  --gw PROGRAM    run the allocator wellfluxv12, wellfluxv11 or wellfluxv10\n"
    "  --sw            run flumerv3\n"
    "                  (at least one of --gw and --sw)\n"
    "  --factor F      Almena factor of every year that the period file gives none\n"
    "                  (needed with --gw unless the period file gives them all)\n"
    "  --jobs N        program-years run at a time (default: the number of processors it may run on)\n"
    "  --tree DIR      the model tree, holding static/, data0/ and data/ (default: .)\n"
    "  --bin DIR       folder of the programs (default: the folder of runyears)\n"
    "  --budget FILE   write the budget of every program-year (arraytool budget,\n"
    "                  drawn up as each year ends) into FILE as CSV\n"
    "  --write-only    write the build file and stop\n"
    "  --table         run nothing: show the table from the years' last runs\n"
    "  --csv           the table as comma-separated values on standard output,\n"
    "                  everything else on standard error\n"
    "  --ensemble FILE run the period once for each realization of the table FILE\n"
    "                  (a row per realization: its name, its factor, the files\n"
    "                  that replace inputs), each in DIR/realizations/NAME/, with\n"
    "                  the tables of all in DIR/ensemble/\n"
    "  --engine E      for an ensemble: ninja (this machine; the default) or slurm\n"
    "                  (one array task per realization, submitted with sbatch)\n"
    "  --help, --version\n"
    "\n"
    "Each program works in its own folder of the tree, DIR/work-PROGRAM, with its\n"
    "outputs in DIR/work-PROGRAM/ks/ and each year's console in\n"
    "DIR/work-PROGRAM/log/YEAR.log; the build file is DIR/runyears/build.ninja\n"
    "and the engine's messages are kept in DIR/runyears/engine.log.\n"
    "A failed year's outputs are removed, so that the next run tries it again.\n"
    "\n"
    "Exit status: 0 when every year succeeded, 1 when a year failed or was not\n"
    "run, 2 on trouble with the command line, the period file or the tree.\n"
    "\n"
    "The manual page: man runyears\n";

// Caught in main(), which prints the text with a pointer to --help and ends with status 2. It does
// not derive from std::exception, so it needs that handler of its own.
struct Trouble {
  std::string text;
};

[[noreturn]] void trouble(const std::string& text) { throw Trouble{text}; }

struct Options {
  std::optional<std::string> years, period, gw, factor, tree, bin, budget, ensemble, engine;
  bool sw = false, write_only = false, table = false, csv = false;
  int jobs = 0;
};

Options parse(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    bool has_value = false;
    size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= args.size()) trouble(a + " wants a value");
      return args[++i];
    };
    auto once = [&](std::optional<std::string>& slot) {
      if (slot) trouble(a + " is given twice");
      slot = take();
    };
    if (a == "--years") once(o.years);
    else if (a == "--period") once(o.period);
    else if (a == "--gw") once(o.gw);
    else if (a == "--factor") once(o.factor);
    else if (a == "--tree") once(o.tree);
    else if (a == "--bin") once(o.bin);
    else if (a == "--budget") once(o.budget);
    else if (a == "--ensemble") once(o.ensemble);
    else if (a == "--engine") once(o.engine);
    else if (a == "--sw" && !has_value) o.sw = true;
    else if (a == "--write-only" && !has_value) o.write_only = true;
    else if (a == "--table" && !has_value) o.table = true;
    else if (a == "--csv" && !has_value) o.csv = true;
    else if (a == "--jobs") {
      std::string n = take();
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || v < 1 || v > 4096) trouble("--jobs wants a number from 1 up, not '" + n + "'");
      o.jobs = static_cast<int>(v);
    } else {
      trouble("unknown option '" + args[i] + "'");
    }
  }
  return o;
}

// Follows the Linux link to the running binary, so the answer holds even when runyears was started
// through the PATH and argv[0] names no folder.
fs::path self_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) trouble("cannot tell where runyears itself is: " + ec.message());
  return p;
}

// The regular file test is needed because a folder that may be searched passes X_OK as well.
bool executable(const fs::path& p) { return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0; }

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound is <= so that an empty entry after a last colon is still seen: in "/usr/bin:" the
  // colon is at 8, start becomes 9, which equals the size, and the empty entry is read as the
  // current folder. After the last entry start is size + 1 and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path cand = fs::path(dirs.substr(start, end - start).empty() ? "." : dirs.substr(start, end - start)) / name;
    if (executable(cand)) return cand.string();
    start = end + 1;
  }
  return std::nullopt;
}

// The build file is read by lines, so a line break inside a path would cut a statement in two.
void check_path(const std::string& p) {
  if (p.find('\n') != std::string::npos) trouble("a path with a line break cannot go into the build file: " + p);
}

// What plan() settles from the options: an absolute tree, one job for each program and year, and
// at least one job at a time. After this main() goes back to Options for the budget file alone.
struct Plan {
  fs::path tree;
  std::vector<Job> jobs;
  std::string self;
  int jobs_at_once = 1;
  bool write_only = false, table = false, csv = false;
};

Plan plan(const Options& o) {
  if (o.years && o.period) trouble("give the period either with --years or with --period, not both");
  if (!o.years && !o.period) trouble("give the period with --years (as in 1990-2020) or --period FILE");
  if (!o.gw && !o.sw) trouble("say what to run: --gw PROGRAM, --sw, or both");
  std::optional<Program> gw;
  if (o.gw) {
    gw = program_named(*o.gw);
    if (!gw || gw->kind != Kind::allocator)
      trouble("--gw wants wellfluxv12, wellfluxv11 or wellfluxv10, not '" + *o.gw + "'");
  }
  if (o.factor && !valid_factor(*o.factor))
    trouble("--factor wants a number above zero of at most ten characters, not '" + *o.factor + "'");
  std::vector<PeriodYear> years;
  try {
    years = o.years ? years_from_list(*o.years, o.factor.value_or(""))
                    : years_from_file(*o.period, o.factor.value_or(""));
  } catch (const PeriodError& e) {
    trouble(e.what());
  }
  if (gw)
    for (const PeriodYear& y : years)
      if (y.factor.empty())
        trouble("the year " + y.year + " has no Almena factor: give --factor" +
                std::string(o.period ? " or a factor after the year in the period file" : ""));

  if (o.write_only && o.table) trouble("--write-only and --table do not go together");
  Plan p;
  p.write_only = o.write_only;
  p.table = o.table;
  p.csv = o.csv;
  p.tree = fs::absolute(o.tree.value_or(".")).lexically_normal();
  if (p.tree.filename().empty()) p.tree = p.tree.parent_path();  // a name ending in '/'
  if (!fs::is_directory(p.tree)) trouble("the tree " + p.tree.string() + " is not a folder");
  for (const char* sub : {"static", "data0", "data"})
    if (!fs::is_directory(p.tree / sub))
      trouble("the tree " + p.tree.string() + " has no " + sub +
              "/ folder (the programs read ../static, ../data0 and ../data from their working folders)");
  check_path(p.tree.string());

  fs::path self = self_path();
  p.self = self.string();
  check_path(p.self);
  fs::path bin = o.bin ? fs::absolute(*o.bin) : self.parent_path();
  std::vector<Program> programs;
  if (gw) programs.push_back(*gw);
  if (o.sw) programs.push_back(*program_named("flumerv3"));
  for (const Program& prog : programs) {
    fs::path binary = (bin / prog.name).lexically_normal();
    if (!executable(binary)) trouble("no program " + binary.string() + " (give its folder with --bin)");
    check_path(binary.string());
    for (const PeriodYear& y : years) p.jobs.push_back({prog, binary.string(), y, ""});
  }
  // The programs read ../static, ../data0 and ../data from their working
  // folders, and runyears keeps its own files in runyears/: each must be a
  // folder of the tree itself, not a link to one elsewhere.
  std::vector<std::string> folders{state_dir};
  for (const Program& prog : programs) folders.push_back(workdir(prog));
  for (const std::string& f : folders) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p.tree / f, ec);
    if (fs::is_symlink(st))
      trouble(f + "/ in the tree is a symbolic link; it must be a folder of the tree itself (the programs read "
                  "../static, ../data0 and ../data from their working folders): remove the link");
    if (fs::exists(st) && !fs::is_directory(st)) trouble(f + " in the tree is not a folder");
  }
  p.jobs_at_once = o.jobs > 0 ? o.jobs : records::usable_processors();
  return p;
}

// A program whose path the build file cannot hold (a '|' ends a path there,
// with no escape) is named in it by a link in runyears/ to the program: the
// engine looks through the link at the program's own time.
void link_programs(const Plan& p) {
  for (const Job& j : p.jobs) {
    const std::string link = program_input(j);
    if (link == j.binary) continue;
    const fs::path at = p.tree / link, part = p.tree / (link + ".part");
    std::error_code ec;
    fs::remove(part, ec);
    fs::create_symlink(j.binary, part, ec);
    if (!ec) fs::rename(part, at, ec);
    if (ec) trouble("cannot make the link " + records::printable(at.string()) + ": " + ec.message());
  }
}

void write_build_file(const Plan& p, const char* name) {
  link_programs(p);
  try {
    records::write_own_whole((p.tree / name).string(), build_text(p.jobs, p.self));
  } catch (const records::ToolFileError& e) {
    trouble(e.what());
  }
}

// Forgets a year: its record, its budget and its outputs go, so that the
// engine runs it again.
void forget_year(const fs::path& tree, const Job& j) {
  const fs::path dir = tree / (job_root(j) + workdir(j.program));
  std::error_code ec;
  fs::remove(dir / status_file(j.year.year), ec);
  for (const std::string& b : budget_files(j.year.year)) fs::remove(dir / b, ec);
  for (const std::string& o : outputs(j.program.kind, j.year.year)) fs::remove(dir / o, ec);
}

// What the check before the engine found of the records it held against
// their outputs' bytes, by record: the record as it stood then, and its
// outputs with their stamps, for the check after the engine of the years
// the engine did not run again.
using CheckedRecords = std::map<std::string, std::pair<std::string, std::vector<OutputSum>>>;

// The years' records held against their outputs. A year whose outputs are
// no longer what its job found (emptied, edited or removed by hand, or
// removed by the engine when a stop reached it after the job had looked) is
// forgotten, and said so; a year its job recorded as run whose outputs are
// as the job found them is recorded ok. Before the engine starts, by the
// outputs' bytes, keeping in `checked` what it found; and again once the
// engine has ended and nothing of the run is at work, by the stamps that
// the jobs of this run took (every record not yet checked is of a job of
// this run: those left by an earlier run were checked before the engine
// started) or that the check before the engine took of a record still as it
// was then.
void settle_years(const fs::path& tree, const std::vector<Job>& jobs, std::FILE* console, bool after_engine,
                  CheckedRecords& checked) {
  for (const Job& j : jobs) {
    const fs::path dir = tree / (job_root(j) + workdir(j.program));
    const std::string status = (dir / status_file(j.year.year)).string();
    std::string why;
    std::optional<YearRecord> r = read_record(status, &why);
    std::string change = why;
    std::vector<OutputSum> stamped;
    if (r && r->ok && after_engine) {
      const auto before = checked.find(status);
      YearRecord held = *r;
      const bool same = r->checked && before != checked.end() && before->second.first == record_text(*r);
      if (same) held.outputs = before->second.second;
      change = changed_outputs(held, dir, same || !r->checked);
    } else if (r && r->ok) {
      change = changed_outputs(*r, dir, false, &stamped);
    }
    if (change.empty() && r && r->ok && !r->checked) {
      r->checked = true;
      try {
        records::write_own_whole(status, record_text(*r));
      } catch (const records::ToolFileError& e) {
        change = std::string("its record cannot be written: ") + e.what();
      }
    }
    if (change.empty() && r && r->ok && !after_engine) checked[status] = {record_text(*r), std::move(stamped)};
    if (change.empty()) continue;
    std::fprintf(console, "runyears: %s: %s%s\n", job_name(j).c_str(), records::printable(change).c_str(),
                 after_engine ? " after its job had ended; the year is not counted as run"
                              : " since its run; running the year again");
    forget_year(tree, j);
  }
}

// Earlier versions ran each program in DIR/run-PROGRAM. Their years are not
// taken over (the next run runs them again into work-PROGRAM); the folder is
// named once, so that it is not taken for the current outputs.
void note_earlier_folders(const Plan& p, std::FILE* console) {
  std::set<std::string> seen;
  for (const Job& j : p.jobs) {
    const std::string now = workdir(j.program), before = "run-" + j.program.name;
    std::error_code ec;
    // The insert comes first, so the folder is looked up once for each program however many years
    // it has.
    if (!seen.insert(before).second || !fs::is_directory(p.tree / before, ec)) continue;
    std::fprintf(console,
                 "runyears: note: %s/ is the folder of an earlier version of runyears; the years now run in %s/, "
                 "and %s/ can be removed once you no longer need it\n",
                 before.c_str(), now.c_str(), before.c_str());
  }
}

// The ensemble table, and the options that go with it. The realizations'
// factors stand in for --factor when every one gives its own.
std::vector<Realization> ensemble_options(Options& o) {
  if (o.table || o.csv || o.budget) trouble("--table, --csv and --budget do not go with --ensemble");
  if (o.engine && *o.engine != "ninja" && *o.engine != "slurm")
    trouble("--engine wants ninja or slurm, not '" + *o.engine + "'");
  std::vector<Realization> ens;
  try {
    ens = read_ensemble(*o.ensemble);
  } catch (const EnsembleError& e) {
    trouble(e.what());
  }
  if (!o.factor && std::all_of(ens.begin(), ens.end(), [](const Realization& r) { return !r.factor.empty(); }))
    o.factor = ens.front().factor;
  return ens;
}

// Text for the lock file, shown to whoever finds the tree in use. The arguments are joined without
// quoting, so it is for reading, not for running again. The cut at 200 bytes keeps the whole line
// well within the 511 bytes that TreeLock reads back.
std::string command_line(const std::vector<std::string>& args) {
  std::string t = "runyears";
  for (const std::string& a : args) t += " " + a;
  return t.size() > 200 ? t.substr(0, 200) + "..." : t;
}

// Flushes standard output: 0 when everything written reached it, else 2 with
// a message that names what was lost.
int written_out(const char* what) {
  // Cleared so that a leftover errno from some earlier call is not given as the reason.
  errno = 0;
  // Both tests are needed: fflush reports a failure on what is still buffered, while ferror
  // remembers an earlier write that failed. In the second case errno may still be 0, and the
  // message then goes without a reason.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int e = errno;
  std::fprintf(stderr, "runyears: cannot write %s to standard output%s%s\n", what, e != 0 ? ": " : "",
               e != 0 ? std::strerror(e) : "");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--job") {
    // A job replays its year for the budget: its memory is set up as the
    // programs' (large pages, freed blocks kept for the next ones).
    records::prepare_memory();
    return run_job({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "--aggregate") return run_aggregate({args.begin() + 1, args.end()});
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return written_out("the help");
    }
    if (a == "--version") {
      std::printf("%s\n", kVersion);
      return written_out("the version");
    }
  }
  try {
    Options o = parse(args);
    std::vector<Realization> ens;
    if (o.ensemble) ens = ensemble_options(o);
    else if (o.engine) trouble("--engine goes with --ensemble");
    Plan p = plan(o);
    std::optional<std::string> ninja = find_on_path("ninja");
    if (!ninja) ninja = find_on_path("ninja-build");
    const TreeLock lock(p.tree / state_dir, command_line(args));
    if (o.ensemble) {
      if (!ninja) trouble("cannot find the build engine ninja on the PATH (Debian package ninja-build)");
      EnsembleCommand c{p.tree, ens, p.jobs, p.self, *ninja, o.engine.value_or("ninja"), p.jobs_at_once, o.jobs > 0,
                        p.write_only};
      link_programs(p);
      CheckedRecords checked;
      return run_ensemble(c, [&](const std::vector<Job>& jobs, bool after_engine) {
        settle_years(p.tree, jobs, stdout, after_engine, checked);
      });
    }
    if (p.write_only) {
      write_build_file(p, build_file);
      std::printf("runyears: wrote %s with %zu jobs\n", (p.tree / build_file).c_str(), p.jobs.size());
      return written_out("the message");
    }
    if (!ninja)
      trouble(std::string("cannot find the build engine ninja on the PATH (Debian package ninja-build)") +
              (p.table ? "; the table asks it which years are out of date" : ""));
    // With --csv standard output carries the table alone.
    std::FILE* console = p.csv ? stderr : stdout;
    // --table asks the engine about a build file of its own, beside the
    // one of the runs, which it leaves as it is.
    const char* const file = p.table ? table_build_file : build_file;
    write_build_file(p, file);
    note_earlier_folders(p, console);
    CheckedRecords checked;
    if (!p.table) settle_years(p.tree, p.jobs, console, false, checked);
    RunFacts facts;
    facts.started_ns = now_ns();
    facts.engine_ran = !p.table;
    facts.check_outputs = p.table;
    EngineRun engine;
    if (!p.table) {
      engine = run_engine(p.tree, *ninja, build_file, p.jobs_at_once, console);
      settle_years(p.tree, p.jobs, console, true, checked);
    }
    facts.signal = engine.signal;
    facts.failures = engine.failures;
    facts.out_of_date = out_of_date_jobs(p.tree, *ninja, file);
    if (p.table) {
      std::error_code ec;
      fs::remove(p.tree / file, ec);
    }
    Summary s = summarize(p.jobs, p.tree, facts, p.csv ? TableStyle::csv : TableStyle::text);
    if (!p.table && !p.csv) std::fputs("\n", stdout);
    std::fputs(s.table.c_str(), stdout);
    std::fputs(s.notes.c_str(), console);
    std::fprintf(console, "runyears: %zu program-years: %d ran, %d unchanged, %d failed, %d not run", p.jobs.size(),
                 s.ran, s.unchanged, s.failed, s.not_run);
    if (s.out_of_date > 0) std::fprintf(console, ", %d out of date", s.out_of_date);
    if (s.changed > 0) std::fprintf(console, ", %d changed since their run", s.changed);
    std::fputs("\n", console);
    if (written_out("the table") != 0) return 2;
    if (o.budget && !write_period_budget(p.jobs, s.good, p.tree, *o.budget)) {
      std::fprintf(stderr, "runyears: cannot write the budget to %s\n", o.budget->c_str());
      return 2;
    }
    if (engine.signal != 0) end_by_signal(engine.signal);
    if (s.failed > 0 || s.not_run > 0 || s.out_of_date > 0 || s.changed > 0) return 1;
    if (engine.status != 0) {
      std::fprintf(stderr, "runyears: ninja ended with status %d\n", engine.status);
      return 1;
    }
    return 0;
  } catch (const EnsembleError& e) {
    std::fprintf(stderr, "runyears: %s\n", e.what());
    return 2;
  } catch (const TreeBusy& b) {
    std::fprintf(stderr, "runyears: %s\n", b.what());
    return 2;
  } catch (const Trouble& t) {
    std::fprintf(stderr, "runyears: %s\nTry 'runyears --help' for more information.\n", t.text.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "runyears: %s\n", e.what());
    return 2;
  }
}

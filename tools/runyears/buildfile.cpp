/*
 * Composes the text of a ninja build file in which each job is one build statement, from its input
 * files to its output files. build_text writes the rule, then the jobs, then a phony statement for
 * each input; paths go through ninja_path and command words through command_word, since the two
 * need different quoting. The text is only returned here, not written to disk.
 */
#include "buildfile.h"

#include <cctype>
#include <set>

namespace runyears {

// A dollar sign escapes the characters that would end or change a path in ninja: a b:c becomes a$
// b$:c.
std::string ninja_path(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '$' || c == ' ' || c == ':') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Quotes twice, in the order opposite to the reading: first for the shell, then for ninja, which
// turns $$ back into $ before the shell sees it. The word it's $5 becomes 'it'\''s $$5'. An empty
// word becomes a pair of quotes, so that it keeps its place among the arguments.
std::string command_word(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' ||
          c == '+' || c == '='))
      plain = false;
  std::string quoted;
  if (plain) {
    quoted = word;
  } else {
    quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  std::string out;
  for (char c : quoted) {
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Ends in a slash, or is empty for a job without a realization, so that it can be put before any
// relative path.
std::string job_root(const Job& job) { return job.realization.empty() ? "" : "realizations/" + job.realization + "/"; }

std::string program_input(const Job& job) {
  // A bar separates kinds of dependencies in ninja and ninja_path does not escape it, so such a
  // binary is represented by a file in the state folder.
  if (job.binary.find('|') == std::string::npos) return job.binary;
  return std::string(state_dir) + "/program-" + job.program.name;
}

std::vector<std::string> job_command(const Job& job, const std::string& self) {
  std::vector<std::string> words{self, "--job", job.program.kind == Kind::allocator ? "gw" : "sw",
                                 job_root(job) + workdir(job.program), job.year.year, job.binary};
  if (job.program.kind == Kind::allocator) words.push_back(job.year.factor);
  return words;
}

std::string build_text(const std::vector<Job>& jobs, const std::string& self, const std::string& builddir) {
  std::string t;
  t += "# Written by runyears; rewritten at every run.\n";
  t += "# One job for each program and year: its inputs are every file the program\n";
  t += "# reads for that year and the program itself, its outputs every file it\n";
  t += "# writes into its working folder. A job's command runs the program in that\n";
  t += "# folder, its console into log/YEAR.log, and removes the year's outputs when\n";
  t += "# the run fails, so that the next run tries the year again.\n\n";
  t += "ninja_required_version = 1.7\n";
  t += "builddir = " + ninja_path(builddir) + "\n\n";
  t += "rule job\n";
  t += "  command = $cmd\n";
  t += "  description = $what\n\n";

  // A file read by many jobs must get one phony statement only, as ninja does not accept two for
  // the same output. The set also keeps their order steady from run to run.
  std::set<std::string> sources;
  for (const Job& job : jobs) {
    const std::string dir = job_root(job) + workdir(job.program) + "/";
    t += "build";
    for (const std::string& out : outputs(job.program.kind, job.year.year)) {
      t += ' ';
      t += ninja_path(dir + out);
    }
    t += ": job";
    std::vector<std::string> in;
    for (const std::string& f : inputs(job.program.kind, job.year.year)) in.push_back(job_root(job) + f);
    in.push_back(program_input(job));
    for (const std::string& f : in) {
      t += ' ';
      t += ninja_path(f);
      sources.insert(f);
    }
    t += "\n  what = ";
    if (!job.realization.empty()) t += job.realization + ' ';
    t += job.program.name;
    t += ' ';
    t += job.year.year;
    // ninja remembers each command, so a changed factor or binary runs the job again even when no
    // input file is newer.
    t += "\n  cmd =";
    for (const std::string& w : job_command(job, self)) {
      t += ' ';
      t += command_word(w);
    }
    t += "\n\n";
  }
  // Every input is a file that nothing here makes: a missing one then makes
  // its jobs run (and stop with the program's own message) rather than halting
  // the engine before any year has run.
  t += "# Inputs: files of the tree and the programs.\n";
  for (const std::string& f : sources) t += "build " + ninja_path(f) + ": phony\n";
  return t;
}

}  // namespace runyears

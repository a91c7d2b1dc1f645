/*
 * Runs an ensemble as a Slurm array job with one task per realization, followed by a job that
 * gathers the tables. It first writes each realization's period and build file and the two job
 * scripts, then submits them with sbatch, polls squeue until both jobs have left the queue, and
 * last reads the job completion log for how they ended. A realization's index in plan.ens ties the
 * steps together: it is the array task number, the case label in the script, the name of the
 * task's log and the key for its cause of failure. The scheduler is reached through its
 * command-line clients alone.
 */
#include "slurm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine.h"
#include "stop_signals.h"
#include "records/tool_files.h"
#include "records/printable.h"
#include "runs/record.h"

namespace fs = std::filesystem;

namespace runyears {

namespace {

// The handler does no more than store the signal number; the polling loop does the cancelling,
// since starting processes and printing do not belong in a signal handler.
volatile sig_atomic_t stop_signal = 0;
void on_stop(int sig) { stop_signal = sig; }

struct Ran {
  int status = -1;  // exit status; -1 when it could not be started or was killed
  std::string out;  // standard output and standard error
};

// Runs a client command of the scheduler and waits for it.
Ran run(const std::vector<std::string>& words) {
  int pipe_fd[2];
  // Close-on-exec keeps the pipe's own descriptors out of the started program; the copies that
  // dup2 makes on 1 and 2 stay open across the exec.
  if (::pipe2(pipe_fd, O_CLOEXEC) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(pipe_fd[1], 1) < 0 || ::dup2(pipe_fd[1], 2) < 0) _exit(126);
    ::execvp(argv[0], argv.data());
    dprintf(2, "cannot start %s: %s\n", argv[0], std::strerror(errno));
    // Reached only when execvp fails; its message went into the pipe, so the caller finds it in
    // out, with status 127.
    _exit(127);
  }
  ::close(pipe_fd[1]);
  Ran r;
  if (pid < 0) {
    ::close(pipe_fd[0]);
    r.out = std::string("cannot start ") + words[0] + ": " + std::strerror(errno);
    return r;
  }
  char buf[4096];
  // The pipe is drained to its end before waitpid: a child with more output than the pipe holds
  // would block on writing while the parent waited for it to exit.
  for (;;) {
    const ssize_t n = ::read(pipe_fd[0], buf, sizeof buf);
    if (n > 0) r.out.append(buf, std::size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(pipe_fd[0]);
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0)
    if (errno != EINTR) return r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Lines of nothing but blanks are passed over, so that empty lines at the end of a log do not hide
// its last message; "" when there is no other line.
std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string l, last;
  while (std::getline(in, l))
    if (l.find_first_not_of(" \t\r") != std::string::npos) last = l;
  return last;
}

// The last 16 MB of a log at most (a cluster's completion log grows long);
// "" when it cannot be read.
std::string read_text(const fs::path& p) {
  constexpr std::streamoff most = std::streamoff(16) << 20;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return "";
  std::ifstream in(p, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The cut can fall inside a line, so the first line of a long log may be a fragment.
  if (size > most) in.seekg(size - most);
  else in.seekg(0);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text, bool executable = false) {
  records::write_own_whole(p.string(), text);
  if (executable && ::chmod(p.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make " + p.string() + " executable: " + std::strerror(errno));
}

// The job number that `sbatch --parsable` prints ("1234" or "1234;cluster").
std::string submitted(const Ran& r, const std::string& what) {
  const std::string out = trimmed(r.out);
  const std::string id = out.substr(0, out.find(';'));
  // The number goes on into the dependency, squeue and scancel arguments, so anything but digits
  // counts as a refusal and the whole reply is shown.
  if (r.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error("sbatch did not take " + what + ": " + records::printable(out));
  return id;
}

// A field "Key=value" of a line of the job completion log.
std::string field(const std::string& line, const std::string& key) {
  // The leading blank makes the key match as a whole word: "JobId" must not be found inside
  // "ArrayJobId=57". A key that opens the line has no blank before it and is handled apart.
  const std::size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return line.rfind(key + "=", 0) == 0 ? line.substr(key.size() + 1, line.find(' ') - key.size() - 1) : "";
  const std::size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

// Where the scheduler logs the jobs that end, when it logs them into a file.
std::string completion_log() {
  const Ran r = run({"scontrol", "show", "config"});
  std::string type, loc;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    const std::size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    // The names are padded with blanks before the '=', which trimmed takes off; the blanks after
    // it are skipped below, and min covers a value that is all blanks.
    const std::string key = trimmed(l.substr(0, eq)), rest = l.substr(eq + 1);
    const std::string value = trimmed(rest.substr(std::min(rest.size(), rest.find_first_not_of(' '))));
    if (key.rfind("JobCompType", 0) == 0) type = value;
    if (key.rfind("JobCompLoc", 0) == 0) loc = value;
  }
  return type == "jobcomp/filetxt" ? loc : "";
}

}  // namespace

// Joins words into a shell command that gives back exactly these words. Within single quotes only
// the quote itself is special, so it closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string shell_words(const std::vector<std::string>& words) {
  std::string t;
  for (const std::string& w : words) {
    if (!t.empty()) t += ' ';
    t += "'";
    for (char c : w) t += c == '\'' ? std::string("'\\''") : std::string(1, c);
    t += "'";
  }
  return t;
}

// Writes the files, submits the two jobs and stays until they have left the queue. Trouble with a
// folder, a file or sbatch is thrown; a failed task is not, but is reported by realization name in
// causes.
SlurmRun run_on_slurm(const SlurmPlan& plan, std::FILE* console) {
  const fs::path dir = plan.tree / slurm_dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot make the folder " + dir.string() + ": " + ec.message());

  // Each realization's period and build file: its task runs runyears on
  // them, and its build file tells afterwards which years are still to run.
  bool gw = false, sw = false;
  std::string bin;
  for (const Job& j : plan.period) {
    (j.program.kind == Kind::allocator ? gw : sw) = true;
    // The task takes a single --bin, so all programs of the period must lie in one folder, as
    // main's plan arranges.
    bin = fs::path(j.binary).parent_path().string();
  }
  std::string cases;
  for (std::size_t i = 0; i < plan.ens.size(); ++i) {
    const Realization& r = plan.ens[i];
    const fs::path state = plan.tree / realizations_dir / r.name / state_dir;
    fs::create_directories(state, ec);
    if (ec) throw std::runtime_error("cannot make the folder " + state.string() + ": " + ec.message());
    std::vector<Job> jobs = ensemble_jobs({r}, plan.period);
    std::string period = "# Written by runyears: the years of the realization " + r.name + " and their factors.\n";
    std::set<std::string> years;
    for (Job& j : jobs) {
      // A year with two programs has two jobs but may have only one line, since the period reader
      // refuses a repeated year. The first job decides whether the factor is written, so an
      // allocator's job has to come before the flumerv3 job of the same year.
      if (years.insert(j.year.year).second)
        period += j.year.year + (j.program.kind == Kind::allocator ? "  " + j.year.factor : "") + "\n";
      j.realization.clear();  // the task runs in the realization's tree
    }
    write_text(state / "period.txt", period);
    write_text(plan.tree / realizations_dir / r.name / build_file, build_text(jobs, plan.self));
    cases += "  " + std::to_string(i) + ") r=" + r.name + " ;;\n";
  }
  std::vector<std::string> task{plan.self, "--tree", ".", "--period", "runyears/period.txt"};
  // Takes the first job's program as the allocator, which holds because main lists the allocator's
  // jobs ahead of those of flumerv3.
  if (gw) task.insert(task.end(), {"--gw", plan.period.front().program.name});
  if (sw) task.push_back("--sw");
  task.insert(task.end(), {"--bin", bin});
  // Goes into the script outside shell_words, because single quotes would keep the shell from
  // expanding the variable. With --jobs 4 the text is 4; without it the task uses the processors
  // Slurm gives on the node, or 1 when the variable is unset.
  const std::string jobs = plan.jobs > 0 ? std::to_string(plan.jobs) : "\"${SLURM_CPUS_ON_NODE:-1}\"";
  write_text(dir / "task.sh",
             "#!/bin/sh\n"
             "# Written by runyears: one array task per realization of the ensemble, each\n"
             "# running the realization's period in its tree.\n"
             "case \"$SLURM_ARRAY_TASK_ID\" in\n" +
                 cases +
                 "  *) echo \"runyears: no realization for the array task $SLURM_ARRAY_TASK_ID\" >&2; exit 2 ;;\n"
                 "esac\n"
                 "cd " + shell_words({(plan.tree / realizations_dir).string()}) + " && cd \"$r\" || exit 2\n"
                 "exec " + shell_words(task) + " --jobs " + jobs + "\n",
             true);
  // The aggregation job: the tables of TREE/ensemble/ from every realization's records.
  std::vector<std::string> aggregate{plan.self, "--aggregate", plan.ninja, plan.tree.string()};
  std::string programs, years;
  for (const Job& j : plan.period) {
    if (programs.find(j.program.name) == std::string::npos) programs += (programs.empty() ? "" : ",") + j.program.name;
    if (years.find(j.year.year) == std::string::npos) years += (years.empty() ? "" : ",") + j.year.year;
  }
  aggregate.insert(aggregate.end(), {programs, years});
  for (const Realization& r : plan.ens) aggregate.push_back(r.name);
  write_text(dir / "aggregate.sh",
             "#!/bin/sh\n# Written by runyears: gathers the tables of the ensemble once every task is done.\nexec " +
                 shell_words(aggregate) + "\n",
             true);
  SlurmRun result;
  if (plan.write_only) {
    std::fprintf(console, "runyears: wrote %s and %s for %zu realizations\n", (dir / "task.sh").c_str(),
                 (dir / "aggregate.sh").c_str(), plan.ens.size());
    return result;
  }

  // Logs of an earlier submission go first, so that a cause of failure cannot quote a message from
  // an older run.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".log") fs::remove(e.path(), ec);
  result.started_ns = now_ns();
  // Task numbers start at 0: three realizations give --array=0-2. The ensemble must not be empty,
  // as the unsigned subtraction would wrap.
  const std::string n = std::to_string(plan.ens.size() - 1);
  std::vector<std::string> sbatch{"sbatch", "--parsable", "--array=0-" + n, "--job-name=runyears-ensemble",
                                  "--chdir=" + plan.tree.string(), "--output=" + (dir / "task-%a.log").string()};
  if (plan.jobs > 0) sbatch.push_back("--cpus-per-task=" + std::to_string(plan.jobs));
  sbatch.push_back((dir / "task.sh").string());
  const std::string array = submitted(run(sbatch), "the array of the realizations");
  // With afterok the aggregation starts only if every task succeeds. When one fails the condition
  // can no longer be met, and --kill-on-invalid-dep has Slurm remove the job; left pending, it
  // would keep the loop below from ending.
  const Ran agg_run = run({"sbatch", "--parsable", "--dependency=afterok:" + array, "--kill-on-invalid-dep=yes",
                           "--job-name=runyears-aggregate", "--chdir=" + plan.tree.string(),
                           "--output=" + (dir / "aggregate.log").string(), (dir / "aggregate.sh").string()});
  std::string agg;
  try {
    agg = submitted(agg_run, "the aggregation job");
  } catch (...) {
    // Without its aggregation the array is of no use, so it is cancelled before the error goes on
    // to the caller.
    run({"scancel", array});
    throw;
  }
  write_text(dir / "jobs", array + " realizations\n" + agg + " aggregation\n");
  std::fprintf(console, "runyears: %zu realizations in the array job %s, their aggregation in job %s\n",
               plan.ens.size(), array.c_str(), agg.c_str());

  // Follow the jobs until none is left in the queue.
  stop_signal = 0;
  std::map<std::string, std::string> shown;  // task -> state shown
  int queue_errors = 0;
  {
    const StopSignalsTo catching(on_stop);
    bool cancelled = false;
    for (;;) {
      // The jobs are cancelled once, and the loop then goes on until the queue is empty, so that
      // the function does not return while tasks are still ending.
      if (stop_signal != 0 && !cancelled) {
        std::fprintf(console, "runyears: stopped by %s; cancelling the jobs %s and %s\n",
                     signal_name(stop_signal).c_str(), array.c_str(), agg.c_str());
        run({"scancel", array, agg});
        cancelled = true;
      }
      const Ran q = run({"squeue", "--noheader", "--array", "--jobs=" + array + "," + agg, "--format=%i|%T"});
      if (q.status != 0) {
        // every job has left the controller's memory
        if (q.out.find("Invalid job id") != std::string::npos) break;
        // Only failures in a row count, as a good answer sets the counter back to zero; the 31st
        // gives up.
        if (++queue_errors > 30) throw std::runtime_error("squeue fails: " + records::printable(trimmed(q.out)));
      } else {
        queue_errors = 0;
        if (trimmed(q.out).empty()) break;
        std::istringstream lines(q.out);
        for (std::string l; std::getline(lines, l);) {
          const std::size_t bar = l.find('|'), us = l.find('_');
          // "57_2|RUNNING" gives id 2 and state RUNNING. The aggregation job has no task number,
          // hence no underscore, and is passed over here.
          if (bar == std::string::npos || us == std::string::npos || us > bar) continue;
          const std::string id = l.substr(us + 1, bar - us - 1), state = l.substr(bar + 1);
          if (id.find_first_not_of("0123456789") != std::string::npos || std::stoul(id) >= plan.ens.size()) continue;
          // Only a change of state gets further, so a running task is announced once and not at
          // each poll.
          if (shown[id] == state) continue;
          shown[id] = state;
          if (state == "RUNNING")
            std::fprintf(console, "runyears: %s running (task %s_%s)\n", plan.ens[std::stoul(id)].name.c_str(),
                         array.c_str(), id.c_str());
        }
      }
      // Waits a second in ten steps, so that a stop signal is acted on within about a tenth of
      // one. Once the jobs are cancelled the signal stays set, and the full second is kept so the
      // loop does not spin.
      for (int i = 0; i < 10 && (stop_signal == 0 || cancelled); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    result.signal = stop_signal;
  }

  // How each task and the aggregation ended, from the completion log.
  const std::string log = completion_log();
  std::map<std::string, std::pair<std::string, std::string>> ended;  // task -> state, exit code
  std::string agg_state;
  if (!log.empty()) {
    // the scheduler writes a job's line as it ends; give it a moment
    for (int tries = 0; tries < 50; ++tries) {
      // Each try reads the log afresh, for up to about five seconds, until every task and the
      // aggregation have a line.
      ended.clear();
      agg_state.clear();
      std::istringstream lines(read_text(log));
      for (std::string l; std::getline(lines, l);) {
        // If a task has several lines, the last one in the log counts.
        if (field(l, "ArrayJobId") == array) ended[field(l, "ArrayTaskId")] = {field(l, "JobState"), field(l, "ExitCode")};
        if (field(l, "JobId") == agg && field(l, "ArrayTaskId").empty()) agg_state = field(l, "JobState");
      }
      if (ended.size() >= plan.ens.size() && !agg_state.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // True only when the log shows it; without a completion log this stays false.
  result.aggregated = agg_state == "COMPLETED";
  for (std::size_t i = 0; i < plan.ens.size(); ++i) {
    const std::string id = std::to_string(i);
    const auto e = ended.find(id);
    std::string state = e == ended.end() ? "" : e->second.first;
    if (state == "COMPLETED") continue;
    if (state.empty() && log.empty()) continue;  // no log to tell; the records tell
    // Builds a text such as "task 57_2 FAILED (exit code 1:0): last log line; its console is in
    // ...". A task that the log does not mention is given as "ended unseen".
    std::string cause = "task " + array + "_" + id + " " + (state.empty() ? "ended unseen" : state);
    if (e != ended.end() && !e->second.second.empty()) cause += " (exit code " + e->second.second + ")";
    const std::string last = last_line(read_text(dir / ("task-" + id + ".log")));
    if (!last.empty()) cause += ": " + last;
    cause += "; its console is in " + (dir / ("task-" + id + ".log")).string();
    result.causes[plan.ens[i].name] = cause;
  }
  return result;
}

}  // namespace runyears

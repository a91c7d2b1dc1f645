// Stopping a run, and the end-of-run report of raised floating-point exceptions.
#include "records/stop.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "records/files.h"

namespace records {

void stop(const std::string& file, int line, const std::string& reason) {
  std::string m = file;
  if (line > 0) m += ", line " + std::to_string(line);
  m += ": " + reason;
  throw RunStop(m);
}

void stop(const std::string& message) { throw RunStop(message); }

const char* const working_folder_hint =
    "run it in a working folder that sits beside the model tree's static/, data0/ and data/ "
    "folders and holds ks/ (the manual page tells the layout)";

// True only when the path, or a folder on the way to it, is not there. A stat that fails for
// another reason, such as EACCES, gives false, because the file may still exist.
bool is_missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The error number comes in as an argument because building strings here may change errno.
std::string open_failure_reason(const std::string& name, int err, const Convention& conv) {
  if (conv.open == OpenWording::Edition) {
    switch (err) {
      case ENOENT:
        return "File '" + name + "' does not exist";
      case EACCES:
      case EPERM:
        return "Permission denied trying to open file '" + name + "'";
      case EISDIR:
        return "'" + name + "' is a directory";
      default:  // the system's words, after the file name
        return name + ": " + std::strerror(err);
    }
  }
  return "Cannot open file '" + name + "': " + std::strerror(err);
}

namespace {
// The standard floating-point header has no name for the denormal flag, so it is read from the SSE
// control register; on other processors it counts as not raised.
bool denormal_flag() {
#if defined(__x86_64__) || defined(__i386__)
  return (_mm_getcsr() & 0x2u) != 0;  // DE: an operation met a denormal operand
#else
  return false;
#endif
}
}  // namespace

void clear_floating_point_flags() {
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  // The low six bits are the sticky exception flags, the denormal one among them, which the call
  // above need not clear. The higher bits, with the exception masks and the rounding mode, are
  // kept.
  _mm_setcsr(_mm_getcsr() & ~0x3fu);
#endif
}

// The flags are sticky, so this names whatever was raised since they were last cleared, however
// long ago; empty when none was.
std::string floating_point_note() {
  std::string names;
  if (std::fetestexcept(FE_INVALID)) names += " IEEE_INVALID_FLAG";
  if (std::fetestexcept(FE_DIVBYZERO)) names += " IEEE_DIVIDE_BY_ZERO";
  if (std::fetestexcept(FE_OVERFLOW)) names += " IEEE_OVERFLOW_FLAG";
  if (std::fetestexcept(FE_UNDERFLOW)) names += " IEEE_UNDERFLOW_FLAG";
  if (denormal_flag()) names += " IEEE_DENORMAL";
  if (names.empty()) return {};
  return "Note: The following floating-point exceptions are signalling:" + names;
}

int run_program(const char* program, const Convention& conv, int (*body)(int, char**), int argc,
                char** argv) {
  // Anything raised before the body starts would otherwise show up in its note.
  clear_floating_point_flags();
  int status = 0;
  try {
    status = body(argc, argv);
  } catch (const RunStop& s) {
    // Written out ahead of the message, so that where both streams go to one terminal the output
    // stands before the reason for the stop.
    OutputFile::console(conv).flush();
    std::fprintf(stderr, "%s: %s\n", program, s.what());
    if (!s.hint.empty()) std::fprintf(stderr, "%s: %s\n", program, s.hint.c_str());
    std::fflush(stderr);
    return 2;
  } catch (const std::exception& e) {
    // Not a stop of the data (memory exhausted, for example): still a clear
    // message and a failing status rather than an abort.
    OutputFile::console(conv).flush();
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    std::fflush(stderr);
    return 2;
  }
  // Read the flags before anything else runs.
  std::string note = (status == 0 && conv.fp_note) ? floating_point_note() : std::string();
  OutputFile::console(conv).flush();
  if (!note.empty()) {
    std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
  }
  // Raised flags only add a note; they leave the body's status as it was.
  return status;
}

}  // namespace records

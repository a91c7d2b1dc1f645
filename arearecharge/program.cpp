#include "program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

#include "assemble.h"
#include "messages.h"
#include "model.h"
#include "output.h"
#include "params.h"
#include "records/stop.h"
#include "tokens.h"

namespace rgen {

namespace {

// Standard output, buffered; the first failed write is kept with the
// system's words, and nothing more is written after it.
class consolebuf : public std::streambuf {
 public:
  consolebuf() { setp(buf_, buf_ + sizeof buf_); }
  // Writes out what is held; false once a write has failed.
  bool drain() {
    const char* p = pbase();
    std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_, buf_ + sizeof buf_);
    while (n > 0 && err_ == 0) {
      ssize_t k = ::write(1, p, n);
      if (k < 0) {
        if (errno == EINTR) continue;
        err_ = errno;
        break;
      }
      p += k;
      n -= static_cast<std::size_t>(k);
    }
    return err_ == 0;
  }
  int error() const { return err_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  char buf_[1 << 12];
  int err_ = 0;
};

// A fatal message ends the run with status 1.
int halt(const fatal& f, std::ostream& console) {
  console << f.message << std::flush;
  return 1;
}

int run(int argc, char** argv, std::ostream& console) {
  settings run;

  if (argc != 2) return halt(error("Usage: rgen <parameter file>"), console);
  std::string parfile = fit(argv[1], tokenwidth);

  // Every command takes effect as its line is read; the arrays are written
  // only once the whole file has passed its checks.
  if (status s = readpar(parfile, run, console)) return halt(*s, console);
  if (status s = endchecks(run)) return halt(*s, console);

  arraywriter out;
  if (status s = buildyears(run, out)) return halt(*s, console);
  return 0;
}

}  // namespace

int program(int argc, char** argv) {
  records::hold_standard_streams();
  records::watch_interrupts();
  consolebuf buf;
  std::ostream console(&buf);
  int status = 0;
  std::string trouble;  // for standard error
  try {
    status = run(argc, argv, console);
  } catch (const records::Interrupted& i) {
    status = 128 + i.signal;
    trouble = i.what();
  } catch (const std::exception& e) {
    // Not a fault of the data (memory exhausted, for example): a message, not an abort.
    status = 1;
    trouble = e.what();
  }
  if (!buf.drain() || buf.error() != 0) {
    if (!trouble.empty()) std::fprintf(stderr, "rgen: %s\n", trouble.c_str());
    trouble = std::string("standard output: ") + std::strerror(buf.error());
    if (status == 0) status = 1;
  }
  if (::close(1) != 0 && errno != EBADF && errno != EINTR && buf.error() == 0) {
    if (!trouble.empty()) std::fprintf(stderr, "rgen: %s\n", trouble.c_str());
    trouble = std::string("standard output: ") + std::strerror(errno);
    if (status == 0) status = 1;
  }
  if (!trouble.empty()) std::fprintf(stderr, "rgen: %s\n", trouble.c_str());
  std::fflush(stderr);
  return status;
}

}  // namespace rgen

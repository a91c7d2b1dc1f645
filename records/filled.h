// Output files filled behind the run.
#pragma once
#include <deque>
#include <functional>
#include <string_view>

#include "records/background.h"
#include "records/convention.h"
#include "records/output.h"

namespace records {

// Output files filled behind the run, each by a thread of its own (or, where
// no thread can be had, at once), and closed together at its end, in the
// order they were opened. Each file is opened, or the run stops, in its turn;
// what fails later (a write, a stop inside a file's filling) is reported when
// the files are closed, in their order.
class FilesBehind {
 public:
  FilesBehind() = default;
  ~FilesBehind();
  FilesBehind(const FilesBehind&) = delete;
  FilesBehind& operator=(const FilesBehind&) = delete;

  // A file filled whole by `fill`, run on a thread of its own from here on.
  // It must read only what no one changes until the files are closed.
  void open_filled(std::string_view name, const Convention& conv, std::function<void(OutputFile&)> fill);
  // The same for the file `name` of the output folder of `where`.
  void open_filled(const Folders& where, std::string_view name, const Convention& conv,
                   std::function<void(OutputFile&)> fill);
  void close_all();

 private:
  struct Entry {
    Entry(std::string_view name, const Convention& conv) : file(name, conv) {}
    Entry(const Folders& where, std::string_view name, const Convention& conv) : file(where, name, conv) {}
    OutputFile file;
    Background filling;
  };
  std::deque<Entry> files_;
  void start(Entry& e, std::function<void(OutputFile&)> fill);
  void join_all();
};

}  // namespace records

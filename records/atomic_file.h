// A file that appears whole or not at all: written under a temporary name in
// the folder of its final name, then renamed over that name once everything
// is written, flushed and closed. A write that fails (a full disk, a removed
// folder) leaves the earlier file, if any, as it was and no partial file
// behind. Every tool that writes a file of its own (pictures, tables, reports,
// build files, records, exports) writes it through this.
//
// A name that is already something other than a file is never replaced: a
// folder is refused at the rename, and a device or pipe (/dev/null,
// /dev/stdout, a named pipe) is written straight through, as asked. A tool's
// own file (AtName::replace) is never written through: whatever is at its
// name, a link to a device included, is replaced by the new file.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace records {

// A file that could not be written; the message names it and gives the
// operating system's words.
struct AtomicFileError : std::runtime_error {
  explicit AtomicFileError(const std::string& message) : std::runtime_error(message) {}
};

class AtomicFile {
 public:
  // What becomes of a device or pipe at the name: written into (a file the
  // user names), or replaced like anything else (a file of the tool's own).
  enum class AtName { write_into_devices, replace };
  // Opens a new temporary file beside `path` (or `path` itself when it is a
  // device or pipe written into); AtomicFileError when it cannot.
  explicit AtomicFile(std::string path, AtName at_name = AtName::write_into_devices);
  // Removes the temporary file unless commit() has put it in place.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes; AtomicFileError when they cannot be written.
  void write(std::string_view bytes);
  // The open temporary file, for a library that writes through a descriptor.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The name the bytes go to until commit(): the temporary file's, or the
  // final one for a device or pipe.
  const std::string& temporary_path() const { return direct_ ? path_ : temp_; }
  // `message` with the temporary file's name replaced by the final one: what a
  // library that wrote to temporary_path() says names the file asked for.
  std::string named(std::string message) const;
  // Whether `path` is a device or pipe written straight through.
  bool direct() const { return direct_; }
  // Flushes and closes the temporary file and renames it to the final name;
  // AtomicFileError when any step fails (the temporary file is then removed).
  void commit();

 private:
  [[noreturn]] void fail(const std::string& what, int err);
  std::string path_, temp_;
  int fd_ = -1;
  bool done_ = false;
  bool direct_ = false;
};

// The whole content written to `path` through an AtomicFile.
void write_file_atomically(const std::string& path, std::string_view content);

}  // namespace records

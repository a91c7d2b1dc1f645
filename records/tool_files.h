// How the companion tools open files, one way for all of them:
//
// - Their own state and logs (a lock, a log, a record) are written without
//   ever following a link at the name: a link planted there cannot send the
//   tool's writes to another file. A file written whole goes through the
//   atomic file (records/atomic_file.h), whose rename replaces whatever is at
//   the name rather than writing through it.
// - A file that is read must be a regular file: a named pipe, a device or a
//   folder in its place is refused with a message that names it and says what
//   it is, and opening it never waits (a pipe is opened without blocking and
//   then looked at).
// - Every read is bounded by a size the caller gives (what the file can
//   sensibly hold), and goes in pieces, never the whole file at once.
//
// Every name in a message passes through the printable funnel
// (records/printable.h).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace records {

// A file that could not be opened, read or written as asked. `error` is the
// system's error number, or 0 when the file is there but is not what is
// wanted (not a regular file, larger than allowed).
struct ToolFileError : std::runtime_error {
  ToolFileError(const std::string& message, std::string cause, int error)
      : std::runtime_error(message), cause(std::move(cause)), error(error) {}
  // The message without the file's name: "is a named pipe, not a regular file".
  std::string cause;
  int error;
  // Whether nothing at all is at the name.
  bool missing() const;
};

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; it is no longer closed here.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes it; the system's error number, 0 when it closed cleanly.
  int close();

 private:
  int fd_ = -1;
};

// What a file's mode says it is, for a message: "a named pipe", "a character
// device", "a folder", ...
std::string kind_of_file(mode_t mode);

// ---- the tool's own files ---------------------------------------------------

enum class OwnFile {
  fresh,   // whatever file or link is at the name is removed; a new file is made
  append,  // written on at its end; made when missing
  keep,    // opened to read and write as it is; made when missing (a lock)
};

// Opens a file of the tool's own for writing, never through a link at its
// name and only when it is a regular file. Not closed on exec unless
// `close_on_exec`. ToolFileError naming the file and the cause.
Descriptor open_own_file(const std::string& path, OwnFile how, bool close_on_exec = true);

// Writes all the bytes; ToolFileError naming the file when they cannot be.
void write_own(const Descriptor& fd, const std::string& path, std::string_view bytes);

// A file of the tool's own written whole through the atomic file: it appears
// whole or not at all and replaces a link at its name instead of writing
// through it. ToolFileError naming the file.
void write_own_whole(const std::string& path, std::string_view content);

// ---- reading ----------------------------------------------------------------

// Opens a file to read: a link is followed, but what it reaches must be a
// regular file; a named pipe is opened without waiting for a writer and
// refused. ToolFileError naming the file and what it is.
Descriptor open_to_read(const std::string& path);

// The size of an open regular file.
std::uint64_t size_of(const Descriptor& fd, const std::string& path);

// Reads an open file to its end in pieces of at most 64 KB, handing each to
// `piece`; refuses (ToolFileError) a file that holds more than `limit` bytes.
void read_in_pieces(const Descriptor& fd, const std::string& path, std::uint64_t limit,
                    const std::function<void(std::string_view)>& piece);

// The whole content of a regular file of at most `limit` bytes, read in
// pieces; a larger file is refused with a message naming the file and the
// limit.
std::string read_bounded(const std::string& path, std::uint64_t limit);

// The first `most` bytes of a regular file (all of it when it holds fewer),
// read in pieces: for a file of which only the head matters, such as the
// first line of a console or a file whose kind its first lines tell.
std::string read_head(const std::string& path, std::uint64_t most);

// A size in words for a message: "512 bytes", "64 KB", "16 MB", "2 GB".
std::string size_words(std::uint64_t bytes);

}  // namespace records

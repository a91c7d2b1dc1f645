// Where a run reads and writes, as a value: the working folder, the model
// tree beside it and the output folder in it. The defaults are the programs'
// own relative paths ("../static/02.ibound", "ks/2010.05.pmp"), so that a run
// with them names its files exactly as it always has; a tool that replays a
// run in another folder passes that folder instead of moving the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// A file of an output folder held in memory: its bytes in pieces, in the
// order written. A file written at once is one piece; a long one grows by
// pieces of up to a few megabytes, so that nothing written is ever copied
// again (nor its memory brought in twice) as it grows.
class MemoryFile {
 public:
  MemoryFile() = default;
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void append(std::string_view bytes);
  // Room for `size` bytes more in the piece being written, so that what
  // follows up to there goes in one piece.
  void reserve(std::size_t size);
  const std::vector<std::string>& pieces() const { return pieces_; }

 private:
  friend class MemoryFolder;
  void hold(std::string_view bytes);
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
  bool keep_ = true;  // its bytes kept in pieces_
  // Held against a file of the run as written (MemoryFolder::hold_against):
  // that file (-1: there is none to read), the bytes held against it so far,
  // and whether they differ.
  bool held_ = false;
  int theirs_ = -1;
  std::uint64_t held_at_ = 0;
  bool differs_ = false;
};

// An output folder held in memory: the files a run writes there are kept,
// under their names, in the process's own memory instead of being written to
// disk (a replay that only holds its outputs against those of the run).
// Files may be made from several threads at once.
class MemoryFolder {
 public:
  MemoryFolder() = default;
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;

  // From here on, every file made is held against the file of the same name
  // in `folder` while it is written, byte for byte, and only the bytes of
  // the files that `keep` names are kept (those found the same need not be
  // held whole). The files `skip` names are neither held against nor kept.
  void hold_against(std::string folder, std::function<bool(const std::string&)> keep,
                    std::vector<std::string> skip);
  // Once the files are written: whether each one held against the run's
  // holds exactly that file's bytes (a file of the run missing, shorter,
  // longer or not a regular file differs), and how many were held so.
  struct Held {
    bool same = true;
    int files = 0;
  };
  Held held();

  // A new, empty file of that name, to which its writer appends (one thread
  // at a time), in place while the folder lasts. A file made again starts
  // empty (what the earlier one is given goes nowhere).
  MemoryFile& create(const std::string& name);

  // A file's bytes: its pieces in order, seen in place.
  using Pieces = std::vector<std::string_view>;
  // The files made so far, by name, with what was written to them (valid
  // while the folder lasts and nothing more is written).
  std::map<std::string, Pieces> contents();

 private:
  std::mutex m_;
  std::map<std::string, std::unique_ptr<MemoryFile>> files_;
  std::vector<std::unique_ptr<MemoryFile>> replaced_;  // files made again: their writers may still append
  // Set by hold_against.
  bool holding_ = false;
  std::string against_;
  std::function<bool(const std::string&)> keep_;
  std::vector<std::string> skip_;
};

// The bytes of a file in memory in one string.
std::string joined(const MemoryFolder::Pieces& pieces);

struct Folders {
  // The working folder; "" for the process's own. Every other folder and every
  // relative name is taken from here.
  std::string work;
  // The model tree (the folder above static/, data0/ and data/) and the output
  // folder, each relative to the working folder unless absolute, ending in "/".
  std::string tree = "../";
  std::string out = "ks/";
  // The output folder in memory instead (its files keep the names below it).
  MemoryFolder* memory = nullptr;

  // The folders of a run whose working folder is `work`, the rest as by default.
  static Folders at(std::string work);

  // A file of the model tree: "static/02.ibound" is "../static/02.ibound".
  std::string input(std::string_view below_tree) const;
  // A file of the output folder: "check2010.out" is "ks/check2010.out".
  std::string output(std::string_view name) const;
  // A name given relative to the working folder (as a parameter file names
  // its inputs); an absolute name as it is.
  std::string named(std::string_view name) const;
};

}  // namespace records

// Where a run reads and writes, as a value: the working folder, the model
// tree beside it and the output folder in it. The defaults are the programs'
// own relative paths ("../static/02.ibound", "ks/2010.05.pmp"), so that a run
// with them names its files exactly as it always has; a tool that replays a
// run in another folder passes that folder instead of moving the process.
#pragma once
#include <cstddef>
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
  void append(std::string_view bytes);
  // Room for `size` bytes more in the piece being written, so that what
  // follows up to there goes in one piece.
  void reserve(std::size_t size);
  const std::vector<std::string>& pieces() const { return pieces_; }

 private:
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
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

// The files of a run folder, in the order the tables show them, and small
// helpers of the command drivers: tables of aligned columns and CSV fields.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runs/kinds.h"

namespace arraytool {

struct FolderFile {
  std::string rel;   // path below the folder ("ks/2010.05.pmp"), or the name as given
  std::string path;  // path to open
  std::optional<ArrayKind> kind;
};

// Every regular file below dir (in its subfolders too), by relative path.
// Throws std::runtime_error when the folder cannot be read.
std::vector<FolderFile> folder_files(const std::string& dir);

// Run order: by folder, then year, then kind, then month; names not shaped
// like an array file last, by name.
void sort_run_order(std::vector<FolderFile>& files);

// Folder of a relative path ("" at the top).
std::string parent_of(const std::string& rel);

bool is_directory(const std::string& path);

// Rows of cells printed in columns, text left-aligned and numbers
// right-aligned, with two blanks between columns.
class Table {
 public:
  explicit Table(std::vector<std::string> header, std::vector<bool> right_aligned);
  void add(std::vector<std::string> row);
  bool empty() const { return rows_.empty(); }
  void print(std::ostream& out) const;

 private:
  std::vector<std::string> header_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

// One CSV line of the fields, quoted where they hold a comma, a quote or a
// line end.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace arraytool
